#include "app/UnitOC.h"

#include "about/About.h"

void TForm1::BtnEnterClick()
{
}

void TForm1::startSubjectDataStep()
{
}

void TForm1::completeRegistration()
{
}

void TAboutBox::OKButtonClick()
{
    setVisible(false);
}

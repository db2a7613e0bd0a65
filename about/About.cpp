#include "about/About.h"

#include "app/UnitOC.h"

TAboutBox::TAboutBox(TForm1 *form)
    : QDialog(nullptr)
    , m_form(form)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
}

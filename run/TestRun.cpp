/*
 * Defines five TForm1 methods with empty bodies: calling them changes nothing.
 */
#include "app/UnitOC.h"

void TForm1::bbTrialClick()
{
}

void TForm1::bbFinishClick()
{
}

void TForm1::showWorkedExample()
{
}

void TForm1::finishFamiliarisation()
{
}

void TForm1::startTest()
{
}

#include "app/UnitOC.h"

void TForm1::endTest()
{
}

/*
 * Defines three TForm1 methods with empty bodies; calling them changes nothing.
 */
#include "app/UnitOC.h"

void TForm1::DrawGauge(std::uint8_t)
{
}

void TForm1::DrawAlgorithm(std::uint8_t)
{
}

void TForm1::BuildTaskScreen()
{
}

#include "app/UnitOC.h"

void TForm1::CurrencyEdit1KeyUp(platform::TCurrencyEdit *, std::uint16_t &, platform::TShiftState)
{
}

void TForm1::bbEnterClick()
{
}

void TForm1::ceESum1Click(platform::TCurrencyEdit *)
{
}

bool TForm1::AllAnswersGiven() const
{
    return false;
}

/*
 * Returns the struct's defaults: decimal comma, "dd.MM.yyyy" and "H:mm:ss".
 */
#include "run/core/RegionalSettings.h"

RegionalSettings RegionalSettings::fromLocale()
{
    return RegionalSettings{};
}

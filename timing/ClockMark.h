#pragma once
// A reading of the clock: milliseconds in the original time-stamp form, a fixed day count plus the
// milliseconds since local midnight. Only differences are used.

#include <cstdint>

using ClockMark = std::int64_t;

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The conversion of a double to an integer that every GPS conversion and the
// GPS writer use. Their input comes from files and callers unchecked, and a
// plain cast of an out-of-range double is undefined behaviour.

#include <cmath>
#include <limits>

namespace PictavoIface
{

/// @p value truncated toward zero into Integer, clamped to its range; 0 for NaN.
template <typename Integer>
Integer saturated(double value)
{
    if (std::isnan(value))
        return 0;
    // The lowest value is a power of two, exact as a double; the highest is
    // one below a power of two, and -lowest is that power.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    if (value <= lowest)
        return std::numeric_limits<Integer>::min();
    if (value >= -lowest)
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

} // namespace PictavoIface

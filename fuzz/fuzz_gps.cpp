// SPDX-License-Identifier: GPL-2.0-or-later
// The GPS text parsers, on the input read as UTF-8; what parses is converted
// back. The first eight bytes, read as a double, also go through the numeric
// conversions.

#include "fuzz/fuzz_common.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using PictavoIface::Pictavo;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Harness::startFuzzing();
    return 0;
}

namespace
{

// Results are dropped, since a fuzz run judges by crashes and sanitizer reports.
void fromDegrees(double degrees, int decimals)
{
    long numerator = 0;
    long denominator = 0;
    int wholeDegrees = 0;
    int minutes = 0;
    double seconds = 0;
    char direction = 0;
    Pictavo::convertToRational(degrees, &numerator, &denominator, decimals);
    Pictavo::convertToRationalSmallDenominator(degrees, &numerator, &denominator);
    // Latitude and longitude are both tried, since they differ in range and direction letters.
    for (bool latitude : {true, false})
    {
        Pictavo::convertToGPSCoordinateString(latitude, degrees);
        Pictavo::convertToUserPresentableNumbers(latitude, degrees, &wholeDegrees, &minutes, &seconds, &direction);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // Filled and handed back in the same order, so the text built from them is a round trip.
    long parts[6] = {};
    char direction = 0;
    if (Pictavo::convertFromGPSCoordinateString(text, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5],
                                                &direction))
        Pictavo::convertToGPSCoordinateString(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], direction);
    double degrees = 0;
    if (Pictavo::convertFromGPSCoordinateString(text, &degrees))
        fromDegrees(degrees, 8);
    int wholeDegrees = 0;
    int minutes = 0;
    double seconds = 0;
    Pictavo::convertToUserPresentableNumbers(text, &wholeDegrees, &minutes, &seconds, &direction);

    // Nine bytes are needed: eight for the number and one for the count of decimals, which the
    // remainder keeps at 0 to 11.
    if (size >= sizeof(double) + 1)
    {
        double value = 0;
        // Copied rather than cast, as the input may not be aligned for a double. Any bit pattern
        // can arrive, NaN and infinities included.
        std::memcpy(&value, data, sizeof value);
        fromDegrees(value, data[sizeof value] % 12);
    }
    return 0;
}

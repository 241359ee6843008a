// SPDX-License-Identifier: GPL-2.0-or-later
// Conversions between the three forms of a GPS coordinate (signed decimal
// degrees, the Exif triple of rationals with a direction letter, the XMP
// coordinate text) and the two double-to-rational conversions. Pure functions:
// no metadata, no engine, no logging.
//
// Their input comes from files and callers unchecked, so every conversion of a
// double to an integer saturates (NaN gives 0): a plain cast of an
// out-of-range double is undefined behaviour.

#include "properties/gpsconversions_p.h"

#include <pictavo/pictavo.h>

#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>

namespace PictavoIface
{

namespace
{

constexpr double int32Limit = 2147483647.0;

char directionLetter(bool forLatitude, double decimalDegrees)
{
    if (forLatitude)
        return decimalDegrees < 0 ? 'S' : 'N';
    return decimalDegrees < 0 ? 'W' : 'E';
}

/// Fixed-point text with 8 decimals, trailing zeros dropped down to one decimal.
QString minutesText(double minutes)
{
    QString text = QString::number(minutes, 'f', 8);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text;
}

/// The coordinate text's direction (its last character upper-cased, 0 when it
/// is no Latin-1 character) and the comma-separated fields before it.
/// @p text must not be empty.
QStringList splitCoordinate(const QString& text, char* direction)
{
    const ushort code = text.back().toUpper().unicode();
    *direction = code <= 255 ? static_cast<char>(code) : 0;
    return text.left(text.size() - 1).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

long toLong(const QString& field)
{
    return field.toLong(nullptr, 10);
}

} // namespace

void Pictavo::convertToRational(double value, long* numerator, long* denominator, int decimals)
{
    const double whole = std::trunc(value);
    const double fraction = value - whole;
    double d = std::pow(10.0, decimals);
    double n = whole * d + std::round(fraction * d);

    // A value that is not finite, or a power of ten that overflows or
    // underflows, has no fraction of this kind (and would keep the halving
    // below going for ever): 0/1 stands for it. A finite value whose scaled
    // form overflows is merely too large: it clamps like any other.
    if (!std::isfinite(value) || !std::isfinite(d) || d <= 0)
    {
        *numerator = 0;
        *denominator = 1;
        return;
    }

    if (std::trunc(n / d) == n / d)
    {
        n /= d;
        d = 1;
    }
    // Only factors of two go: the fives of the power of ten stay.
    while (std::trunc(n / 2) == n / 2 && std::trunc(d / 2) == d / 2)
    {
        n /= 2;
        d /= 2;
    }

    const long den = saturated<int32_t>(d);
    // Only a negative count of decimals leaves a power of ten below 1 here.
    *numerator = den > 0 ? saturated<int32_t>(n) : 0;
    *denominator = den > 0 ? den : 1;
}

void Pictavo::convertToRationalSmallDenominator(double value, long* numerator, long* denominator)
{
    if (!std::isfinite(value))
    {
        *numerator = 0;
        *denominator = 1;
        return;
    }

    const double magnitude = std::fabs(value);
    const double whole = std::trunc(magnitude);
    const double fraction = magnitude - whole;
    const long sign = value < 0 ? -1 : 1;

    if (fraction == 0)
    {
        *numerator = sign * saturated<long>(whole);
        *denominator = 1;
        return;
    }

    // The fraction i/c closest to the fractional part, for numerators i up to
    // 499; the first one within rounding error ends the search.
    long bestNumerator = 0;
    long bestDenominator = 1;
    double bestError = fraction;
    const double tolerance = 2 * fraction * std::numeric_limits<double>::epsilon();
    for (int i = 1; i < 500; ++i)
    {
        const double candidate = i / fraction + 0.5;
        // A tiny fraction needs a denominator beyond 32 bits; the
        // power-of-ten form is the nearest fraction that still fits.
        if (candidate >= int32Limit + 1)
        {
            convertToRational(value, numerator, denominator, 5);
            return;
        }
        const int c = static_cast<int>(candidate);
        const double error = std::fabs(static_cast<double>(i) / c - fraction);
        if (error < bestError)
        {
            bestNumerator = i;
            bestDenominator = c;
            bestError = error;
            if (error <= tolerance)
                break;
        }
    }

    if (whole * bestDenominator > int32Limit)
    {
        convertToRational(value, numerator, denominator, 5);
        return;
    }
    *numerator = sign * (bestDenominator * static_cast<long>(whole) + bestNumerator);
    *denominator = bestDenominator;
}

QString Pictavo::convertToGPSCoordinateString(long degreesNumerator, long degreesDenominator, long minutesNumerator,
                                              long minutesDenominator, long secondsNumerator, long secondsDenominator,
                                              char direction)
{
    const QChar letter = QLatin1Char(direction);
    if (secondsNumerator == 0 && secondsDenominator == 0)
        secondsDenominator = 1;

    if (degreesDenominator == 1 && minutesDenominator == 1 && secondsDenominator == 1)
    {
        return QStringLiteral("%1,%2,%3%4")
            .arg(degreesNumerator)
            .arg(minutesNumerator)
            .arg(secondsNumerator)
            .arg(letter);
    }
    if (degreesDenominator == 1 && minutesDenominator == 100 && secondsDenominator == 1)
    {
        const double minutes = minutesNumerator / 100.0 + secondsNumerator / 60.0;
        return QStringLiteral("%1,%2%3").arg(degreesNumerator).arg(minutesText(minutes)).arg(letter);
    }
    if (degreesDenominator == 0 || minutesDenominator == 0 || secondsDenominator == 0)
        return QString();

    const double degrees = static_cast<double>(degreesNumerator) / degreesDenominator;
    const double wholeDegrees = std::trunc(degrees);
    const double minutes = static_cast<double>(minutesNumerator) / minutesDenominator + (degrees - wholeDegrees) * 60
                           + (static_cast<double>(secondsNumerator) / secondsDenominator) / 60;
    return QStringLiteral("%1,%2%3").arg(saturated<long>(wholeDegrees)).arg(minutesText(minutes)).arg(letter);
}

QString Pictavo::convertToGPSCoordinateString(bool forLatitude, double decimalDegrees)
{
    // NaN is no more a coordinate than a value beyond a full turn is.
    if (std::isnan(decimalDegrees) || decimalDegrees < -360 || decimalDegrees > 360)
        return QString();

    const double magnitude = std::fabs(decimalDegrees);
    const int degrees = static_cast<int>(std::floor(magnitude));
    const double minutes = (magnitude - degrees) * 60;
    return QStringLiteral("%1,%2%3")
        .arg(degrees)
        .arg(QString::number(minutes, 'f', 8))
        .arg(QLatin1Char(directionLetter(forLatitude, decimalDegrees)));
}

bool Pictavo::convertFromGPSCoordinateString(const QString& text, long* degreesNumerator, long* degreesDenominator,
                                             long* minutesNumerator, long* minutesDenominator, long* secondsNumerator,
                                             long* secondsDenominator, char* direction)
{
    if (text.isEmpty())
        return false;

    const QStringList parts = splitCoordinate(text, direction);
    if (parts.size() == 3)
    {
        *degreesNumerator = toLong(parts[0]);
        *degreesDenominator = 1;
        *minutesNumerator = toLong(parts[1]);
        *minutesDenominator = 1;
        *secondsNumerator = toLong(parts[2]);
        *secondsDenominator = 1;
        return true;
    }
    if (parts.size() == 2)
    {
        *degreesNumerator = toLong(parts[0]);
        *degreesDenominator = 1;
        *minutesNumerator = saturated<long>(std::round(parts[1].toDouble() * 1000000));
        *minutesDenominator = 1000000;
        *secondsNumerator = 0;
        *secondsDenominator = 1;
        return true;
    }
    return false;
}

bool Pictavo::convertFromGPSCoordinateString(const QString& text, double* decimalDegrees)
{
    if (text.isEmpty())
        return false;

    char letter = 0;
    const QStringList parts = splitCoordinate(text, &letter);
    double degrees = 0;
    if (parts.size() == 3)
        degrees = toLong(parts[0]) + toLong(parts[1]) / 60.0 + toLong(parts[2]) / 3600.0;
    else if (parts.size() == 2)
        degrees = toLong(parts[0]) + parts[1].toDouble() / 60.0;
    else
        return false;

    *decimalDegrees = letter == 'S' || letter == 'W' ? -degrees : degrees;
    return true;
}

bool Pictavo::convertToUserPresentableNumbers(const QString& text, int* degrees, int* minutes, double* seconds,
                                              char* direction)
{
    if (text.isEmpty())
        return false;

    const QStringList parts = splitCoordinate(text, direction);
    if (parts.size() == 3)
    {
        *degrees = parts[0].toInt(nullptr, 10);
        *minutes = parts[1].toInt(nullptr, 10);
        *seconds = parts[2].toInt(nullptr, 10);
        return true;
    }
    if (parts.size() == 2)
    {
        const double decimalMinutes = parts[1].toDouble();
        *degrees = parts[0].toInt(nullptr, 10);
        *minutes = saturated<int>(decimalMinutes);
        *seconds = (decimalMinutes - *minutes) * 60;
        return true;
    }
    return false;
}

void Pictavo::convertToUserPresentableNumbers(bool forLatitude, double decimalDegrees, int* degrees, int* minutes,
                                              double* seconds, char* direction)
{
    *direction = directionLetter(forLatitude, decimalDegrees);
    if (!std::isfinite(decimalDegrees))
    {
        *degrees = 0;
        *minutes = 0;
        *seconds = 0;
        return;
    }
    const double magnitude = std::fabs(decimalDegrees);
    const double wholeDegrees = std::floor(magnitude);
    const double m = (magnitude - wholeDegrees) * 60;
    const double wholeMinutes = std::floor(m);
    *degrees = saturated<int>(wholeDegrees);
    *minutes = saturated<int>(wholeMinutes);
    *seconds = (m - wholeMinutes) * 60;
}

} // namespace PictavoIface

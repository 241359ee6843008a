// SPDX-License-Identifier: GPL-2.0-or-later
// Conversions between decimal degrees, Exif rational triples and XMP
// coordinate text, and the double-to-rational conversions. Hostile doubles
// (tiny, denormal, huge, NaN, infinite) and hostile text must give defined,
// documented results; the sanitizer build checks that no step is undefined.

#include "testsupport.h"

#include <QLocale>
#include <QScopeGuard>
#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>

using PictavoIface::Pictavo;

namespace
{

// Special inputs shared by the data tables. NaN equals nothing, not even itself, so an expected
// NaN has to be tested with std::isnan instead of a comparison. denorm_min is the smallest
// positive double, about 4.9e-324: it is not zero, yet it rounds to 0 at five decimals.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double denormal = std::numeric_limits<double>::denorm_min();

using Triple = QList<long>; // degrees, minutes, seconds: numerator, denominator each

// The tolerance is an absolute 1e-9 while the expected value b is at most 1 in size and grows with
// b above that: for b = 51.5 it is 5.15e-8. The expected value goes second because only b sets the
// scale. A NaN on either side gives false, and so do two equal infinities, because the difference
// is then NaN.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table that the slot
// of the same name reads with QFETCH, once per row. Column names and types must agree between the
// two, which is only checked at run time. Output variables often start at marks such as -99, -7 or
// '?', so that an unwritten output shows and a refused call can be seen to leave its outputs
// alone. The class has no data members, so tests share nothing but the process-wide default
// locale, which the locale test puts back.
class GpsConversionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toRational_data();
    void toRational();
    void toRationalHostileDecimals();
    void toSmallDenominator_data();
    void toSmallDenominator();
    void stringFromTriple_data();
    void stringFromTriple();
    void stringFromDegrees_data();
    void stringFromDegrees();
    void textIgnoresTheDefaultLocale();
    void tripleFromString_data();
    void tripleFromString();
    void degreesFromString_data();
    void degreesFromString();
    void presentableFromString_data();
    void presentableFromString();
    void presentableFromDegrees_data();
    void presentableFromDegrees();
    void roundTrips_data();
    void roundTrips();
};

// The value is scaled by 10^decimals, rounded to an integer and put over that power of ten, then
// reduced. The marks and limits in the rows are the contract for callers that store the pair as a
// 32-bit Exif rational.
void GpsConversionsTest::toRational_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<long>("numerator");
    QTest::addColumn<long>("denominator");

    // Only factors of two are taken out of the power of ten.
    QTest::newRow("0.5, 4") << 0.5 << 4 << 625L << 1250L;
    // 50000/10000 divides out to a whole number, so the result is 5/1; halving alone would stop at
    // 3125/625.
    QTest::newRow("5.0, 4") << 5.0 << 4 << 5L << 1L;
    // -12500/10000 is halved twice and stops at the odd numerator -3125. The sign stays on the
    // numerator.
    QTest::newRow("-1.25, 4") << -1.25 << 4 << -3125L << 2500L;
    // 125 is odd from the start, so 125/100 keeps its common factor of 25.
    QTest::newRow("1.25, 2") << 1.25 << 2 << 125L << 100L;
    // 0.001 * 100 is 0.1, which rounds to 0. A zero result takes the denominator 1, not 100.
    QTest::newRow("0.001, 2") << 0.001 << 2 << 0L << 1L;
    // Rounding half to even would give 2, so this row tells the two rounding modes apart.
    QTest::newRow("2.5, 0 rounds away from zero") << 2.5 << 0 << 3L << 1L;
    QTest::newRow("-2.5, 0 rounds away from zero") << -2.5 << 0 << -3L << 1L;
    QTest::newRow("-0.0") << -0.0 << 4 << 0L << 1L;
    // Results are clamped to 32 bits.
    QTest::newRow("1e12 clamps") << 1e12 << 4 << 2147483647L << 1L;
    QTest::newRow("-1e12 clamps") << -1e12 << 4 << -2147483648L << 1L;
    QTest::newRow("1e300 clamps") << 1e300 << 5 << 2147483647L << 1L;
    // A finite value whose scaled form is beyond a double still clamps.
    QTest::newRow("1e300, 10 decimals clamps") << 1e300 << 10 << 2147483647L << 1L;
    QTest::newRow("-1e300, 10 decimals clamps") << -1e300 << 10 << -2147483648L << 1L;
    QTest::newRow("denormal") << denormal << 5 << 0L << 1L;
    QTest::newRow("NaN") << notANumber << 4 << 0L << 1L;
    // Infinity is not clamped as a large finite value is; it gives the neutral 0/1, like NaN.
    QTest::newRow("infinity") << infinity << 4 << 0L << 1L;
    QTest::newRow("-infinity") << -infinity << 4 << 0L << 1L;
}

void GpsConversionsTest::toRational()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(long, numerator);
    QFETCH(long, denominator);

    // No row expects -99, so an output that is never written fails the comparison.
    long n = -99, d = -99;
    Pictavo::convertToRational(value, &n, &d, decimals);
    QCOMPARE(n, numerator);
    QCOMPARE(d, denominator);
}

void GpsConversionsTest::toRationalHostileDecimals()
{
    // A power of ten that overflows to infinity or underflows to zero would
    // keep halving for ever; one below 1 would truncate to a zero denominator.
    for (const int decimals : {400, 309, -1, -5, -400, INT_MAX, INT_MIN})
    {
        for (const double value : {2.5, 3.0, 0.5, -7.25})
        {
            long n = -99, d = -99;
            Pictavo::convertToRational(value, &n, &d, decimals);
            // The bound rules out a zero denominator and also the -99 mark, so an untouched pair
            // fails here. These loops have no data row to name the case, hence the message.
            QVERIFY2(d >= 1, qPrintable(QStringLiteral("%1 with %2 decimals").arg(value).arg(decimals)));
            QVERIFY(n >= INT_MIN && n <= INT_MAX);
        }
    }
}

// This conversion looks for a close fraction with a small denominator, not for the exact decimal
// one. When the numbers leave 32 bits it falls back to the power-of-ten form with five decimals,
// which accounts for the 0/1 results of tiny values.
void GpsConversionsTest::toSmallDenominator_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<long>("numerator");
    QTest::addColumn<long>("denominator");

    // 355/113 is 3.1415929, less than 3e-7 from the input, while the exact decimal fraction would
    // need a denominator in the millions.
    QTest::newRow("pi") << 3.14159265 << 355L << 113L;
    QTest::newRow("0.5") << 0.5 << 1L << 2L;
    // 1457/536 is 2.7182836, within 2e-6 of the input, which is close enough to end the search.
    QTest::newRow("e") << 2.7182818 << 1457L << 536L;
    QTest::newRow("0.333333") << 0.333333 << 1L << 3L;
    QTest::newRow("5.0") << 5.0 << 5L << 1L;
    QTest::newRow("-1.25") << -1.25 << -5L << 4L;
    // 1/3 would be off by 0.0033, too far, so the search goes on to 33/100.
    QTest::newRow("-0.33") << -0.33 << -33L << 100L;
    QTest::newRow("0.0000001") << 0.0000001 << 1L << 10000000L;
    // 0.789 is exactly 789/1000, but 445/564 is 0.789007 and is accepted earlier. The whole part
    // is then folded in: 123456 * 564 + 445 = 69629629.
    QTest::newRow("123456.789") << 123456.789 << 69629629L << 564L;
    QTest::newRow("0.0") << 0.0 << 0L << 1L;
    QTest::newRow("-0.0") << -0.0 << 0L << 1L;

    // A whole value keeps the full range of long, saturating beyond it.
    QTest::newRow("5e18 whole") << 5e18 << 5000000000000000000L << 1L;
    QTest::newRow("1e20 whole saturates") << 1e20 << LONG_MAX << 1L;
    // The negative limit is -LONG_MAX, not LONG_MIN, so saturation is symmetric here, unlike the
    // 32-bit clamp of the other conversion.
    QTest::newRow("-1e300 whole saturates") << -1e300 << -LONG_MAX << 1L;

    // A whole part too large for the found denominator: powers of ten, clamped.
    QTest::newRow("large whole part") << 2000000000.5 << 2147483647L << 6250L;
    QTest::newRow("large whole part, small enough") << 10000000.5 << 20000001L << 2L;

    // Candidate denominators beyond 32 bits fall back to five decimals:
    // already the first one for tiny fractions, a later one for 7e-10.
    QTest::newRow("1e-12") << 1e-12 << 0L << 1L;
    QTest::newRow("-1e-12") << -1e-12 << 0L << 1L;
    QTest::newRow("1e-300") << 1e-300 << 0L << 1L;
    QTest::newRow("denormal") << denormal << 0L << 1L;
    QTest::newRow("-denormal") << -denormal << 0L << 1L;
    // 1/7e-10 is about 1428571429, which still fits in 32 bits, so the range check has to be
    // repeated inside the search and not only made at its start.
    QTest::newRow("7e-10, second candidate too large") << 7e-10 << 0L << 1L;
    // The fraction alone causes the fallback; at five decimals 300000/100000 leaves the whole
    // part, 3/1.
    QTest::newRow("3.0000000007") << 3.0000000007 << 3L << 1L;
    // 3/2000000000 is exactly 1.5e-9, and the denominator is still below 2147483647, so no
    // fallback is wanted.
    QTest::newRow("1.5e-9 fits at the third candidate") << 1.5e-9 << 3L << 2000000000L;

    // Not a number at all: the neutral fraction.
    QTest::newRow("NaN") << notANumber << 0L << 1L;
    QTest::newRow("infinity") << infinity << 0L << 1L;
    QTest::newRow("-infinity") << -infinity << 0L << 1L;
}

void GpsConversionsTest::toSmallDenominator()
{
    QFETCH(double, value);
    QFETCH(long, numerator);
    QFETCH(long, denominator);

    long n = -99, d = -99;
    Pictavo::convertToRationalSmallDenominator(value, &n, &d);
    QCOMPARE(n, numerator);
    QCOMPARE(d, denominator);
}

// The text takes one of two shapes: "d,m,s" when all three parts are whole, otherwise "d,m.m" with
// the seconds folded into the minutes. Decimal minutes have up to eight decimals, with trailing
// zeros cut but at least one decimal kept. A null string means the triple was refused.
void GpsConversionsTest::stringFromTriple_data()
{
    QTest::addColumn<Triple>("triple");
    QTest::addColumn<char>("direction");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole d,m,s") << Triple{51, 1, 30, 1, 15, 1} << 'N' << QStringLiteral("51,30,15N");
    QTest::newRow("negative kept as given") << Triple{-51, 1, 30, 1, 15, 1} << 'W' << QStringLiteral("-51,30,15W");
    QTest::newRow("minutes over 100") << Triple{51, 1, 3050, 100, 0, 1} << 'N' << QStringLiteral("51,30.5N");
    // 3000/100 is 30 minutes, and 30 seconds add 0.5.
    QTest::newRow("minutes over 100 plus seconds")
        << Triple{51, 1, 3000, 100, 30, 1} << 'E' << QStringLiteral("51,30.5E");
    // 515/10 is 51.5 degrees; the half degree moves into the minutes as 30.0.
    QTest::newRow("fractional degrees") << Triple{515, 10, 0, 1, 0, 1} << 'N' << QStringLiteral("51,30.0N");
    // 61/2 is 30.5 minutes and 90/10 is 9 seconds, or 0.15 minutes, which gives 30.65.
    QTest::newRow("general rationals") << Triple{51, 1, 61, 2, 90, 10} << 'S' << QStringLiteral("51,30.65S");
    QTest::newRow("eight decimals") << Triple{0, 1, 1, 3, 0, 1} << 'E' << QStringLiteral("0,0.33333333E");
    // A zero denominator is accepted for the seconds only when their numerator is zero too; 5/0
    // below is refused.
    QTest::newRow("seconds 0/0 count as 0/1") << Triple{51, 1, 30, 1, 0, 0} << 'N' << QStringLiteral("51,30,0N");
    QTest::newRow("zero minutes denominator") << Triple{51, 1, 30, 0, 0, 1} << 'N' << QString();
    QTest::newRow("zero degrees denominator") << Triple{51, 0, 30, 1, 0, 1} << 'N' << QString();
    QTest::newRow("zero seconds denominator") << Triple{51, 1, 30, 1, 5, 0} << 'N' << QString();
    // 2^63 degrees: the integer part saturates instead of overflowing.
    QTest::newRow("degrees beyond long") << Triple{LONG_MIN, -1, 0, 1, 0, 1} << 'N'
                                         << QStringLiteral("9223372036854775807,0.0N");
    QTest::newRow("Latin-1 letter") << Triple{1, 1, 2, 1, 3, 1} << char(0xE9) << QStringLiteral("1,2,3\u00e9");
}

void GpsConversionsTest::stringFromTriple()
{
    QFETCH(Triple, triple);
    QFETCH(char, direction);
    QFETCH(QString, expected);

    const QString text = Pictavo::convertToGPSCoordinateString(triple[0], triple[1], triple[2], triple[3], triple[4],
                                                               triple[5], direction);
    QCOMPARE(text, expected);
    // QString compares null and empty as equal, so the refusal, which is a null string, needs a
    // check of its own.
    QCOMPARE(text.isNull(), expected.isNull());
}

// The sign becomes the letter and the text holds the absolute value, always as decimal minutes
// with eight decimals. For -33.8688 the minutes are 0.8688 * 60 = 52.128.
void GpsConversionsTest::stringFromDegrees_data()
{
    QTest::addColumn<bool>("forLatitude");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QString>("expected");

    QTest::newRow("south") << true << -33.8688 << QStringLiteral("33,52.12800000S");
    QTest::newRow("west") << false << -0.1275 << QStringLiteral("0,7.65000000W");
    QTest::newRow("no trimming") << true << 51.5 << QStringLiteral("51,30.00000000N");
    QTest::newRow("east") << false << 2.25 << QStringLiteral("2,15.00000000E");
    QTest::newRow("zero latitude") << true << 0.0 << QStringLiteral("0,0.00000000N");
    QTest::newRow("zero longitude") << false << 0.0 << QStringLiteral("0,0.00000000E");
    // The accepted range is -360 to 360 inclusive, for latitudes as well as longitudes; the 360.5
    // rows lie just outside it.
    QTest::newRow("360") << true << 360.0 << QStringLiteral("360,0.00000000N");
    QTest::newRow("-360") << false << -360.0 << QStringLiteral("360,0.00000000W");
    QTest::newRow("360.5") << true << 360.5 << QString();
    QTest::newRow("-360.5") << false << -360.5 << QString();
    QTest::newRow("NaN") << true << notANumber << QString();
    QTest::newRow("infinity") << true << infinity << QString();
    QTest::newRow("-infinity") << false << -infinity << QString();
}

void GpsConversionsTest::stringFromDegrees()
{
    QFETCH(bool, forLatitude);
    QFETCH(double, degrees);
    QFETCH(QString, expected);

    const QString text = Pictavo::convertToGPSCoordinateString(forLatitude, degrees);
    QCOMPARE(text, expected);
    QCOMPARE(text.isNull(), expected.isNull());
}

void GpsConversionsTest::textIgnoresTheDefaultLocale()
{
    // Coordinate text has the format's own digits and decimal point whatever
    // locale the application makes the default, with Qt 6 as with Qt 5.
    const QString latitude = Pictavo::convertToGPSCoordinateString(true, -33.8688);
    QCOMPARE(latitude, QStringLiteral("33,52.12800000S"));
    const QLocale before;
    // The default locale is process-wide. The guard puts it back even when a failed check leaves
    // the function early; otherwise later tests would run under the wrong locale.
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    // German writes a decimal comma, which is also the field separator here: "33,52,128S" would
    // read as three fields. The Egyptian locale brings digits of its own.
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Arabic, QLocale::Egypt)})
    {
        QLocale::setDefault(locale);
        QCOMPARE(Pictavo::convertToGPSCoordinateString(true, -33.8688), latitude);
        double degrees = 0;
        QVERIFY(Pictavo::convertFromGPSCoordinateString(latitude, &degrees));
        QVERIFY(near(degrees, -33.8688));
    }
}

// Whole fields come back over 1. Minutes with a decimal point come back in millionths, unreduced,
// with seconds 0/1. Two or three fields are accepted, and the last character is always taken as
// the direction letter, in upper case.
void GpsConversionsTest::tripleFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Triple>("triple"); // the untouched marks when not ok
    QTest::addColumn<char>("direction");

    const Triple untouched{-7, -7, -7, -7, -7, -7};
    QTest::newRow("d,m,s") << QStringLiteral("51,30,15N") << true << Triple{51, 1, 30, 1, 15, 1} << 'N';
    QTest::newRow("d,m.m") << QStringLiteral("51,30.5N") << true << Triple{51, 1, 30500000, 1000000, 0, 1} << 'N';
    QTest::newRow("lower-case letter") << QStringLiteral("33,52,7s") << true << Triple{33, 1, 52, 1, 7, 1} << 'S';
    // 30.1234567 * 1000000 is 30123456.7, which rounds to 30123457.
    QTest::newRow("minutes rounded to millionths")
        << QStringLiteral("1,30.1234567E") << true << Triple{1, 1, 30123457, 1000000, 0, 1} << 'E';
    // The last character is taken off whatever it is, so '5' becomes the letter and "30." is left
    // as the minutes.
    QTest::newRow("no letter") << QStringLiteral("51,30.5") << true << Triple{51, 1, 30000000, 1000000, 0, 1} << '5';
    QTest::newRow("empty fields") << QStringLiteral(",,N") << true << Triple{0, 1, 0, 1, 0, 1} << 'N';
    QTest::newRow("fields that do not parse") << QStringLiteral("a,b.5,cW") << true << Triple{0, 1, 0, 1, 0, 1} << 'W';
    // Empty text has no last character, so even the letter keeps its mark.
    QTest::newRow("empty") << QString() << false << untouched << '?';
    // The letter is written before the fields are counted, so a refused text still sets it while
    // the six numbers stay untouched.
    QTest::newRow("one field") << QStringLiteral("51N") << false << untouched << 'N';
    QTest::newRow("four fields") << QStringLiteral("1,2,3,4N") << false << untouched << 'N';
    // A character that Latin-1 cannot hold gives a null letter but does not make the call fail.
    QTest::newRow("letter beyond Latin-1")
        << QStringLiteral("51,30,15\u4e2d") << true << Triple{51, 1, 30, 1, 15, 1} << '\0';
    // Minutes from the file that no long can hold saturate; NaN gives 0.
    QTest::newRow("huge minutes") << QStringLiteral("51,1e300N") << true << Triple{51, 1, LONG_MAX, 1000000, 0, 1}
                                  << 'N';
    QTest::newRow("negative huge minutes")
        << QStringLiteral("51,-infN") << true << Triple{51, 1, LONG_MIN, 1000000, 0, 1} << 'N';
    QTest::newRow("NaN minutes") << QStringLiteral("51,nanN") << true << Triple{51, 1, 0, 1000000, 0, 1} << 'N';
}

void GpsConversionsTest::tripleFromString()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(Triple, triple);
    QFETCH(char, direction);

    // The marks match the untouched triple in the table, so the refused rows also prove that
    // nothing was written.
    Triple out{-7, -7, -7, -7, -7, -7};
    char letter = '?';
    QCOMPARE(
        Pictavo::convertFromGPSCoordinateString(text, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &letter),
        ok);
    QCOMPARE(out, triple);
    QCOMPARE(letter, direction);
}

// Degrees, minutes / 60 and seconds / 3600 are summed; S and W, in either case, make the sum
// negative, and another last character leaves it positive.
void GpsConversionsTest::degreesFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("degrees"); // the untouched mark when not ok

    QTest::newRow("d,m.m north") << QStringLiteral("51,30.5N") << true << 51 + 30.5 / 60;
    QTest::newRow("d,m,s south") << QStringLiteral("33,52,7s") << true << -(33 + 52 / 60.0 + 7 / 3600.0);
    QTest::newRow("west") << QStringLiteral("0,7.65W") << true << -(7.65 / 60);
    QTest::newRow("east") << QStringLiteral("2,15,0E") << true << 2.25;
    QTest::newRow("other letter is positive") << QStringLiteral("10,30X") << true << 10.5;
    // As with the triple, the final 5 is consumed as the letter, so the result is 51 + 30/60 =
    // 51.5.
    QTest::newRow("no letter") << QStringLiteral("51,30.5") << true << 51.5;
    // "36.9" is not an integer, so the seconds count as 0 and are neither rounded nor cut to 36.
    QTest::newRow("seconds field is an integer") << QStringLiteral("1,0,36.9N") << true << 1.0;
    QTest::newRow("empty") << QString() << false << -7.0;
    QTest::newRow("one field") << QStringLiteral("51N") << false << -7.0;
    QTest::newRow("four fields") << QStringLiteral("1,2,3,4N") << false << -7.0;
}

void GpsConversionsTest::degreesFromString()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, degrees);

    double out = -7.0;
    QCOMPARE(Pictavo::convertFromGPSCoordinateString(text, &out), ok);
    QVERIFY2(near(out, degrees), qPrintable(QString::number(out, 'g', 17)));
}

// A fraction of a minute becomes seconds: 30.5 gives 30 minutes and 30 seconds. On refusal the
// numbers keep their marks, but the letter is still written if the text is not empty.
void GpsConversionsTest::presentableFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<char>("direction");

    QTest::newRow("d,m,s") << QStringLiteral("51,30,15N") << true << 51 << 30 << 15.0 << 'N';
    QTest::newRow("d,m.m") << QStringLiteral("51,30.5n") << true << 51 << 30 << 30.0 << 'N';
    QTest::newRow("no letter") << QStringLiteral("51,30.5") << true << 51 << 30 << 0.0 << '5';
    QTest::newRow("one field") << QStringLiteral("51W") << false << -7 << -7 << -7.0 << 'W';
    QTest::newRow("four fields") << QStringLiteral("1,2,3,4S") << false << -7 << -7 << -7.0 << 'S';
    QTest::newRow("empty") << QString() << false << -7 << -7 << -7.0 << '?';
    // Minutes stop at INT_MAX and the remainder goes into the seconds, which are a double and can
    // hold it.
    QTest::newRow("huge minutes saturate")
        << QStringLiteral("1,1e300E") << true << 1 << INT_MAX << (1e300 - INT_MAX) * 60 << 'E';
    QTest::newRow("NaN minutes") << QStringLiteral("1,nanE") << true << 1 << 0 << notANumber << 'E';
}

void GpsConversionsTest::presentableFromString()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, degrees);
    QFETCH(int, minutes);
    QFETCH(double, seconds);
    QFETCH(char, direction);

    int d = -7, m = -7;
    double s = -7.0;
    char letter = '?';
    QCOMPARE(Pictavo::convertToUserPresentableNumbers(text, &d, &m, &s, &letter), ok);
    QCOMPARE(d, degrees);
    QCOMPARE(m, minutes);
    // near() is false for NaN, so an expected NaN is tested on its own.
    QVERIFY2(std::isnan(seconds) ? std::isnan(s) : near(s, seconds), qPrintable(QString::number(s)));
    QCOMPARE(letter, direction);
}

// The whole part is split off twice: 0.8688 * 60 = 52.128 gives 52 minutes, and 0.128 * 60 gives
// 7.68 seconds. Unlike the text conversion, this one has no range limit. A value that is not
// finite gives zeros, and the letter still follows the sign, so -infinity is 'W'.
void GpsConversionsTest::presentableFromDegrees_data()
{
    QTest::addColumn<bool>("forLatitude");
    QTest::addColumn<double>("decimalDegrees");
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<char>("direction");

    QTest::newRow("south") << true << -33.8688 << 33 << 52 << 7.68 << 'S';
    QTest::newRow("west") << false << -0.1275 << 0 << 7 << 39.0 << 'W';
    QTest::newRow("north") << true << 51.5 << 51 << 30 << 0.0 << 'N';
    QTest::newRow("east") << false << 2.25 << 2 << 15 << 0.0 << 'E';
    QTest::newRow("no range check") << true << 400.75 << 400 << 45 << 0.0 << 'N';
    QTest::newRow("beyond int saturates") << false << 1e12 << INT_MAX << 0 << 0.0 << 'E';
    QTest::newRow("NaN") << true << notANumber << 0 << 0 << 0.0 << 'N';
    QTest::newRow("-infinity") << false << -infinity << 0 << 0 << 0.0 << 'W';
}

void GpsConversionsTest::presentableFromDegrees()
{
    QFETCH(bool, forLatitude);
    QFETCH(double, decimalDegrees);
    QFETCH(int, degrees);
    QFETCH(int, minutes);
    QFETCH(double, seconds);
    QFETCH(char, direction);

    int d = -7, m = -7;
    double s = -7.0;
    char letter = '?';
    Pictavo::convertToUserPresentableNumbers(forLatitude, decimalDegrees, &d, &m, &s, &letter);
    QCOMPARE(d, degrees);
    QCOMPARE(m, minutes);
    // The tolerance is absolute and wider than that of near(), because subtracting the whole parts
    // and multiplying by 60 twice enlarges the rounding error of the input.
    QVERIFY2(std::fabs(s - seconds) < 1e-6, qPrintable(QString::number(s, 'g', 17)));
    QCOMPARE(letter, direction);
}

void GpsConversionsTest::roundTrips_data()
{
    QTest::addColumn<bool>("forLatitude");
    QTest::addColumn<double>("degrees");

    QTest::newRow("london lat") << true << 51.50735;
    QTest::newRow("london lon") << false << -0.12776;
    QTest::newRow("sydney lat") << true << -33.8688;
    QTest::newRow("sydney lon") << false << 151.2093;
    QTest::newRow("pole") << true << -90.0;
    QTest::newRow("date line") << false << 180.0;
}

void GpsConversionsTest::roundTrips()
{
    QFETCH(bool, forLatitude);
    QFETCH(double, degrees);

    // Decimal degrees to text and back, through the triple as well.
    const QString text = Pictavo::convertToGPSCoordinateString(forLatitude, degrees);
    double back = 0;
    QVERIFY(Pictavo::convertFromGPSCoordinateString(text, &back));
    // Eight decimals of a minute are off by at most 5e-9 minutes, under 1e-10 degrees, so the
    // strict near() holds for this way.
    QVERIFY2(near(back, degrees), qPrintable(text));

    long dn, dd, mn, md, sn, sd;
    char letter;
    QVERIFY(Pictavo::convertFromGPSCoordinateString(text, &dn, &dd, &mn, &md, &sn, &sd, &letter));
    const QString again = Pictavo::convertToGPSCoordinateString(dn, dd, mn, md, sn, sd, letter);
    QVERIFY(Pictavo::convertFromGPSCoordinateString(again, &back));
    // The triple keeps minutes in millionths, so half a millionth, about 8.3e-9 degrees, can be
    // lost. That is more than near() allows for small values such as -0.12776, hence the wider
    // limit.
    QVERIFY2(std::fabs(back - degrees) < 1e-7, qPrintable(again));

    int d, m;
    double s;
    Pictavo::convertToUserPresentableNumbers(forLatitude, degrees, &d, &m, &s, &letter);
    // The numbers carry no sign; only the letter tells which hemisphere is meant.
    const double sign = letter == 'S' || letter == 'W' ? -1 : 1;
    QVERIFY(near(sign * (d + m / 60.0 + s / 3600.0), degrees));
}

PICTAVO_TEST_MAIN(GpsConversionsTest)
#include "tst_gpsconversions.moc"

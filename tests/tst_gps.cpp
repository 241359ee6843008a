// SPDX-License-Identifier: GPL-2.0-or-later
// GPS position access: which of XMP and Exif decides, the malformed values
// passed over, the exact tags written, removal, and saved files as ExifTool
// and the exiv2 tool read them.

#include "propertyfixtures.h"

#include <QTemporaryDir>

#include <cmath>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace PropertyFixtures;

namespace
{

/// "n/d n/d n/d" of the first @p count components of an Exif rational tag.
QString rationals(const Pictavo& meta, const char* key, int count)
{
    QStringList parts;
    long numerator = 0;
    long denominator = 0;
    // Reading stops at the first component the getter refuses, so an absent tag gives an empty
    // string and a short one gives fewer pairs. Comparing with the full text therefore also checks
    // that the components exist. Components past count are not looked at.
    for (int i = 0; i < count && meta.getExifTagRational(key, numerator, denominator, i); ++i)
        parts << QStringLiteral("%1/%2").arg(numerator).arg(denominator);
    return parts.join(QLatin1Char(' '));
}

// Counts the entries under one key by removing them from a copy until removal reports failure. The
// copy keeps the caller's object intact, so a test can count in the middle of a sequence. An
// absent key gives 0, and a result of 1 after repeated writes shows that no duplicate was left
// behind.
int countOf(const Pictavo& meta, const char* key)
{
    Pictavo copy(meta);
    int n = 0;
    while (copy.removeExifTag(key))
        ++n;
    return n;
}

// Fixture entries in key=value form for fill(). Besides the position it holds speed, time stamp
// and destination bearing, which tell replacing all GPS tags apart from updating just the
// position. The two latitudes agree: 1/1 2/1 3/1 is 1 degree 2 minutes 3 seconds, and 3/60 makes
// that the 2.05 minutes of the XMP text.
const QStringList fullPosition = {
    QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=N"),  QStringLiteral("Exif.GPSInfo.GPSLatitude=1/1 2/1 3/1"),
    QStringLiteral("Exif.GPSInfo.GPSLongitudeRef=E"), QStringLiteral("Exif.GPSInfo.GPSLongitude=4/1 5/1 6/1"),
    QStringLiteral("Exif.GPSInfo.GPSAltitudeRef=0"),  QStringLiteral("Exif.GPSInfo.GPSAltitude=7/1"),
    QStringLiteral("Exif.GPSInfo.GPSSpeed=3/1"),      QStringLiteral("Exif.GPSInfo.GPSTimeStamp=1/1 2/1 3/1"),
    QStringLiteral("Xmp.exif.GPSLatitude=1,2.05N"),   QStringLiteral("Xmp.exif.GPSAltitudeRef=0"),
    QStringLiteral("Xmp.exif.GPSAltitude=7/1"),       QStringLiteral("Xmp.exif.GPSDestBearing=90/1"),
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. The tests build their own metadata objects and
// temporary directories, so none depends on what another one left behind.
class GpsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows give the tags to plant, whether a latitude must be found, and its signed value in
    // degrees. Where found is false the expected number is a filler that the test does not look
    // at.
    void latitude_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("expected");

        // The Exif latitude of 10 is valid and deliberately different, so reading the wrong source
        // gives 10 instead of 51.508333.
        QTest::newRow("xmp text wins over exif") << QStringList{QStringLiteral("Xmp.exif.GPSLatitude=51,30.5N"),
                                                                QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=N"),
                                                                QStringLiteral("Exif.GPSInfo.GPSLatitude=10/1 0/1 0/1")}
                                                 << true << 51.0 + 30.5 / 60.0;
        // The S inside the text makes the result negative, about -33.868611, although the separate
        // reference tag says N.
        QTest::newRow("xmp letter decides, not its reference")
            << QStringList{QStringLiteral("Xmp.exif.GPSLatitude=33,52,7S"), QStringLiteral("Xmp.exif.GPSLatitudeRef=N")}
            << true << -(33.0 + 52.0 / 60.0 + 7.0 / 3600.0);
        // XMP that cannot be parsed does not end the search. Exif then gives 10 + 30/60 + 36/3600
        // = 10.51.
        QTest::newRow("unparsable xmp falls to exif")
            << QStringList{QStringLiteral("Xmp.exif.GPSLatitude=north"),
                           QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=N"),
                           QStringLiteral("Exif.GPSInfo.GPSLatitude=10/1 30/1 36/1")}
            << true << 10.51;
        // A zero denominator is tolerated here because the numerator is zero too: the seconds add
        // nothing and 51 + 30/60 with S gives -51.5. The next row has the same denominator with a
        // numerator of 5, and there the whole latitude is refused.
        QTest::newRow("exif seconds 0/0 count as none")
            << QStringList{QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=S"),
                           QStringLiteral("Exif.GPSInfo.GPSLatitude=51/1 30/1 0/0")}
            << true << -51.5;
        QTest::newRow("exif seconds 5/0") << QStringList{QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=S"),
                                                         QStringLiteral("Exif.GPSInfo.GPSLatitude=51/1 30/1 5/0")}
                                          << false << 0.0;
        // The 0/0 allowance is for seconds; minutes or degrees over zero make the position
        // unreadable rather than being counted as nothing.
        QTest::newRow("exif minutes zero denominator")
            << QStringList{QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=N"),
                           QStringLiteral("Exif.GPSInfo.GPSLatitude=51/1 30/0 0/1")}
            << false << 0.0;
        QTest::newRow("exif degrees zero denominator")
            << QStringList{QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=N"),
                           QStringLiteral("Exif.GPSInfo.GPSLatitude=51/0 30/1 0/1")}
            << false << 0.0;
        // Three components are required. A missing third one is not treated like seconds of 0/0.
        QTest::newRow("exif with two components") << QStringList{QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=N"),
                                                                 QStringLiteral("Exif.GPSInfo.GPSLatitude=51/1 30/1")}
                                                  << false << 0.0;
        // Without N or S the sign is unknown, so valid components alone are not enough.
        QTest::newRow("exif without reference")
            << QStringList{QStringLiteral("Exif.GPSInfo.GPSLatitude=51/1 30/1 0/1")} << false << 0.0;
        QTest::newRow("nothing") << QStringList() << false << 0.0;
    }

    void latitude()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, found);
        QFETCH(double, expected);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        LogCapture log;
        // 99 is no possible latitude, so a getter that reports success without writing its output
        // fails the comparison below.
        double latitude = 99.0;
        QCOMPARE(meta.getGPSLatitudeNumber(&latitude), found);
        if (found)
        {
            QVERIFY(std::fabs(latitude - expected) < 1e-12);
            // The string getter must agree with the number getter. The expected text comes from
            // the same conversion, with true selecting the latitude letters.
            QCOMPARE(meta.getGPSLatitudeString(), Pictavo::convertToGPSCoordinateString(true, expected));
        }
        else
        {
            // Failure is told by a null string, which is stricter than an empty one: isNull() is
            // false for an empty but non-null QString.
            QVERIFY(meta.getGPSLatitudeString().isNull());
        }
        // Checked for the failing rows as well: malformed or absent values are an ordinary outcome
        // and must not be logged as critical.
        QVERIFY(log.criticals().isEmpty());
    }

    // The latitude of 9 S is planted as a decoy, so a longitude read through the latitude keys
    // would show up as -9.
    void longitudeUsesItsOwnKeysAndWest()
    {
        Pictavo meta;
        QVERIFY(fill(meta, {QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=S"),
                            QStringLiteral("Exif.GPSInfo.GPSLatitude=9/1 0/1 0/1"),
                            QStringLiteral("Exif.GPSInfo.GPSLongitudeRef=W"),
                            QStringLiteral("Exif.GPSInfo.GPSLongitude=0/1 7/1 39/1")}));
        double longitude = 0.0;
        QVERIFY(meta.getGPSLongitudeNumber(&longitude));
        // The degrees are zero, so the sign has to be applied to the sum and not to the degree
        // part, where it would be lost: -(7/60 + 39/3600) = -0.1275. In the text form 39 seconds
        // become 0.65 of a minute, giving 7.65.
        QVERIFY(std::fabs(longitude + (7.0 / 60.0 + 39.0 / 3600.0)) < 1e-12);
        QCOMPARE(meta.getGPSLongitudeString(), QStringLiteral("0,7.65000000W"));
    }

    void altitude_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("expected");

        // Reference 1 means below sea level, so 1234/10 reads as -123.4. The XMP rows below append
        // this list as the rival source; its negative sign shows which source was used.
        const QStringList exifBelow{QStringLiteral("Exif.GPSInfo.GPSAltitudeRef=1"),
                                    QStringLiteral("Exif.GPSInfo.GPSAltitude=1234/10")};
        QTest::newRow("exif below sea level") << exifBelow << true << -123.4;
        QTest::newRow("exif above sea level") << QStringList{QStringLiteral("Exif.GPSInfo.GPSAltitudeRef=0"),
                                                             QStringLiteral("Exif.GPSInfo.GPSAltitude=1234/10")}
                                              << true << 123.4;
        // The reference is required for altitude as well: a missing one is not taken to mean above
        // sea level.
        QTest::newRow("exif without reference")
            << QStringList{QStringLiteral("Exif.GPSInfo.GPSAltitude=1234/10")} << false << 0.0;
        QTest::newRow("exif zero denominator") << QStringList{QStringLiteral("Exif.GPSInfo.GPSAltitudeRef=0"),
                                                              QStringLiteral("Exif.GPSInfo.GPSAltitude=5/0")}
                                               << false << 0.0;
        QTest::newRow("xmp below sea level")
            << QStringList{QStringLiteral("Xmp.exif.GPSAltitudeRef=1"), QStringLiteral("Xmp.exif.GPSAltitude=1234/10")}
            << true << -123.4;
        // The parentheses matter: they append exifBelow to the list first. Without them the list
        // would be streamed into the test row as a second column, where a bool is expected.
        QTest::newRow("xmp above sea level wins over exif")
            << (QStringList{QStringLiteral("Xmp.exif.GPSAltitudeRef=0"), QStringLiteral("Xmp.exif.GPSAltitude=1234/10")}
                << exifBelow)
            << true << 123.4;
        // Once XMP has both the reference and the altitude, it decides alone. A value that is not
        // a fraction then makes the read fail, even though Exif holds a valid -123.4. This differs
        // from latitude, where unparsable XMP text falls through to Exif.
        QTest::newRow("xmp altitude without slash, exif not tried")
            << (QStringList{QStringLiteral("Xmp.exif.GPSAltitudeRef=0"), QStringLiteral("Xmp.exif.GPSAltitude=123.4")}
                << exifBelow)
            << false << 0.0;
        // Half a pair does not count as XMP altitude. In this row and the next one the incomplete
        // XMP is ignored and Exif gives -123.4.
        QTest::newRow("xmp reference without altitude falls to exif")
            << (QStringList{QStringLiteral("Xmp.exif.GPSAltitudeRef=0")} << exifBelow) << true << -123.4;
        QTest::newRow("xmp altitude without reference falls to exif")
            << (QStringList{QStringLiteral("Xmp.exif.GPSAltitude=1/1")} << exifBelow) << true << -123.4;
        QTest::newRow("nothing") << QStringList() << false << 0.0;
    }

    void altitude()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, found);
        QFETCH(double, expected);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        // Starts at a value no row expects, so a successful read has to have written the output.
        double altitude = 99.0;
        QCOMPARE(meta.getGPSAltitude(&altitude), found);
        if (found)
            QVERIFY(std::fabs(altitude - expected) < 1e-12);
    }

    void positionWithoutAltitude()
    {
        Pictavo meta;
        QVERIFY(fill(
            meta, {QStringLiteral("Xmp.exif.GPSLatitude=51,30.5N"), QStringLiteral("Xmp.exif.GPSLongitude=0,7.5W")}));
        double altitude = 99.0;
        double latitude = 0.0;
        double longitude = 0.0;
        QVERIFY(meta.getGPSInfo(altitude, latitude, longitude));
        // A missing altitude does not fail the combined read; it comes back as 0, overwriting the
        // 99 set above. The comparison is effectively exact, since the fuzzy compare of doubles in
        // Qt is relative and lets nothing but zero match zero.
        QCOMPARE(altitude, 0.0);
        // 7.5 minutes west is -7.5/60 = -0.125.
        QCOMPARE(longitude, -0.125);

        // Latitude and longitude are needed together. With the latitude gone the call fails, and
        // the longitude variable keeps its 42 although the longitude tag is still readable, so
        // callers never see half a position.
        QVERIFY(meta.removeXmpTag("Xmp.exif.GPSLatitude"));
        longitude = 42.0;
        QVERIFY(!meta.getGPSInfo(altitude, latitude, longitude));
        QCOMPARE(longitude, 42.0);
    }

    void nullOutputIsRefused()
    {
        Pictavo meta;
        // All three values are present and readable, so the refusals below can come from nothing
        // but the null pointer.
        QVERIFY(fill(meta, fullPosition));
        QVERIFY(!meta.getGPSAltitude(nullptr));
        QVERIFY(!meta.getGPSLatitudeNumber(nullptr));
        QVERIFY(!meta.getGPSLongitudeNumber(nullptr));
    }

    void setWritesTheListedForms()
    {
        Pictavo meta;
        // The altitude comes first, then latitude and longitude. The signs are mixed so that both
        // the negative and the positive reference forms get checked.
        QVERIFY(meta.setGPSInfo(-12.5, -33.8688, 151.2093));

        // Just the letter is compared, because the raw data of an Exif text value may carry a
        // terminating zero byte.
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSLatitudeRef").left(1), QByteArray("S"));
        // Whole degrees, then minutes in millionths, then zero seconds: 0.8688 * 60 = 52.128,
        // stored as 52128000/1000000. For the longitude, 0.2093 * 60 = 12.558 in the same way.
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSLatitude", 3), QStringLiteral("33/1 52128000/1000000 0/1"));
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSLongitudeRef").left(1), QByteArray("E"));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSLongitude", 3), QStringLiteral("151/1 12558000/1000000 0/1"));
        // The fraction holds the magnitude, 15625/1250 = 12.5, and the sign goes into the
        // reference byte, where 1 means below sea level.
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSAltitude", 1), QStringLiteral("15625/1250"));
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSAltitudeRef"), QByteArray(1, '\1'));
        // The explicit length is needed because the literal contains zero bytes; without it
        // QByteArray would stop after the first byte.
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSVersionID"), QByteArray("\2\0\0\0", 4));
        QCOMPARE(meta.getExifTagString("Exif.GPSInfo.GPSMapDatum"), QStringLiteral("WGS-84"));

        // XMP holds degrees and decimal minutes with eight decimals and the hemisphere letter
        // attached, so the text can be read without its reference tag.
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSLatitude"), QStringLiteral("33,52.12800000S"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSLongitude"), QStringLiteral("151,12.55800000E"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSAltitude"), QStringLiteral("15625/1250"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSLatitudeRef"), QStringLiteral("S"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSLongitudeRef"), QStringLiteral("E"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSMapDatum"), QStringLiteral("WGS-84"));
        // The altitude reference and the version are checked in the serialised packet, where the
        // version appears as dotted text rather than as the four bytes used in Exif.
        const QByteArray packet = meta.getXmp();
        QVERIFY(packet.contains("exif:GPSAltitudeRef=\"1\""));
        QVERIFY(packet.contains("exif:GPSVersionID=\"2.0.0.0\""));

        double altitude = 0.0;
        double latitude = 0.0;
        double longitude = 0.0;
        QVERIFY(meta.getGPSInfo(altitude, latitude, longitude));
        QCOMPARE(altitude, -12.5);
        // Reading back goes through the XMP text. Rounding at eight decimals of a minute shifts a
        // coordinate by less than 1e-8/60, about 1.7e-10 degrees, well inside the tolerance.
        QVERIFY(std::fabs(latitude + 33.8688) < 1e-9);
        QVERIFY(std::fabs(longitude - 151.2093) < 1e-9);
    }

    void exifMinutesAreTruncated()
    {
        Pictavo meta;
        QVERIFY(meta.setGPSInfo(nullptr, 12.345678912, 0.0));
        // 0.345678912 * 60 = 20.74073472 minutes, or 20740734.72 millionths. Truncation stores
        // 20740734, where rounding would store 20740735. The null altitude in the call means that
        // none is given.
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSLatitude", 3), QStringLiteral("12/1 20740734/1000000 0/1"));
        // Zero is not negative, so a longitude of 0 gets E.
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSLongitudeRef").left(1), QByteArray("E"));
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSLatitudeRef").left(1), QByteArray("N"));
    }

    void setReplacesEveryGpsTag()
    {
        Pictavo meta;
        QVERIFY(fill(meta, fullPosition));
        // Adds the version tag to the existing position first, so the count below shows that the
        // setter does not leave a second one.
        QVERIFY(meta.initializeGPSInfo());
        // With a null altitude the setter does not keep the old one: the 7/1 of the fixture has to
        // disappear from both Exif and XMP, together with the speed and the destination bearing.
        QVERIFY(meta.setGPSInfo(nullptr, 1.5, 2.5));

        QVERIFY(meta.getExifTagData("Exif.GPSInfo.GPSAltitudeRef").isEmpty());
        QVERIFY(meta.getExifTagData("Exif.GPSInfo.GPSAltitude").isEmpty());
        QVERIFY(meta.getExifTagData("Exif.GPSInfo.GPSSpeed").isEmpty());
        QVERIFY(meta.getXmpTagString("Xmp.exif.GPSAltitude").isNull());
        QVERIFY(meta.getXmpTagString("Xmp.exif.GPSDestBearing").isNull());
        QCOMPARE(countOf(meta, "Exif.GPSInfo.GPSVersionID"), 1);
        double altitude = 99.0;
        QVERIFY(!meta.getGPSAltitude(&altitude));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSLatitude"), QStringLiteral("1,30.00000000N"));
    }

    // The failing rows break one coordinate at a time, so accepting the good one alone would be
    // noticed.
    void textForm_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("written");
        QTest::newRow("both parse") << QStringLiteral("51,30.5N") << QStringLiteral("0,7,30W") << true;
        QTest::newRow("longitude nonsense") << QStringLiteral("51,30.5N") << QStringLiteral("nonsense") << false;
        QTest::newRow("latitude empty") << QString() << QStringLiteral("0,7,30W") << false;
    }

    void textForm()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(bool, written);
        HookedPictavo meta;
        QCOMPARE(meta.setGPSInfo(10.0, latitude, longitude), written);
        // The altitude of 10 is valid in all rows, and in the second row so is the latitude.
        // Neither may be stored when the other text fails to parse.
        QCOMPARE(meta.isEmpty(), !written);
        if (!written)
        {
            // Both texts are parsed before the hook is asked, so a parse failure leaves no
            // recorded call.
            QCOMPARE(meta.calls.size(), 0);
            return;
        }
        double altitude = 0.0;
        double lat = 0.0;
        double lon = 0.0;
        QVERIFY(meta.getGPSInfo(altitude, lat, lon));
        QCOMPARE(altitude, 10.0);
        QVERIFY(std::fabs(lat - (51.0 + 30.5 / 60.0)) < 1e-12);
        // 0,7,30W is 7/60 + 30/3600 = 0.125 degrees west, hence the sum with 0.125 is near zero.
        QVERIFY(std::fabs(lon + 0.125) < 1e-12);
    }

    // Rows give the bad input or the refusing hook, and how often the hook may be asked. The
    // update test uses the same rows.
    void refusedSetWritesNothing_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("altitude");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<int>("hookCalls");
        QTest::newRow("hook refuses") << 1.0 << 1.0 << false << 1;
        // Refused before the hook is asked.
        QTest::newRow("latitude not a number") << std::nan("") << 1.0 << true << 0;
        QTest::newRow("altitude infinite") << 1.0 << HUGE_VAL << true << 0;
    }

    void refusedSetWritesNothing()
    {
        QFETCH(double, latitude);
        QFETCH(double, altitude);
        QFETCH(bool, allow);
        QFETCH(int, hookCalls);
        HookedPictavo meta;
        QVERIFY(fill(meta, fullPosition));
        // Both encodings are taken before the attempt and compared afterwards, which catches a
        // partial write to any tag in either format, not just to the coordinates.
        const QByteArray exifBefore = meta.getExifEncoded();
        const QByteArray xmpBefore = meta.getXmp();
        // The refusal is switched on after the fixture is in place, and the recorded calls are
        // cleared so that the count covers the setter alone.
        meta.allow = allow;
        meta.calls.clear();
        QVERIFY(!meta.setGPSInfo(altitude, latitude, 2.0));
        // For the refusing row this is exactly 1: the hook is asked once for the whole position,
        // not once per tag.
        QCOMPARE(meta.calls.size(), hookCalls);
        QCOMPARE(meta.getExifEncoded(), exifBefore);
        QCOMPARE(meta.getXmp(), xmpBefore);
    }

    void hugeMagnitudesStayRepresentable()
    {
        // Whole degrees beyond what an Exif rational holds are held at its
        // largest value rather than cast out of range.
        Pictavo meta;
        // Finite values outside the geographic range are accepted, unlike NaN and infinity. The
        // minutes become zero when the degrees are capped, and the sign of -5e9 survives as the
        // reference W.
        QVERIFY(meta.setGPSInfo(nullptr, 1e300, -5e9));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSLatitude", 3), QStringLiteral("2147483647/1 0/1000000 0/1"));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSLongitude", 3), QStringLiteral("2147483647/1 0/1000000 0/1"));
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSLongitudeRef").left(1), QByteArray("W"));
    }

    void removeTakesEveryGpsTag()
    {
        Pictavo meta;
        // Removing from empty metadata counts as success. The last line of this test repeats that
        // after the tags are gone.
        QVERIFY(meta.removeGPSInfo());
        const char* const xmpKeys[] = {"Xmp.exif.GPSLatitudeRef",     "Xmp.exif.GPSLongitudeRef",
                                       "Xmp.exif.GPSVersionID",       "Xmp.exif.GPSLatitude",
                                       "Xmp.exif.GPSLongitude",       "Xmp.exif.GPSAltitudeRef",
                                       "Xmp.exif.GPSAltitude",        "Xmp.exif.GPSTimeStamp",
                                       "Xmp.exif.GPSSatellites",      "Xmp.exif.GPSStatus",
                                       "Xmp.exif.GPSMeasureMode",     "Xmp.exif.GPSDOP",
                                       "Xmp.exif.GPSSpeedRef",        "Xmp.exif.GPSSpeed",
                                       "Xmp.exif.GPSTrackRef",        "Xmp.exif.GPSTrack",
                                       "Xmp.exif.GPSImgDirectionRef", "Xmp.exif.GPSImgDirection",
                                       "Xmp.exif.GPSMapDatum",        "Xmp.exif.GPSDestLatitude",
                                       "Xmp.exif.GPSDestLongitude",   "Xmp.exif.GPSDestBearingRef",
                                       "Xmp.exif.GPSDestBearing",     "Xmp.exif.GPSDestDistanceRef",
                                       "Xmp.exif.GPSDestDistance",    "Xmp.exif.GPSProcessingMethod",
                                       "Xmp.exif.GPSAreaInformation", "Xmp.exif.GPSDifferential"};
        // Plants a placeholder under all the listed keys before fill() sets realistic values for
        // some of them, so the removal is checked on tags the setters never write.
        for (const char* key : xmpKeys)
            QVERIFY(meta.setXmpTagString(key, QStringLiteral("1")));
        QVERIFY(fill(meta, fullPosition));
        // Called twice on top of the fixture, so that removal also faces repeated initialisation.
        QVERIFY(meta.initializeGPSInfo());
        QVERIFY(meta.initializeGPSInfo());
        // Neighbours that must survive. DateTimeOriginal shares the Xmp.exif prefix with the GPS
        // keys, so removing by that prefix alone would take it as well.
        QVERIFY(meta.setExifTagString("Exif.Image.Make", QStringLiteral("Maker")));
        QVERIFY(meta.setXmpTagString("Xmp.exif.DateTimeOriginal", QStringLiteral("2021-03-04T05:06:07")));

        QVERIFY(meta.removeGPSInfo());
        // The key is passed as the failure message, because a bare failure inside the loop would
        // not tell which tag was left.
        for (const char* key : xmpKeys)
            QVERIFY2(meta.getXmpTagString(key).isNull(), key);
        for (const char* key : {"Exif.GPSInfo.GPSVersionID", "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSSpeed",
                                "Exif.GPSInfo.GPSTimeStamp", "Exif.GPSInfo.GPSMapDatum"})
            QCOMPARE(countOf(meta, key), 0);
        QCOMPARE(meta.getExifTagString("Exif.Image.Make"), QStringLiteral("Maker"));
        QVERIFY(!meta.getXmpTagString("Xmp.exif.DateTimeOriginal").isNull());
        QVERIFY(meta.removeGPSInfo());
    }

    void initializeTwiceSavesAValidFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("init.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        Pictavo meta(path);
        QVERIFY(meta.initializeGPSInfo());
        // The second call must replace the tags of the first. Appending would leave the version
        // and the datum twice, which the counts below would show as 2.
        QVERIFY(meta.initializeGPSInfo());
        QCOMPARE(countOf(meta, "Exif.GPSInfo.GPSVersionID"), 1);
        QCOMPARE(countOf(meta, "Exif.GPSInfo.GPSMapDatum"), 1);
        QVERIFY(meta.applyChanges());

        // Starts at a failing value, so the check for 0 passes only if runProgram has really
        // stored an exit code.
        int rc = -1;
        // The -a option lets ExifTool list repeated warnings instead of just one, so a GPS warning
        // cannot hide behind an earlier one.
        const QString validation =
            QString::fromUtf8(runProgram(QStringLiteral("exiftool"),
                                         {QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"),
                                          QStringLiteral("-s3"), path},
                                         &rc));
        QCOMPARE(rc, 0);
        // The generated fixture lacks some IFD0 tags; nothing may concern GPS.
        QVERIFY2(!validation.contains(QLatin1String("GPS")), qPrintable(validation));
        QCOMPARE(QString::fromUtf8(runProgram(QStringLiteral("exiftool"),
                                              {QStringLiteral("-s3"), QStringLiteral("-GPSVersionID"), path})
                                       .trimmed()),
                 QStringLiteral("2.0.0.0"));
        QVERIFY(readWithEngine(path));
        // A fresh object reads the saved file, so these checks cover what was written to disk and
        // not what the first object still holds in memory.
        Pictavo reloaded(path);
        QCOMPARE(reloaded.getExifTagData("Exif.GPSInfo.GPSVersionID"), QByteArray("\2\0\0\0", 4));
        QCOMPARE(countOf(reloaded, "Exif.GPSInfo.GPSVersionID"), 1);
        QCOMPARE(reloaded.getXmpTagString("Xmp.exif.GPSMapDatum"), QStringLiteral("WGS-84"));
    }

    // The two rows take opposite signs in all three values, so both letters of each reference and
    // both altitude references get written and read.
    void positionReadsBackInExifTool_data()
    {
        QTest::addColumn<double>("altitude");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("south east below sea level") << -12.5 << -33.8688 << 151.2093;
        QTest::newRow("north west") << 1234.5678 << 51.500729 << -0.124625;
    }

    void positionReadsBackInExifTool()
    {
        QFETCH(double, altitude);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gps.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        Pictavo meta(path);
        QVERIFY(meta.setGPSInfo(altitude, latitude, longitude));
        QVERIFY(meta.applyChanges());

        // The groups are queried separately, because a combined query could hide a wrong value in
        // one format behind a right one in the other.
        for (const QString& group : {QStringLiteral("EXIF"), QStringLiteral("XMP")})
        {
            const QStringList values =
                QString::fromUtf8(
                    runProgram(QStringLiteral("exiftool"), {QStringLiteral("-n"), QStringLiteral("-s3"),
                                                            QStringLiteral("-%1:GPSLatitude").arg(group),
                                                            QStringLiteral("-%1:GPSLongitude").arg(group),
                                                            QStringLiteral("-%1:GPSAltitude").arg(group), path}))
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // ExifTool prints the values in the order requested. The count is checked first, since
            // a missing tag prints no line and would shift the positions used below.
            QCOMPARE(values.size(), 3);
            // The Exif values are magnitudes, the hemisphere is in the reference.
            const bool exif = group == QLatin1String("EXIF");
            const auto expected = [exif](double value) { return exif ? std::fabs(value) : value; };
            QVERIFY2(std::fabs(values.at(0).toDouble() - expected(latitude)) < 1e-6, qPrintable(group));
            QVERIFY2(std::fabs(values.at(1).toDouble() - expected(longitude)) < 1e-6, qPrintable(group));
            // The altitude is a magnitude in both groups, so unlike the coordinates it is compared
            // without its sign for XMP too.
            QVERIFY2(std::fabs(values.at(2).toDouble() - std::fabs(altitude)) < 1e-3, qPrintable(group));
        }
        // The composite tags join value and reference, so here the signs written by the setter are
        // checked as another program understands them.
        const QStringList composite =
            QString::fromUtf8(
                runProgram(QStringLiteral("exiftool"),
                           {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-Composite:GPSLatitude"),
                            QStringLiteral("-Composite:GPSLongitude"), QStringLiteral("-Composite:GPSAltitude"), path}))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(composite.size(), 3);
        QVERIFY(std::fabs(composite.at(0).toDouble() - latitude) < 1e-6);
        QVERIFY(std::fabs(composite.at(1).toDouble() - longitude) < 1e-6);
        QVERIFY(std::fabs(composite.at(2).toDouble() - altitude) < 1e-3);

        // A second reader, printing Exif keys with their values; the pattern allows any amount of
        // padding between the two.
        const QString engineTool =
            QString::fromUtf8(runProgram(QStringLiteral("exiv2"), {QStringLiteral("-PEkv"), path}));
        QVERIFY(engineTool.contains(
            QRegularExpression(QStringLiteral("Exif.GPSInfo.GPSLatitudeRef\\s+%1").arg(latitude < 0 ? 'S' : 'N'))));
    }

    void positionWrittenByExifToolReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        // Exif and XMP get different altitudes, 35.25 and 12.5, both below sea level, while the
        // coordinates go into Exif alone. The # suffix makes ExifTool take the reference as the
        // raw number 1 rather than as descriptive text.
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-EXIF:GPSLatitude=48.858222"), QStringLiteral("-EXIF:GPSLatitudeRef=N"),
                    QStringLiteral("-EXIF:GPSLongitude=2.2945"), QStringLiteral("-EXIF:GPSLongitudeRef=W"),
                    QStringLiteral("-EXIF:GPSAltitude=35.25"), QStringLiteral("-EXIF:GPSAltitudeRef#=1"),
                    QStringLiteral("-XMP-exif:GPSAltitude=12.5"), QStringLiteral("-XMP-exif:GPSAltitudeRef#=1"), path});
        Pictavo meta(path);
        double altitude = 0.0;
        double latitude = 0.0;
        double longitude = 0.0;
        QVERIFY(meta.getGPSInfo(altitude, latitude, longitude));
        QVERIFY(std::fabs(latitude - 48.858222) < 1e-6);
        QVERIFY(std::fabs(longitude + 2.2945) < 1e-6);
        // The source is chosen per value: the coordinates came from Exif, yet the altitude comes
        // from XMP as -12.5.
        QVERIFY(std::fabs(altitude + 12.5) < 1e-9);
        // Without its reference the XMP altitude no longer counts, although its value is still
        // there, and the Exif altitude of -35.25 takes over.
        QVERIFY(meta.removeXmpTag("Xmp.exif.GPSAltitudeRef"));
        QVERIFY(meta.getGPSAltitude(&altitude));
        QVERIFY(std::fabs(altitude + 35.25) < 1e-9);
    }

    void updateKeepsTheOtherGpsTags()
    {
        HookedPictavo meta;
        QVERIFY(fill(meta, fullPosition));
        // Adds tags that an update has to leave alone, and a datum other than the one the setter
        // writes, which it has to replace along with the coordinates it described.
        QVERIFY(fill(meta, {QStringLiteral("Exif.GPSInfo.GPSDateStamp=2024:05:17"),
                            QStringLiteral("Exif.GPSInfo.GPSImgDirectionRef=T"),
                            QStringLiteral("Exif.GPSInfo.GPSImgDirection=1234/10"),
                            QStringLiteral("Exif.GPSInfo.GPSMapDatum=TOKYO")}));
        meta.calls.clear();
        QVERIFY(meta.updateGPSInfo(nullptr, -33.8688, 151.2093, false));
        // One call for the whole update, carrying the false passed as the last argument.
        QCOMPARE(meta.calls, QList<bool>{false});

        // The position in the forms the full setter writes.
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSLatitudeRef").left(1), QByteArray("S"));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSLatitude", 3), QStringLiteral("33/1 52128000/1000000 0/1"));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSLongitude", 3), QStringLiteral("151/1 12558000/1000000 0/1"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSLatitude"), QStringLiteral("33,52.12800000S"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSLongitude"), QStringLiteral("151,12.55800000E"));
        // The old latitude is overwritten in place of being joined by a second entry.
        QCOMPARE(countOf(meta, "Exif.GPSInfo.GPSLatitude"), 1);
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSVersionID"), QByteArray("\2\0\0\0", 4));
        QCOMPARE(meta.getExifTagString("Exif.GPSInfo.GPSMapDatum"), QStringLiteral("WGS-84"));

        // The rest stays: the altitude (none given), times, direction, speed.
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSAltitude", 1), QStringLiteral("7/1"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSAltitude"), QStringLiteral("7/1"));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSTimeStamp", 3), QStringLiteral("1/1 2/1 3/1"));
        QCOMPARE(meta.getExifTagString("Exif.GPSInfo.GPSDateStamp"), QStringLiteral("2024:05:17"));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSImgDirection", 1), QStringLiteral("1234/10"));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSSpeed", 1), QStringLiteral("3/1"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.GPSDestBearing"), QStringLiteral("90/1"));

        // Now with an altitude: the earlier 7/1 is replaced by 12.5 with reference 1, while the
        // time stamp still stays as it was.
        QVERIFY(meta.updateGPSInfo(-12.5, 1.0, 2.0));
        double altitude = 0.0;
        QVERIFY(meta.getGPSAltitude(&altitude));
        QCOMPARE(altitude, -12.5);
        QCOMPARE(meta.getExifTagData("Exif.GPSInfo.GPSAltitudeRef"), QByteArray(1, '\1'));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSAltitude", 1), QStringLiteral("15625/1250"));
        QCOMPARE(rationals(meta, "Exif.GPSInfo.GPSTimeStamp", 3), QStringLiteral("1/1 2/1 3/1"));
    }

    // An update has to refuse the same inputs, with the same number of hook calls, as the full
    // setter.
    void refusedUpdateWritesNothing_data() { refusedSetWritesNothing_data(); }

    void refusedUpdateWritesNothing()
    {
        QFETCH(double, latitude);
        QFETCH(double, altitude);
        QFETCH(bool, allow);
        QFETCH(int, hookCalls);
        HookedPictavo meta;
        QVERIFY(fill(meta, fullPosition));
        // The fixture already holds a position, so unchanged encodings show that the old one is
        // neither altered nor partly removed by the refused update.
        const QByteArray exifBefore = meta.getExifEncoded();
        const QByteArray xmpBefore = meta.getXmp();
        meta.allow = allow;
        meta.calls.clear();
        QVERIFY(!meta.updateGPSInfo(altitude, latitude, 2.0));
        QCOMPARE(meta.calls.size(), hookCalls);
        QCOMPARE(meta.getExifEncoded(), exifBefore);
        QCOMPARE(meta.getXmp(), xmpBefore);
    }

    void updatedFileReadsBackInExifTool()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("update.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        int rc = -1;
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-GPSLatitude=10"),
                    QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=20"),
                    QStringLiteral("-GPSLongitudeRef=E"), QStringLiteral("-GPSTimeStamp=12:34:56"),
                    QStringLiteral("-GPSDateStamp=2024:05:17"), QStringLiteral("-GPSImgDirection=123.5"),
                    QStringLiteral("-GPSImgDirectionRef=M"), path},
                   &rc);
        QCOMPARE(rc, 0);
        Pictavo meta(path);
        // The file starts at 10 N, 20 E. Moving to a western longitude requires the reference to
        // change too; a leftover E would make the composite longitude +2.2945.
        QVERIFY(meta.updateGPSInfo(35.25, 48.858222, -2.2945));
        QVERIFY(meta.applyChanges());

        const QStringList values =
            QString::fromUtf8(
                runProgram(QStringLiteral("exiftool"),
                           {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-Composite:GPSLatitude"),
                            QStringLiteral("-Composite:GPSLongitude"), QStringLiteral("-Composite:GPSAltitude"),
                            QStringLiteral("-EXIF:GPSTimeStamp"), QStringLiteral("-EXIF:GPSDateStamp"),
                            QStringLiteral("-EXIF:GPSImgDirection"), QStringLiteral("-EXIF:GPSImgDirectionRef"), path}))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Three composite values followed by four tags the update must not touch. The count guards
        // the positions used below, since a lost tag prints no line.
        QCOMPARE(values.size(), 7);
        QVERIFY(std::fabs(values.at(0).toDouble() - 48.858222) < 1e-6);
        QVERIFY(std::fabs(values.at(1).toDouble() + 2.2945) < 1e-6);
        QVERIFY(std::fabs(values.at(2).toDouble() - 35.25) < 1e-6);
        QCOMPARE(values.mid(3), (QStringList{QStringLiteral("12:34:56"), QStringLiteral("2024:05:17"),
                                             QStringLiteral("123.5"), QStringLiteral("M")}));
        const QString engineTool =
            QString::fromUtf8(runProgram(QStringLiteral("exiv2"), {QStringLiteral("-PEkv"), path}));
        // The line end in the pattern requires W to be the complete value in the listing.
        QVERIFY2(engineTool.contains(QRegularExpression(QStringLiteral("Exif.GPSInfo.GPSLongitudeRef\\s+W\\n"))),
                 qPrintable(engineTool));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code has to be included after it.
PICTAVO_TEST_MAIN(GpsTest)
#include "tst_gps.moc"

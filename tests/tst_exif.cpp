// SPDX-License-Identifier: GPL-2.0-or-later
// Exif block and tag access: encoding and decoding the block, the tag setters
// and getters, their failure reports and the program-id hook.

#include "exiffixtures.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using PictavoIface::PictavoData;
using namespace TestSupport;
using namespace ExifFixtures;

namespace
{

// Key -> (type, raw text) of every datum, in order.
QStringList describe(const Exiv2::ExifData& exif)
{
    // Uses toString() and not print(), so the raw value is compared and not its interpretation. An
    // Orientation of 6 stored as SHORT becomes "Exif.Image.Orientation 3 6". Comparing two such
    // lists also compares order, types and repeated tags.
    QStringList result;
    for (const Exiv2::Exifdatum& datum : exif)
        result << QString::fromStdString(datum.key() + " " + std::to_string(datum.typeId()) + " " + datum.toString());
    return result;
}

// A big-endian TIFF block with three IFD0 entries: two ImageDescription
// entries ("ab", then "cd") and a maker note with no bytes at all.
QByteArray tiffWithRepeatedTag()
{
    static const unsigned char bytes[] = {'M',  'M',  0,   42, 0, 0,    0,    8, 0, 3, 0x01, 0x0E, 0, 2,   0,   0, 0,
                                          3,    'a',  'b', 0,  0, 0x01, 0x0E, 0, 2, 0, 0,    0,    3, 'c', 'd', 0, 0,
                                          0x92, 0x7C, 0,   7,  0, 0,    0,    0, 0, 0, 0,    0,    0, 0,   0,   0};
    // The size is passed explicitly because the block contains zero bytes, at which a length found
    // by string rules would stop. The QByteArray holds its own copy.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A few tags of typical types, loaded into @p container through a block.
void fillTypical(const Pictavo& container)
{
    // The tags are built with engine types and loaded as a block, so the starting types do not
    // depend on the tag setters under test. setExif() also leaves the hook's call list alone,
    // which the hook tests count on.
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Maker");
    exif["Exif.Image.Orientation"] = uint16_t(6);
    // Three SHORT components in one tag, so index 2 reads 16 and index 3 is the first one past the
    // end.
    Exiv2::UShortValue bits;
    bits.read("8 8 16");
    exif["Exif.Image.BitsPerSample"] = bits;
    Exiv2::URationalValue latitude;
    // The third component is 1534/100, left unreduced so that the rational getter can be seen to
    // return both parts as stored.
    latitude.read("51/1 30/1 1534/100");
    exif["Exif.GPSInfo.GPSLatitude"] = latitude;
    // As an integer 5/2 reads as 2, with the fraction dropped; integerGetterComponents() relies on
    // this value.
    exif["Exif.Image.XResolution"] = Exiv2::URational(5, 2);
    // Although -6/2 is exactly -3, the integer getter is expected to give 0 for this negative
    // rational.
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-6, 2);
    // A failure here returns from the helper only; the calling test then goes on with a container
    // that lacks these tags.
    QVERIFY(container.setExif(encodeRaw(exif)));
}

} // namespace

// The slots share no members: each builds its own container, so they can run alone or in any
// order. Qt Test pairs a slot with the _data slot of the same name and runs it once per row. Where
// a row holds an operation number, the switch in the paired slot turns it into a call.
// HookedPictavo records the flag passed to its hook and can refuse, while decodeRaw() and
// encodeRaw() let the tests look at stored types apart from the getters.
class ExifTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blockEncoding();
    void blockFromFileRoundTrip();
    void setExifRefusesAndReports();
    void setExifReportsFileOfFailure();
    void removeFirstOnly();
    void removeFailures();
    void stringSetterUtf8();
    void stringSetterKeepsType();
    void stringGetter();
    void integerSetterAndGetter_data();
    void integerSetterAndGetter();
    void integerGetterComponents_data();
    void integerGetterComponents();
    void rationalSetterAndGetter();
    void rationalGetterComponents();
    void dataSetterAndGetter();
    void badKeysReportWithKey_data();
    void badKeysReportWithKey();
    void hookRefusalChangesNothing_data();
    void hookRefusalChangesNothing();
    void sharedSnapshotIsNotChanged();
    void utf8ReadsBackInOutsideReaders();
};

void ExifTest::blockEncoding()
{
    LogCapture log;
    Pictavo empty;
    QVERIFY(!empty.hasExif());
    // With no tags the result is empty even when the header is requested, so a bare "Exif" header
    // is never returned here.
    QVERIFY(empty.getExifEncoded(true).isEmpty());
    QVERIFY(empty.getExifEncoded(false).isEmpty());

    Pictavo container;
    QVERIFY(container.setExifTagString("Exif.Image.Artist", QStringLiteral("Someone")));
    QVERIFY(container.hasExif());
    const QByteArray plain = container.getExifEncoded(false);
    const QByteArray headed = container.getExifEncoded(true);
    // A block built from scratch is big-endian; dataSetterAndGetter() depends on the same byte
    // order.
    QVERIFY(plain.startsWith(QByteArray("MM", 2)));
    // The header is six bytes with two NULs at its end, hence the explicit length. The option adds
    // this prefix and leaves the rest of the block identical.
    QCOMPARE(headed, QByteArray("Exif\0\0", 6) + plain);

    // Encoding reads the data without changing it.
    QCOMPARE(container.getExifEncoded(false), plain);
    QCOMPARE(container.getExifTagString("Exif.Image.Artist"), QStringLiteral("Someone"));

    QVERIFY(container.clearExif());
    // An emptied container must behave like one that never held Exif data, with no block and no
    // header.
    QVERIFY(!container.hasExif());
    QVERIFY(container.getExifEncoded(true).isEmpty());
    QVERIFY(log.criticals().isEmpty());
}

void ExifTest::blockFromFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tags.jpg"));
    QVERIFY(writeImageFile(path, "JPEG"));
    QVERIFY(editWithEngine(path, [](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        exif["Exif.Image.Make"] = std::string("Maker");
        exif["Exif.Image.Model"] = std::string("Model 1");
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    }));

    // The block goes from the file through one container into another, so loading, encoding and
    // decoding are all covered.
    Pictavo loaded(path);
    const QByteArray block = loaded.getExifEncoded(false);
    Pictavo copy;
    QVERIFY(copy.setExif(block));
    // Compares decoded tags instead of bytes: key, type, raw value and order must match, while the
    // layout of the encoded block may differ.
    QCOMPARE(describe(decodeRaw(copy.getExifEncoded(false))), describe(decodeRaw(block)));
    // The string getter interprets the value, which is why the stored 1/250 comes back with its
    // unit.
    QCOMPARE(copy.getExifTagString("Exif.Photo.ExposureTime"), QStringLiteral("1/250 s"));
    QCOMPARE(copy.getExifTagString("Exif.Image.Model"), QStringLiteral("Model 1"));
    // The block is what the engine itself reads from the file.
    const auto raw = readWithEngine(path);
    // Checked before it is dereferenced in the loop below.
    QVERIFY(raw);
    // The engine's operator[] creates a missing entry instead of failing, so the loop uses keys
    // that were written above.
    for (const char* key : {"Exif.Image.Make", "Exif.Photo.ISOSpeedRatings", "Exif.GPSInfo.GPSLatitudeRef"})
        QCOMPARE(copy.getExifTagString(key), QString::fromStdString(raw->exifData()[key].print()));
}

void ExifTest::setExifRefusesAndReports()
{
    LogCapture log;
    HookedPictavo container;
    QVERIFY(container.setExifTagString("Exif.Image.Artist", QStringLiteral("Kept")));
    // The setter above has already called the hook; clearing the list lets the later checks see
    // just what setExif() does.
    container.calls.clear();

    // An empty block is refused quietly: no report, no hook call, and the existing tags stay.
    QVERIFY(!container.setExif(QByteArray()));
    QVERIFY(log.lines().isEmpty());
    QVERIFY(container.calls.isEmpty());
    QCOMPARE(container.getExifTagString("Exif.Image.Artist"), QStringLiteral("Kept"));

    // Unlike an empty block, bytes that are not TIFF make the engine throw, and that is reported.
    QVERIFY(!container.setExif(QByteArray("not a TIFF block at all")));
    QCOMPARE(log.criticals(), QStringList{engineReport(QStringLiteral("Cannot set Exif data using Exiv2 "),
                                                       Exiv2::ErrorCode::kerNotAnImage)});
    QVERIFY(container.calls.isEmpty());
}

void ExifTest::setExifReportsFileOfFailure()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.jpg"));
    QVERIFY(writeImageFile(path, "JPEG"));
    Pictavo container(path);

    // Capturing starts after loading, so the list holds nothing but what setExif() reports.
    LogCapture log;
    QVERIFY(!container.setExif(QByteArray("garbage!")));
    // A container with a path reports two lines, first the file and then the error; one without a
    // path gives the error alone. The parentheses around the list keep the macro from splitting it
    // at its commas.
    QCOMPARE(log.criticals(), (QStringList{QStringLiteral("From file  ") + path,
                                           engineReport(QStringLiteral("Cannot set Exif data using Exiv2 "),
                                                        Exiv2::ErrorCode::kerNotAnImage)}));
}

void ExifTest::removeFirstOnly()
{
    LogCapture log;
    HookedPictavo container;
    // The tag has to occur twice, and assigning through a key would change the existing entry, so
    // the fixture comes as a ready block.
    QVERIFY(container.setExif(tiffWithRepeatedTag()));
    QCOMPARE(container.getExifTagString("Exif.Image.ImageDescription"), QStringLiteral("ab"));

    // Removes one occurrence, the first: "ab" goes and "cd" becomes the value that is read.
    QVERIFY(container.removeExifTag("Exif.Image.ImageDescription", false));
    // A count of one also shows that loading the block did not call the hook.
    QCOMPARE(container.calls.size(), 1);
    QCOMPARE(container.calls.last(), false);
    QCOMPARE(container.getExifTagString("Exif.Image.ImageDescription"), QStringLiteral("cd"));
    // Without the second argument the hook receives true, so the flag defaults to true.
    QVERIFY(container.removeExifTag("Exif.Image.ImageDescription"));
    QCOMPARE(container.calls.last(), true);
    QVERIFY(container.getExifTagString("Exif.Image.ImageDescription").isNull());
    // Nothing is left to remove: the result is false, but an absent tag is no error and leaves no
    // report.
    QVERIFY(!container.removeExifTag("Exif.Image.ImageDescription"));
    QVERIFY(log.lines().isEmpty());
}

void ExifTest::removeFailures()
{
    LogCapture log;
    Pictavo container;
    QVERIFY(container.setExifTagString("Exif.Image.Artist", QStringLiteral("x")));
    // "Exif.Image" has no tag part and cannot be parsed. The null key after it must end in the
    // same report, not in a crash.
    QVERIFY(!container.removeExifTag("Exif.Image"));
    QVERIFY(!container.removeExifTag(nullptr));
    const QString report =
        engineReport(QStringLiteral("Cannot remove Exif tag using Exiv2 "), Exiv2::ErrorCode::kerInvalidKey);
    QCOMPARE(log.criticals(), (QStringList{report, report}));
    QVERIFY(container.hasExif());
}

void ExifTest::stringSetterUtf8()
{
    Pictavo container;
    QVERIFY(container.setExifTagString("Exif.Image.Artist", QString::fromUtf8("Ren\xc3\xa9 \xe2\x82\xac")));
    // UTF-8 for e-acute and the euro sign, then the ASCII NUL.
    QCOMPARE(container.getExifTagData("Exif.Image.Artist"), QByteArray("Ren\xc3\xa9 \xe2\x82\xac\0", 10));

    // Text is cut at its first NUL.
    QVERIFY(container.setExifTagString("Exif.Image.Artist", QString::fromLatin1("ab\0cd", 5)));
    // Two letters and the closing NUL remain; "cd" is dropped.
    QCOMPARE(container.getExifTagData("Exif.Image.Artist"), QByteArray("ab\0", 3));

    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    QCOMPARE(int(exif.findKey(Exiv2::ExifKey("Exif.Image.Artist"))->typeId()), int(Exiv2::asciiString));
}

void ExifTest::stringSetterKeepsType()
{
    Pictavo container;
    fillTypical(container);
    // An existing SHORT stays SHORT when set from text; a new tag takes the
    // type of the engine's tag table.
    QVERIFY(container.setExifTagString("Exif.Image.Orientation", QStringLiteral("3")));
    // fillTypical() does not set this tag, so the setter has no existing type to keep.
    QVERIFY(container.setExifTagString("Exif.Photo.FocalLength", QStringLiteral("35/1")));
    // Types are read after encoding and decoding again, so they are the ones that a file would
    // carry.
    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    QCOMPARE(int(orientation->typeId()), int(Exiv2::unsignedShort));
    QCOMPARE(orientation->toString(), std::string("3"));
    const auto focal = exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalLength"));
    QCOMPARE(int(focal->typeId()), int(Exiv2::unsignedRational));
    QCOMPARE(focal->toString(), std::string("35/1"));
}

void ExifTest::stringGetter()
{
    LogCapture log;
    Pictavo container;
    fillTypical(container);
    // A missing tag gives null with either setting of the flag and is not reported.
    QVERIFY(container.getExifTagString("Exif.Image.Artist").isNull());
    QVERIFY(container.getExifTagString("Exif.Image.Artist", true).isNull());
    QVERIFY(log.lines().isEmpty());

    // Interpreted print, not the raw number.
    QCOMPARE(
        container.getExifTagString("Exif.Image.Orientation"),
        QString::fromStdString(
            Exiv2::Exifdatum(Exiv2::ExifKey("Exif.Image.Orientation"), Exiv2::UShortValue(6).clone().get()).print()));
    // Makes sure the comparison above means something: it would also pass if the engine printed
    // the bare number.
    QVERIFY(container.getExifTagString("Exif.Image.Orientation") != QLatin1String("6"));

    QVERIFY(container.setExifTagString("Exif.Image.ImageDescription", QStringLiteral("a\nb\r\nc")));
    QCOMPARE(container.getExifTagString("Exif.Image.ImageDescription"), QStringLiteral("a\nb\r\nc"));
    // The flag replaces each line feed by a space and keeps carriage returns, so "\r\n" becomes
    // "\r ".
    QCOMPARE(container.getExifTagString("Exif.Image.ImageDescription", true), QStringLiteral("a b\r c"));
}

// The setter keeps the low 32 bits and the getter reads them back as unsigned. So -1 gives
// 4294967295, and 4294967303, which is 2^32 + 7, gives 7. Columns are qlonglong for a fixed width,
// but the rows beyond 32 bits need a 64-bit long.
void ExifTest::integerSetterAndGetter_data()
{
    QTest::addColumn<qlonglong>("written");
    QTest::addColumn<qlonglong>("read");
    QTest::newRow("plain") << qlonglong(1234) << qlonglong(1234);
    QTest::newRow("minus one reads unsigned") << qlonglong(-1) << qlonglong(4294967295LL);
    QTest::newRow("2^32 keeps low bits") << qlonglong(4294967296LL) << qlonglong(0);
    QTest::newRow("2^32 + 7") << qlonglong(4294967303LL) << qlonglong(7);
    QTest::newRow("int32 min") << qlonglong(-2147483648LL) << qlonglong(2147483648LL);
}

void ExifTest::integerSetterAndGetter()
{
    QFETCH(qlonglong, written);
    QFETCH(qlonglong, read);
    Pictavo container;
    fillTypical(container);
    // Orientation is usually SHORT: the setter replaces it by one SLONG.
    QVERIFY(container.setExifTagLong("Exif.Image.Orientation", static_cast<long>(written)));
    // A start value that no row expects, so a getter returning true without writing would be
    // noticed.
    long value = -99;
    QVERIFY(container.getExifTagLong("Exif.Image.Orientation", value));
    QCOMPARE(qlonglong(value), read);

    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    const auto datum = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    QCOMPARE(int(datum->typeId()), int(Exiv2::signedLong));
    // QCOMPARE needs both sides to have the same type; decltype follows whatever integer type
    // count() returns.
    QCOMPARE(datum->count(), decltype(datum->count())(1));
}

// Separates quiet misses from reported ones. An absent tag and a tag without components return
// false silently, while an index outside existing components, too high or negative, is reported.
void ExifTest::integerGetterComponents_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qlonglong>("expected");
    QTest::addColumn<bool>("reported");

    QTest::newRow("short") << QByteArray("Exif.Image.Orientation") << 0 << true << qlonglong(6) << false;
    QTest::newRow("third short") << QByteArray("Exif.Image.BitsPerSample") << 2 << true << qlonglong(16) << false;
    QTest::newRow("rational") << QByteArray("Exif.Image.XResolution") << 0 << true << qlonglong(2) << false;
    QTest::newRow("negative rational") << QByteArray("Exif.Photo.ExposureBiasValue") << 0 << true << qlonglong(0)
                                       << false;
    QTest::newRow("absent") << QByteArray("Exif.Image.Artist") << 0 << false << qlonglong(-99) << false;
    // Index 0 is already out of range for an empty value, yet this counts as nothing to read and
    // not as an error.
    QTest::newRow("no components") << QByteArray("Exif.Image.0x927c") << 0 << false << qlonglong(-99) << false;
    // BitsPerSample has components 0 to 2, so 3 tests the exact limit.
    QTest::newRow("past the end") << QByteArray("Exif.Image.BitsPerSample") << 3 << false << qlonglong(-99) << true;
    QTest::newRow("far past the end") << QByteArray("Exif.Image.Orientation") << 100000 << false << qlonglong(-99)
                                      << true;
    QTest::newRow("negative") << QByteArray("Exif.Image.Orientation") << -1 << false << qlonglong(-99) << true;
}

void ExifTest::integerGetterComponents()
{
    QFETCH(QByteArray, key);
    QFETCH(int, component);
    QFETCH(bool, found);
    QFETCH(qlonglong, expected);
    QFETCH(bool, reported);

    Pictavo container;
    fillTypical(container);
    // A maker note without bytes, next to the typical tags.
    Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    // add() clones the value it is given, so the temporary may be destroyed at the end of the
    // statement.
    exif.add(Exiv2::ExifKey("Exif.Image.0x927c"), Exiv2::Value::create(Exiv2::undefined).get());
    QVERIFY(container.setExif(encodeRaw(exif)));

    LogCapture log;
    long value = -99;
    QCOMPARE(container.getExifTagLong(key.constData(), value, component), found);
    // On every failing row the output argument must still hold -99.
    QCOMPARE(qlonglong(value), expected);
    // Index errors arrive as the general message without key or operation, unlike the bad keys in
    // badKeysReportWithKey().
    QCOMPARE(log.criticals(), reported ? QStringList{QStringLiteral("Default exception from Exiv2")} : QStringList());
}

void ExifTest::rationalSetterAndGetter()
{
    Pictavo container;
    QVERIFY(container.setExifTagRational("Exif.Photo.ExposureBiasValue", -1, 3));
    long numerator = 0;
    long denominator = 0;
    QVERIFY(container.getExifTagRational("Exif.Photo.ExposureBiasValue", numerator, denominator));
    QCOMPARE(numerator, -1L);
    QCOMPARE(denominator, 3L);

    // A denominator of 0 is stored as it is, and parts are cut to 32 bits.
    QVERIFY(container.setExifTagRational("Exif.Image.XResolution", 4294967297L, 0));
    QVERIFY(container.getExifTagRational("Exif.Image.XResolution", numerator, denominator, 0));
    QCOMPARE(numerator, 1L);
    QCOMPARE(denominator, 0L);
    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    const auto datum = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    // The setter writes a signed rational here as well, although this tag appears as an unsigned
    // one in fillTypical().
    QCOMPARE(int(datum->typeId()), int(Exiv2::signedRational));
    QCOMPARE(datum->count(), decltype(datum->count())(1));
}

void ExifTest::rationalGetterComponents()
{
    Pictavo container;
    fillTypical(container);
    LogCapture log;
    long numerator = -5;
    long denominator = -5;
    QVERIFY(container.getExifTagRational("Exif.GPSInfo.GPSLatitude", numerator, denominator, 2));
    QCOMPARE(numerator, 1534L);
    QCOMPARE(denominator, 100L);
    // An absent tag returns false without a report, as the integer getter does.
    QVERIFY(!container.getExifTagRational("Exif.GPSInfo.GPSLongitude", numerator, denominator, 0));
    QVERIFY(log.lines().isEmpty());

    QVERIFY(!container.getExifTagRational("Exif.GPSInfo.GPSLatitude", numerator, denominator, 3));
    QVERIFY(!container.getExifTagRational("Exif.GPSInfo.GPSLatitude", numerator, denominator, -1));
    // Still the value of the successful read above: none of the three failed calls has written to
    // it.
    QCOMPARE(numerator, 1534L);
    QCOMPARE(log.criticals(), (QStringList{QStringLiteral("Default exception from Exiv2"),
                                           QStringLiteral("Default exception from Exiv2")}));
}

void ExifTest::dataSetterAndGetter()
{
    LogCapture log;
    HookedPictavo container;
    // Empty data is refused before the hook is called and without creating the tag.
    QVERIFY(!container.setExifTagData("Exif.Photo.MakerNote", QByteArray()));
    QVERIFY(container.calls.isEmpty());
    QVERIFY(!container.hasExif());

    // The first byte is NUL, so the length must be given. The bytes also include values above
    // 0x7F, which a conversion to text could damage.
    const QByteArray bytes("\x00\x01\xff\x7f\x80", 5);
    QVERIFY(container.setExifTagData("Exif.Photo.MakerNote", bytes));
    QCOMPARE(container.calls.size(), 1);
    QCOMPARE(container.getExifTagData("Exif.Photo.MakerNote"), bytes);
    // A usually-ASCII tag becomes UNDEFINED as well.
    QVERIFY(container.setExifTagData("Exif.Image.Artist", bytes));
    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    QCOMPARE(int(exif.findKey(Exiv2::ExifKey("Exif.Image.Artist"))->typeId()), int(Exiv2::undefined));

    // Integers come out in big-endian order.
    QVERIFY(container.setExifTagLong("Exif.Image.ImageWidth", 0x01020304));
    // 0x01020304 comes out as 01 02 03 04, highest byte first.
    QCOMPARE(container.getExifTagData("Exif.Image.ImageWidth"), QByteArray("\x01\x02\x03\x04", 4));
    QVERIFY(container.getExifTagData("Exif.Image.Model").isEmpty());
    QVERIFY(log.lines().isEmpty());
}

// The operation numbers must match the cases in badKeysReportWithKey(). The string, long and data
// getters share one message that quotes the key; the rational getter and each setter have their
// own.
void ExifTest::badKeysReportWithKey_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("context");
    const QString find = QStringLiteral("Cannot find Exif key 'Exif.Image' into image using Exiv2 ");
    QTest::newRow("getExifTagString") << 0 << find;
    QTest::newRow("getExifTagLong") << 1 << find;
    QTest::newRow("getExifTagLong component") << 2 << find;
    QTest::newRow("getExifTagData") << 3 << find;
    QTest::newRow("getExifTagRational")
        << 4 << QStringLiteral("Cannot find Exif Rational value from key 'Exif.Image' into image using Exiv2 ");
    QTest::newRow("setExifTagString") << 5 << QStringLiteral("Cannot set Exif tag string into image using Exiv2 ");
    QTest::newRow("setExifTagLong") << 6 << QStringLiteral("Cannot set Exif tag long value into image using Exiv2 ");
    QTest::newRow("setExifTagRational") << 7
                                        << QStringLiteral("Cannot set Exif tag rational value into image using Exiv2 ");
    QTest::newRow("setExifTagData") << 8 << QStringLiteral("Cannot set Exif tag data into image using Exiv2 ");
}

void ExifTest::badKeysReportWithKey()
{
    QFETCH(int, operation);
    QFETCH(QString, context);
    Pictavo container;
    QVERIFY(container.setExifTagString("Exif.Image.Artist", QStringLiteral("x")));
    // Kept to show at the end that none of the failing calls touched the stored tags.
    const QByteArray before = container.getExifEncoded();

    LogCapture log;
    const char* key = "Exif.Image";
    long a = 7;
    long b = 7;
    // Starts as true so that a row whose number has no case fails the check below instead of
    // passing unnoticed.
    bool result = true;
    switch (operation)
    {
        case 0:
            // This getter has no success flag, so a null string stands for failure; the data
            // getter is judged by an empty array in the same way.
            result = !container.getExifTagString(key).isNull();
            break;
        case 1:
            result = container.getExifTagLong(key, a);
            break;
        case 2:
            result = container.getExifTagLong(key, a, 1);
            break;
        case 3:
            result = !container.getExifTagData(key).isEmpty();
            break;
        case 4:
            result = container.getExifTagRational(key, a, b);
            break;
        case 5:
            result = container.setExifTagString(key, QStringLiteral("v"));
            break;
        case 6:
            result = container.setExifTagLong(key, 1);
            break;
        case 7:
            result = container.setExifTagRational(key, 1, 2);
            break;
        case 8:
            result = container.setExifTagData(key, QByteArray("v"));
            break;
    }
    QVERIFY(!result);
    // Both output arguments keep their start value of 7 when the key is bad.
    QCOMPARE(a, 7L);
    QCOMPARE(b, 7L);
    QCOMPARE(log.criticals(), QStringList{engineReport(context, Exiv2::ErrorCode::kerInvalidKey)});
    QCOMPARE(container.getExifEncoded(), before);
}

void ExifTest::hookRefusalChangesNothing_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("removeExifTag") << 0;
    QTest::newRow("setExifTagString") << 1;
    QTest::newRow("setExifTagLong") << 2;
    QTest::newRow("setExifTagRational") << 3;
    QTest::newRow("setExifTagData") << 4;
}

void ExifTest::hookRefusalChangesNothing()
{
    QFETCH(int, operation);
    HookedPictavo container;
    fillTypical(container);
    const QByteArray before = container.getExifEncoded();
    // Set after filling, so the container starts with its tags and just the operation under test
    // is refused.
    container.allow = false;

    LogCapture log;
    const char* key = "Exif.Image.Make";
    bool result = true;
    switch (operation)
    {
        case 0:
            result = container.removeExifTag(key, false);
            break;
        case 1:
            result = container.setExifTagString(key, QStringLiteral("v"), false);
            break;
        case 2:
            result = container.setExifTagLong(key, 1, false);
            break;
        case 3:
            result = container.setExifTagRational(key, 1, 2, false);
            break;
        case 4:
            result = container.setExifTagData(key, QByteArray("v"), false);
            break;
    }
    QVERIFY(!result);
    // The hook is asked exactly once, and it gets the false passed as the last argument rather
    // than the default.
    QCOMPARE(container.calls.size(), 1);
    QCOMPARE(container.calls.last(), false);
    // Equal bytes prove that nothing was changed before the hook was asked, not even the type of
    // the tag.
    QCOMPARE(container.getExifEncoded(), before);
    // A refusal is the hook's decision and not an error, so the call returns false without a
    // report.
    QVERIFY(log.lines().isEmpty());
}

void ExifTest::sharedSnapshotIsNotChanged()
{
    Pictavo first;
    fillTypical(first);
    // One snapshot and two containers made from the same data; a change through any of them must
    // not show in the others.
    const PictavoData snapshot = first.data();
    Pictavo second(snapshot);
    Pictavo third(first);

    QVERIFY(second.setExifTagString("Exif.Image.Make", QStringLiteral("Other")));
    QVERIFY(third.removeExifTag("Exif.Image.Make"));
    // Clears a temporary container. The check two lines below builds a new one from the same
    // snapshot and must still find "Maker".
    QVERIFY(Pictavo(snapshot).clearExif());
    QCOMPARE(first.getExifTagString("Exif.Image.Make"), QStringLiteral("Maker"));
    QCOMPARE(Pictavo(snapshot).getExifTagString("Exif.Image.Make"), QStringLiteral("Maker"));
    QCOMPARE(second.getExifTagString("Exif.Image.Make"), QStringLiteral("Other"));
    QVERIFY(third.getExifTagString("Exif.Image.Make").isNull());
}

void ExifTest::utf8ReadsBackInOutsideReaders()
{
    // Text set through the library, written into a file by the raw engine,
    // holds the UTF-8 bytes C3 A9 as ExifTool and the exiv2 tool see them.
    Pictavo container;
    QVERIFY(container.setExifTagString("Exif.Image.Artist", QString::fromUtf8("Ren\xc3\xa9")));
    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("utf8.jpg"));
    QVERIFY(writeImageFile(path, "JPEG"));
    // Replaces the file's Exif data with the decoded tags, so the file is written by the engine
    // and not by Pictavo.
    QVERIFY(editWithEngine(path, [&](Exiv2::Image& image) { image.setExifData(exif); }));

    // Starts with a value other than 0, so an exit code that was never filled in cannot pass as
    // success.
    int rc = -1;
    // With -b exiftool prints the bare value without label or line end, so the output can be
    // compared exactly.
    const QByteArray exiftool =
        runProgram(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-EXIF:Artist"), path}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(exiftool, QByteArray("Ren\xc3\xa9"));
    const QByteArray exiv2 = runProgram(
        QStringLiteral("exiv2"),
        {QStringLiteral("-q"), QStringLiteral("-Pv"), QStringLiteral("-g"), QStringLiteral("Exif.Image.Artist"), path},
        &rc);
    QCOMPARE(rc, 0);
    // The exiv2 tool ends the value with a newline, which trimmed() removes.
    QCOMPARE(exiv2.trimmed(), QByteArray("Ren\xc3\xa9"));

    Pictavo reloaded(path);
    // Six bytes: three letters, two for the accented one and the closing NUL, which the string
    // getter on the next line leaves out.
    QCOMPARE(reloaded.getExifTagData("Exif.Image.Artist"), QByteArray("Ren\xc3\xa9\0", 6));
    QCOMPARE(reloaded.getExifTagString("Exif.Image.Artist"), QString::fromUtf8("Ren\xc3\xa9"));
}

PICTAVO_TEST_MAIN(ExifTest)
#include "tst_exif.moc"

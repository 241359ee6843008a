// SPDX-License-Identifier: GPL-2.0-or-later
// Exif typed values, the caption and the printable list of Exif tags.

#include "exiffixtures.h"

#include "core/qtcompat_p.h"

#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTextCodec>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace ExifFixtures;

namespace
{

// Values of every datum with @p key, in order.
QStringList valuesOf(const Exiv2::ExifData& exif, const char* key)
{
    // Compares the full key text and keeps going after a match, so repeated datums show up one by
    // one. findKey() would stop at the first, which is not enough for
    // captionRemovesFirstOfRepeated().
    QStringList result;
    for (const Exiv2::Exifdatum& datum : exif)
        if (datum.key() == key)
            result << QString::fromStdString(datum.toString());
    return result;
}

// add() appends a datum even when the key is already present, whereas operator[] would hand back
// the existing one. Tests that need repeated keys depend on this. The datum stores its own clone
// of the value, so passing the address of a local is fine.
void appendAscii(Exiv2::ExifData& exif, const char* key, const std::string& text)
{
    const Exiv2::AsciiValue value(text);
    exif.add(Exiv2::ExifKey(key), &value);
}

// The text may begin with "charset=Name "; CommentValue strips that prefix and records the name as
// the character-set code in front of the text. Without the prefix the set stays undefined, which
// the last rows of commentCharsets_data() use.
void appendComment(Exiv2::ExifData& exif, const std::string& text)
{
    const Exiv2::CommentValue value(text);
    exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &value);
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot once per row of the slot with the same
// name plus "_data". Tests share no state: each builds its own container, usually by encoding an
// Exiv2::ExifData with encodeRaw() and handing the block to setExif(). LogCapture is there to
// prove which calls stay silent and which report an engine error.
class ExifValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void variantGetter_data();
    void variantGetter();
    void variantGetterAbsentAndBadKey();
    void variantSetter_data();
    void variantSetter();
    void variantSetterRefusals_data();
    void variantSetterRefusals();
    void variantSetterDateFailure();
    void userString_data();
    void userString();
    void userStringWithoutValue_data();
    void userStringWithoutValue();

    void captionRead_data();
    void captionRead();
    void commentCharsets_data();
    void commentCharsets();
    void captionWrite_data();
    void captionWrite();
    void captionRemoval();
    void captionRemovesFirstOfRepeated();
    void captionHookRefusal();
    void captionReadsBackInExifTool();

    void dataListFilters_data();
    void dataListFilters();
    void dataListValues();
    void dataListOfNoExif();
};

// ---- typed values ----

namespace
{

// One tag of each kind the variant getter tells apart.
void fillTyped(const Pictavo& container)
{
    // The rows of variantGetter_data() name these tags and components, so a value changed here
    // must be changed there too. userString() loads the same set to show that existing Exif data
    // does not influence its result.
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = uint16_t(6);
    // Three components, so that an index other than 0 has something to find: component 2 is 16.
    Exiv2::UShortValue bits;
    bits.read("8 8 16");
    exif["Exif.Image.BitsPerSample"] = bits;
    // The largest 32-bit value. The getter delivers a signed int, so it comes back as -1.
    exif["Exif.Image.ImageWidth"] = uint32_t(4294967295U);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
    // A zero denominator has no quotient. The getter must give a null double here, yet still
    // return the pair 300 and 0 when asked for one.
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 0);
    appendAscii(exif, "Exif.Image.ImageDescription", "a\nb");
    appendComment(exif, "charset=Ascii hello");
    // DataValue has type UNDEFINED, for which the getter has no variant.
    const Exiv2::DataValue note(reinterpret_cast<const Exiv2::byte*>("abc"), 3);
    exif["Exif.Photo.MakerNote"] = note;
    // The assigned value decides the datum's type, not the tag. This puts a float in the block,
    // another type the getter answers with an invalid variant.
    Exiv2::FloatValue gamma;
    gamma.read("2.2");
    exif["Exif.Photo.Gamma"] = gamma;
    // A failing QVERIFY returns only from this helper. The test is marked as failed, but the
    // caller carries on with a container that lacks the data.
    QVERIFY(container.setExif(encodeRaw(exif)));
}

// Prints a free-standing datum, with no other Exif data for the print function to consult.
// Expected texts built this way follow the wording of the linked Exiv2 instead of repeating it
// here.
QString printAlone(const char* key, const Exiv2::Value& value)
{
    return QString::fromStdString(Exiv2::Exifdatum(Exiv2::ExifKey(key), &value).print());
}

} // namespace

// Two kinds of "nothing" are told apart. A null variant that still has a type means the tag's type
// is supported but there is no usable value, such as a missing component. A plain QVariant() means
// the tag's type has no variant at all.
void ExifValuesTest::variantGetter_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("asPair");
    QTest::addColumn<bool>("replaceLineBreaks");
    QTest::addColumn<int>("component");
    QTest::addColumn<QVariant>("expected");

    const QByteArray orientation("Exif.Image.Orientation");
    const QByteArray bias("Exif.Photo.ExposureBiasValue");
    QTest::newRow("short") << orientation << false << false << 0 << QVariant(6);
    // Orientation has a single component, so 0 is the only valid index; the next two rows step
    // past either end and expect a null int.
    QTest::newRow("short, missing component")
        << orientation << false << false << 1 << QtCompat::nullValue(QMetaType::Int);
    QTest::newRow("short, negative component")
        << orientation << false << false << -1 << QtCompat::nullValue(QMetaType::Int);
    QTest::newRow("third short") << QByteArray("Exif.Image.BitsPerSample") << false << false << 2 << QVariant(16);
    QTest::newRow("long as signed int") << QByteArray("Exif.Image.ImageWidth") << false << false << 0 << QVariant(-1);
    // -1/3 is delivered as the quotient by default and as a list of numerator and denominator when
    // asPair is set. The type of the null result follows the same switch: double without it, list
    // with it.
    QTest::newRow("rational") << bias << false << false << 0 << QVariant(-1.0 / 3.0);
    QTest::newRow("rational as pair") << bias << true << false << 0 << QVariant(QVariantList{-1, 3});
    QTest::newRow("rational, missing component")
        << bias << false << false << 1 << QtCompat::nullValue(QMetaType::Double);
    QTest::newRow("pair, missing component")
        << bias << true << false << 5 << QtCompat::nullValue(QMetaType::QVariantList);
    QTest::newRow("zero denominator") << QByteArray("Exif.Image.XResolution") << false << false << 0
                                      << QtCompat::nullValue(QMetaType::Double);
    QTest::newRow("zero denominator as pair")
        << QByteArray("Exif.Image.XResolution") << true << false << 0 << QVariant(QVariantList{300, 0});
    QTest::newRow("ascii") << QByteArray("Exif.Image.ImageDescription") << false << false << 0
                           << QVariant(QStringLiteral("a\nb"));
    // Text is returned whole whatever the component: index 7 would be out of range for a numeric
    // tag, but here it changes nothing. The line feed in "a\nb" becomes one blank.
    QTest::newRow("ascii, line feeds replaced, component ignored")
        << QByteArray("Exif.Image.ImageDescription") << false << true << 7 << QVariant(QStringLiteral("a b"));
    QTest::newRow("undefined") << QByteArray("Exif.Photo.MakerNote") << false << false << 0 << QVariant();
    QTest::newRow("float") << QByteArray("Exif.Photo.Gamma") << false << false << 0 << QVariant();
}

void ExifValuesTest::variantGetter()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, asPair);
    QFETCH(bool, replaceLineBreaks);
    QFETCH(int, component);
    QFETCH(QVariant, expected);

    Pictavo container;
    fillTyped(container);
    LogCapture log;
    const QVariant value = container.getExifTagVariant(key.constData(), asPair, replaceLineBreaks, component);
    // Type and null state are checked on their own because comparing two variants may convert
    // between numeric types and does not tell a null int from a 0.
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value.isNull(), expected.isNull());
    QCOMPARE(value, expected);
    // Neither a missing component nor an unsupported type counts as an error, so nothing may be
    // logged for any row.
    QVERIFY(log.lines().isEmpty());
}

void ExifValuesTest::variantGetterAbsentAndBadKey()
{
    Pictavo container;
    fillTyped(container);
    LogCapture log;
    // fillTyped() writes no artist. A well-formed key without a datum is an ordinary answer and is
    // not logged.
    QVERIFY(!container.getExifTagVariant("Exif.Image.Artist").isValid());
    // A user comment is stored as UNDEFINED bytes: no variant for it either.
    QVERIFY(!container.getExifTagVariant("Exif.Photo.UserComment").isValid());
    // Checked before the malformed key is used, so that the silence of the two lookups above is
    // proved separately from the report below.
    QVERIFY(log.lines().isEmpty());

    // The key lacks its third part, the tag name, so Exiv2 rejects it with kerInvalidKey. The
    // getter turns that into an invalid variant and one critical log line; no exception reaches
    // the caller.
    QVERIFY(!container.getExifTagVariant("Exif.Image").isValid());
    QCOMPARE(log.criticals(),
             QStringList{engineReport(QStringLiteral("Cannot find Exif key 'Exif.Image' in the image using Exiv2 "),
                                      Exiv2::ErrorCode::kerInvalidKey)});
}

// The variant's type alone picks the stored Exif type: integers and bool become signed long,
// double and list signed rational, text and dates ASCII, byte arrays UNDEFINED. Every row is
// written to the same date tag, so the tag's usual type cannot be what decides.
void ExifValuesTest::variantSetter_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("preferSmall");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("stored");

    QTest::newRow("int") << QVariant(7) << true << int(Exiv2::signedLong) << QStringLiteral("7");
    QTest::newRow("bool") << QVariant(true) << true << int(Exiv2::signedLong) << QStringLiteral("1");
    // Stored in 32 signed bits, 4294967295 turns into -1, the mirror image of the getter's "long
    // as signed int" row.
    QTest::newRow("uint above int range")
        << QVariant(4294967295U) << true << int(Exiv2::signedLong) << QStringLiteral("-1");
    QTest::newRow("long long") << QVariant(qlonglong(-5)) << true << int(Exiv2::signedLong) << QStringLiteral("-5");
    QTest::newRow("unsigned long long") << QVariant(qulonglong(9)) << true << int(Exiv2::signedLong)
                                        << QStringLiteral("9");
    // preferSmall selects the form of the fraction: 2.5 is stored as 5/2 with it and as 3125/1250
    // without it. The second is equal in value but not fully reduced.
    QTest::newRow("double, small denominator")
        << QVariant(2.5) << true << int(Exiv2::signedRational) << QStringLiteral("5/2");
    QTest::newRow("double, 4 decimals") << QVariant(2.5) << false << int(Exiv2::signedRational)
                                        << QStringLiteral("3125/1250");
    // 355/113 is about 3.1415929, so the small form trades a little accuracy (roughly 0.0000003
    // here) for a short denominator.
    QTest::newRow("pi, small denominator")
        << QVariant(3.14159265) << true << int(Exiv2::signedRational) << QStringLiteral("355/113");
    // A list is read as numerator, then denominator. Missing parts default to 0 and 1, so {3}
    // gives 3/1 and an empty list 0/1; extra entries are dropped, so {1, 2, 3} gives 1/2.
    QTest::newRow("list of one") << QVariant(QVariantList{3}) << true << int(Exiv2::signedRational)
                                 << QStringLiteral("3/1");
    QTest::newRow("empty list") << QVariant(QVariantList()) << true << int(Exiv2::signedRational)
                                << QStringLiteral("0/1");
    QTest::newRow("list of three") << QVariant(QVariantList{1, 2, 3}) << true << int(Exiv2::signedRational)
                                   << QStringLiteral("1/2");
    QTest::newRow("string") << QVariant(QStringLiteral("text")) << true << int(Exiv2::asciiString)
                            << QStringLiteral("text");
    QTest::newRow("char") << QVariant(QChar('x')) << true << int(Exiv2::asciiString) << QStringLiteral("x");
    // The length is passed explicitly, and the engine prints UNDEFINED data as decimal byte
    // values, hence "1 2".
    QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02", 2)) << true << int(Exiv2::undefined)
                           << QStringLiteral("1 2");
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7))) << true
                               << int(Exiv2::asciiString) << QStringLiteral("2021:03:04 05:06:07");
    // A date without a time is stored as midnight, since the Exif format used here has both parts.
    QTest::newRow("date") << QVariant(QDate(2021, 3, 4)) << true << int(Exiv2::asciiString)
                          << QStringLiteral("2021:03:04 00:00:00");
}

void ExifValuesTest::variantSetter()
{
    QFETCH(QVariant, value);
    QFETCH(bool, preferSmall);
    QFETCH(int, type);
    QFETCH(QString, stored);

    // HookedPictavo records the argument of every hook call in calls. The last argument of the
    // setter is false, so exactly one entry with false must appear.
    HookedPictavo container;
    LogCapture log;
    const char* key = "Exif.Photo.DateTimeOriginal";
    QVERIFY(container.setExifTagVariant(key, value, preferSmall, false));
    QCOMPARE(container.calls, QList<bool>{false});
    // Looks at the encoded block, not at the container's own answer, so the stored type and text
    // are checked as another reader would find them.
    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    const auto datum = exif.findKey(Exiv2::ExifKey(key));
    // Must come before the datum is used: findKey() returns end() for an absent key, and a failing
    // QVERIFY leaves the test.
    QVERIFY(datum != exif.end());
    QCOMPARE(int(datum->typeId()), type);
    QCOMPARE(QString::fromStdString(datum->toString()), stored);
    QVERIFY(log.lines().isEmpty());
}

// hookCalls is 0 in each row: the value is turned down before the hook is asked, so a refused
// value has no side effect that a subclass could notice.
void ExifValuesTest::variantSetterRefusals_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("hookCalls");

    QTest::newRow("invalid") << QVariant() << 0;
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << 0;
    QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << 0;
    QTest::newRow("time") << QVariant(QTime(5, 6, 7)) << 0;
    QTest::newRow("invalid date-time") << QVariant(QDateTime()) << 0;
    QTest::newRow("invalid date") << QVariant(QDate()) << 0;
    QTest::newRow("empty bytes") << QVariant(QByteArray()) << 0;
    // A float variant has a different type id from a double one and is refused, although a double
    // is accepted.
    QTest::newRow("float") << QVariant(1.5f) << 0;
}

void ExifValuesTest::variantSetterRefusals()
{
    QFETCH(QVariant, value);
    QFETCH(int, hookCalls);

    HookedPictavo container;
    // Gives the tag a value first, so that a refusal which erased or changed it would show in the
    // comparison of the encoded blocks. The hook calls made by this preparation are then cleared.
    QVERIFY(container.setExifTagString("Exif.Photo.DateTimeOriginal", QStringLiteral("2000:01:01 00:00:00")));
    container.calls.clear();
    const QByteArray before = container.getExifEncoded();
    LogCapture log;
    QVERIFY(!container.setExifTagVariant("Exif.Photo.DateTimeOriginal", value));
    QCOMPARE(container.calls.size(), hookCalls);
    QCOMPARE(container.getExifEncoded(), before);
    QVERIFY(log.lines().isEmpty());
}

// Covers the two ways a valid date can still fail: a key the engine rejects and a hook that says
// no.
void ExifValuesTest::variantSetterDateFailure()
{
    HookedPictavo container;
    const QVariant date(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    LogCapture log;
    // The value is fine, so the setter gets as far as the hook and only then fails on the key. The
    // one recorded call with true also shows the default of the last argument.
    QVERIFY(!container.setExifTagVariant("Exif.Photo", date));
    QCOMPARE(log.criticals(), QStringList{engineReport(QStringLiteral("Cannot set Date & Time in image using Exiv2 "),
                                                       Exiv2::ErrorCode::kerInvalidKey)});
    QCOMPARE(container.calls, QList<bool>{true});

    // With the hook refusing, the good key must not be written either. The container had no Exif
    // data so far and must still have none.
    container.allow = false;
    QVERIFY(!container.setExifTagVariant("Exif.Photo.DateTimeOriginal", date));
    QVERIFY(!container.hasExif());
}

// The value goes through much the same conversion as in the setter, but the result is the engine's
// readable print and not the raw value.
void ExifValuesTest::userString_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("replaceLineBreaks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("orientation") << QByteArray("Exif.Image.Orientation") << QVariant(6) << false
                                 << printAlone("Exif.Image.Orientation", Exiv2::ValueType<int32_t>(6));
    // Keeps its unsigned value here, unlike in variantSetter_data(), where the same variant is
    // stored as -1.
    QTest::newRow("unsigned above int range")
        << QByteArray("Exif.Image.ImageWidth") << QVariant(4294967295U) << false << QStringLiteral("4294967295");
    // 0.004 has to become 1/250 before printing; a coarser or unreduced fraction could print
    // differently as an exposure time.
    QTest::newRow("double as small fraction")
        << QByteArray("Exif.Photo.ExposureTime") << QVariant(0.004) << false
        << printAlone("Exif.Photo.ExposureTime", Exiv2::RationalValue(Exiv2::Rational(1, 250)));
    QTest::newRow("list as fraction") << QByteArray("Exif.Photo.FNumber") << QVariant(QVariantList{28, 10}) << false
                                      << printAlone("Exif.Photo.FNumber",
                                                    Exiv2::RationalValue(Exiv2::Rational(28, 10)));
    QTest::newRow("text") << QByteArray("Exif.Image.Make") << QVariant(QStringLiteral("Maker")) << false
                          << QStringLiteral("Maker");
    QTest::newRow("text with line feed") << QByteArray("Exif.Image.Make") << QVariant(QStringLiteral("a\nb")) << false
                                         << QStringLiteral("a\nb");
    QTest::newRow("text, line feed replaced")
        << QByteArray("Exif.Image.Make") << QVariant(QStringLiteral("a\nb")) << true << QStringLiteral("a b");
    QTest::newRow("date") << QByteArray("Exif.Photo.DateTimeOriginal")
                          << QVariant(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7))) << false
                          << QStringLiteral("2021:03:04 05:06:07");
}

// Each row runs against an empty container and a filled one and must give the same text. The call
// is a pure conversion: it may neither create Exif data in the first nor change the encoded bytes
// of the second.
void ExifValuesTest::userString()
{
    QFETCH(QByteArray, key);
    QFETCH(QVariant, value);
    QFETCH(bool, replaceLineBreaks);
    QFETCH(QString, expected);

    LogCapture log;
    Pictavo empty;
    QCOMPARE(empty.createExifUserStringFromValue(key.constData(), value, replaceLineBreaks), expected);
    QVERIFY(!empty.hasExif());

    Pictavo loaded;
    fillTyped(loaded);
    const QByteArray before = loaded.getExifEncoded();
    QCOMPARE(loaded.createExifUserStringFromValue(key.constData(), value, replaceLineBreaks), expected);
    QCOMPARE(loaded.getExifEncoded(), before);
    QVERIFY(log.lines().isEmpty());
}

// When a variant cannot be converted, the datum is left without a value and printing it raises
// kerValueNotSet. Byte arrays belong here too, although the setter stores them. A malformed key
// fails differently, with kerInvalidKey.
void ExifValuesTest::userStringWithoutValue_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("code");

    const int valueNotSet = int(Exiv2::ErrorCode::kerValueNotSet);
    QTest::newRow("bytes") << QByteArray("Exif.Photo.MakerNote") << QVariant(QByteArray("ab")) << valueNotSet;
    QTest::newRow("string list") << QByteArray("Exif.Image.Make") << QVariant(QStringList{"a"}) << valueNotSet;
    QTest::newRow("invalid date") << QByteArray("Exif.Photo.DateTimeOriginal") << QVariant(QDateTime()) << valueNotSet;
    QTest::newRow("bad key") << QByteArray("Exif.Image") << QVariant(1) << int(Exiv2::ErrorCode::kerInvalidKey);
}

void ExifValuesTest::userStringWithoutValue()
{
    QFETCH(QByteArray, key);
    QFETCH(QVariant, value);
    QFETCH(int, code);

    LogCapture log;
    Pictavo container;
    // The result must be null and not merely empty, so that a caller can tell a failure from an
    // empty text.
    QVERIFY(container.createExifUserStringFromValue(key.constData(), value).isNull());
    QCOMPARE(log.criticals(),
             QStringList{engineReport(QStringLiteral("Cannot create Exif user string from value using Exiv2 "),
                                      static_cast<Exiv2::ErrorCode>(code))});
}

// ---- caption ----

void ExifValuesTest::captionRead_data()
{
    // The user comment wins unless it is blank, then the image description is tried. A description
    // that is only a camera's default text counts as no caption. Trimming serves these decisions
    // alone; the text itself is returned with its blanks.
    QTest::addColumn<QString>("userComment"); // null: no datum
    QTest::addColumn<QString>("description"); // null: no datum
    QTest::addColumn<QString>("expected");

    const QString none;
    QTest::newRow("comment first") << QStringLiteral("charset=Ascii Beach") << QStringLiteral("Holiday")
                                   << QStringLiteral("Beach");
    // The first blank ends the character-set name and the other three are the comment. That is
    // blank, so the description is used.
    QTest::newRow("blank comment, description")
        << QStringLiteral("charset=Ascii    ") << QStringLiteral("Holiday") << QStringLiteral("Holiday");
    QTest::newRow("comment kept untrimmed")
        << QStringLiteral("charset=Ascii   word  ") << none << QStringLiteral("  word  ");
    QTest::newRow("description kept untrimmed") << none << QStringLiteral(" Holiday ") << QStringLiteral(" Holiday ");
    // The blanks around a default text are ignored in the comparison, here at the end and in the
    // next row at the start.
    QTest::newRow("camera text with blanks") << none << QStringLiteral("OLYMPUS DIGITAL CAMERA   ") << none;
    QTest::newRow("camera text, blank comment")
        << QStringLiteral("charset=Ascii  ") << QStringLiteral(" MINOLTA DIGITAL CAMERA") << none;
    QTest::newRow("camera text") << none << QStringLiteral("SONY DSC") << none;
    // The comparison is case-sensitive, so "Sony DSC" is an ordinary caption.
    QTest::newRow("camera text in other case") << none << QStringLiteral("Sony DSC") << QStringLiteral("Sony DSC");
    // Default texts are filtered in the description only; the same words in the user comment are
    // returned.
    QTest::newRow("camera text as comment")
        << QStringLiteral("charset=Ascii SONY DSC") << none << QStringLiteral("SONY DSC");
    QTest::newRow("blank description") << none << QStringLiteral("   ") << none;
    QTest::newRow("neither") << none << none << none;
    QTest::newRow("unicode comment") << QString::fromUtf8("charset=Unicode Caf\xc3\xa9 \xe2\x82\xac") << none
                                     << QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac");
}

void ExifValuesTest::captionRead()
{
    QFETCH(QString, userComment);
    QFETCH(QString, description);
    QFETCH(QString, expected);

    Exiv2::ExifData exif;
    // Keeps the Exif data from being empty in the row that has neither text.
    appendAscii(exif, "Exif.Image.Make", "Maker");
    // Null stands for "no datum at all", which differs from a datum with blank text.
    if (!userComment.isNull())
        appendComment(exif, userComment.toStdString());
    if (!description.isNull())
        appendAscii(exif, "Exif.Image.ImageDescription", description.toStdString());
    Pictavo container;
    QVERIFY(container.setExif(encodeRaw(exif)));

    LogCapture log;
    const QString caption = container.getExifComment();
    QCOMPARE(caption, expected);
    // QString treats null and empty as equal, so the comparison above would accept an empty string
    // where a null one is required.
    QCOMPARE(caption.isNull(), expected.isNull());
    QVERIFY(log.lines().isEmpty());
}

// A declared Ascii set is decoded as Latin-1 and a declared Unicode set as UTF-8, both without
// guessing. With no declared set, valid UTF-8 is recognised and anything else is decoded by the
// local encoding. Each row picks a local encoding under which a wrong choice would give a
// different text.
void ExifValuesTest::commentCharsets_data()
{
    QTest::addColumn<QByteArray>("comment"); // as given to the engine's comment value
    QTest::addColumn<QByteArray>("localEncoding");
    QTest::addColumn<QString>("expected");

    const QString cafe = QString::fromUtf8("caf\xc3\xa9");
    // The engine prints the name without quotes; both spellings name the set.
    QTest::newRow("ascii, latin-1 byte") << QByteArray("charset=Ascii caf\xe9") << QByteArray("UTF-8") << cafe;
    QTest::newRow("quoted ascii, latin-1 byte")
        << QByteArray("charset=\"Ascii\" caf\xe9") << QByteArray("UTF-8") << cafe;
    // The bytes C3 A9 would be one letter in UTF-8. Because the set is declared as Ascii they must
    // come out as two Latin-1 characters.
    QTest::newRow("ascii holding utf-8 bytes")
        << QByteArray("charset=Ascii caf\xc3\xa9") << QByteArray("UTF-8") << QString::fromLatin1("caf\xc3\xa9");
    // A control character would make the guess fall back to the local encoding.
    QTest::newRow("unicode after a control character") << QByteArray("charset=Unicode \x7f"
                                                                     "caf\xc3\xa9")
                                                       << QByteArray("ISO-8859-1") << QString(QChar(0x7f)) + cafe;
    // Falling back to the Latin-1 local encoding would turn C3 A9 into two characters, so the row
    // fails if the declared set is ignored. The literal of the previous row is split after \x7f
    // because the following "c" would otherwise be read as another hex digit.
    QTest::newRow("quoted unicode after a control character")
        << QByteArray("charset=\"Unicode\" a\x0b\xc3\xa9") << QByteArray("ISO-8859-1")
        << QString::fromUtf8("a\x0b\xc3\xa9");
    // Without a JIS codec the text is guessed like any other.
    const QTextCodec* jis = QTextCodec::codecForName("JIS7");
    // The expected text depends on whether this Qt build offers the codec. If it does not, the
    // guess sees valid UTF-8 and finds the same word as in the other rows.
    QTest::newRow("jis") << QByteArray("charset=Jis caf\xc3\xa9") << QByteArray("ISO-8859-1")
                         << (jis ? jis->toUnicode("caf\xc3\xa9") : cafe);
    QTest::newRow("no character set, utf-8") << QByteArray("caf\xc3\xa9") << QByteArray("ISO-8859-1") << cafe;
    // A lone E9 at the end is not valid UTF-8, so here the local encoding has to decide.
    QTest::newRow("no character set, local") << QByteArray("caf\xe9") << QByteArray("ISO-8859-1") << cafe;
}

void ExifValuesTest::commentCharsets()
{
    QFETCH(QByteArray, comment);
    QFETCH(QByteArray, localEncoding);
    QFETCH(QString, expected);

    Exiv2::ExifData exif;
    appendComment(exif, comment.toStdString());
    Pictavo container;
    QVERIFY(container.setExif(encodeRaw(exif)));

    // A fixed local encoding, so that decoding by it is told apart from UTF-8 or Latin-1.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(localEncoding));
    // The codec is global to the process. The guard resets it even when a failing QCOMPARE returns
    // early; otherwise later tests would decode with this row's encoding.
    const auto restore = qScopeGuard([] { QTextCodec::setCodecForLocale(nullptr); });
    LogCapture log;
    QCOMPARE(container.getExifComment(), expected);
    // The caption getter and the tag list must decode a comment alike.
    QCOMPARE(container.getExifTagsDataList().value(QStringLiteral("Exif.Photo.UserComment")), expected);
    QVERIFY(log.lines().isEmpty());
}

// Lengths are explicit because the arrays hold zero bytes that would end a plain C string. The
// description is UTF-8 plus a terminating zero: "Caf\xc3\xa9\0" is 3 + 2 + 1 = 6 bytes. The
// comment starts with an 8-byte code, the name padded with zeros.
void ExifValuesTest::captionWrite_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("description"); // the raw bytes written
    QTest::addColumn<QByteArray>("commentStart"); // character-set code of the comment

    QTest::newRow("ascii") << QStringLiteral("Beach") << QByteArray("Beach\0", 6) << QByteArray("ASCII\0\0\0", 8);
    // An empty caption is still written, as a lone terminating zero; only a null one removes the
    // tags, see captionRemoval().
    QTest::newRow("empty") << QStringLiteral("") << QByteArray("\0", 1) << QByteArray("ASCII\0\0\0", 8);
    // This letter exists in Latin-1, yet the comment is marked as Unicode: the Ascii code is kept
    // for pure ASCII text.
    QTest::newRow("e-acute") << QString::fromUtf8("Caf\xc3\xa9") << QByteArray("Caf\xc3\xa9\0", 6)
                             << QByteArray("UNICODE\0", 8);
    QTest::newRow("euro") << QString::fromUtf8("5 \xe2\x82\xac") << QByteArray("5 \xe2\x82\xac\0", 6)
                          << QByteArray("UNICODE\0", 8);
}

void ExifValuesTest::captionWrite()
{
    QFETCH(QString, caption);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, commentStart);

    LogCapture log;
    Pictavo container;
    QVERIFY(container.setExifComment(caption));
    QCOMPARE(container.getExifTagData("Exif.Image.ImageDescription"), description);
    const QByteArray comment = container.getExifTagData("Exif.Photo.UserComment");
    QCOMPARE(comment.left(8), commentStart);
    // After an Ascii code the text follows byte for byte, without a terminating zero. The Unicode
    // form is not compared byte by byte; the reads below cover it.
    if (commentStart.startsWith("ASCII"))
        QCOMPARE(comment.mid(8), caption.toLatin1());
    QCOMPARE(container.getExifTagsDataList().value(QStringLiteral("Exif.Photo.UserComment")), caption);
    if (!caption.isEmpty())
        QCOMPARE(container.getExifComment(), caption);
    QVERIFY(log.lines().isEmpty());
}

void ExifValuesTest::captionRemoval()
{
    HookedPictavo container;
    QVERIFY(container.setExifComment(QStringLiteral("Beach")));
    QVERIFY(container.setExifTagString("Exif.Image.Make", QStringLiteral("Maker")));
    // Forgets the calls made while preparing, so that the lists below belong to one operation
    // each.
    container.calls.clear();

    // A null caption means removal of both caption tags.
    QVERIFY(container.setExifComment(QString(), false));
    // The hook first with the caller's argument, then once per removal.
    QCOMPARE(container.calls, (QList<bool>{false, true, true}));
    QVERIFY(container.getExifTagData("Exif.Image.ImageDescription").isEmpty());
    QVERIFY(container.getExifTagData("Exif.Photo.UserComment").isEmpty());
    QVERIFY(container.getExifComment().isNull());
    // The removal must be limited to the caption tags.
    QCOMPARE(container.getExifTagString("Exif.Image.Make"), QStringLiteral("Maker"));

    container.calls.clear();
    // Writing starts with the same steps as removing, even though both tags are already gone: the
    // caller's false, then true for each of the two removals. The last false is a further hook
    // call that comes with the write and passes the caller's argument on.
    QVERIFY(container.setExifComment(QStringLiteral("Again"), false));
    QCOMPARE(container.calls, (QList<bool>{false, true, true, false}));
}

void ExifValuesTest::captionRemovesFirstOfRepeated()
{
    Exiv2::ExifData exif;
    for (const char* text : {"d1", "d2", "d3"})
        appendAscii(exif, "Exif.Image.ImageDescription", text);
    // Three of each are needed to tell the effects apart: from d1, d2, d3 the write must leave
    // "new", d3. Clearing every repeat would leave one entry, and replacing the first would leave
    // three.
    for (const char* text : {"charset=Ascii c1", "charset=Ascii c2", "charset=Ascii c3"})
        appendComment(exif, text);
    Pictavo container;
    QVERIFY(container.setExif(encodeRaw(exif)));

    // The first of each goes, the next one takes the new text, the last stays.
    QVERIFY(container.setExifComment(QStringLiteral("new")));
    const Exiv2::ExifData after = decodeRaw(container.getExifEncoded());
    QCOMPARE(valuesOf(after, "Exif.Image.ImageDescription"), (QStringList{"new", "d3"}));
    QCOMPARE(valuesOf(after, "Exif.Photo.UserComment"), (QStringList{"charset=Ascii new", "charset=Ascii c3"}));
}

void ExifValuesTest::captionHookRefusal()
{
    HookedPictavo container;
    QVERIFY(container.setExifComment(QStringLiteral("Kept")));
    container.allow = false;
    container.calls.clear();
    QVERIFY(!container.setExifComment(QStringLiteral("Other")));
    // Removal asks the same hook as writing. Each of the two calls leaves a single entry in calls,
    // so a refusal stops the work before the separate removals, which would add entries of their
    // own.
    QVERIFY(!container.setExifComment(QString()));
    QCOMPARE(container.calls, (QList<bool>{true, true}));
    QCOMPARE(container.getExifComment(), QStringLiteral("Kept"));
    // Reads the description directly as well, because getExifComment() prefers the user comment
    // and would hide a change to it.
    QCOMPARE(container.getExifTagString("Exif.Image.ImageDescription"), QStringLiteral("Kept"));
}

void ExifValuesTest::captionReadsBackInExifTool()
{
    // The euro sign is outside Latin-1, so a reader that took the wrong character set could not
    // return this text by luck.
    const QString caption = QString::fromUtf8("Caf\xc3\xa9 5 \xe2\x82\xac");
    Pictavo container;
    QVERIFY(container.setExifComment(caption));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("caption.jpg"));
    QVERIFY(writeImageFile(path, "JPEG"));
    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    // The block is put into a real JPEG with Exiv2 itself, so that an independent program can
    // judge the tags the container produced.
    QVERIFY(editWithEngine(path, [&](Exiv2::Image& image) { image.setExifData(exif); }));

    // Starts as a failure, so an exit code that is never set is not taken for success.
    int rc = -1;
    // -b prints the bare value without a label, and the EXIF: prefix keeps ExifTool from answering
    // with a tag of the same name from other metadata.
    const QByteArray comment =
        runProgram(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-EXIF:UserComment"), path}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(QString::fromUtf8(comment), caption);
    const QByteArray description = runProgram(
        QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-EXIF:ImageDescription"), path}, &rc);
    QCOMPARE(description, caption.toUtf8());

    // Closes the circle: the caption must also survive loading from the file.
    Pictavo reloaded(path);
    QCOMPARE(reloaded.getExifComment(), caption);
}

// ---- data list ----

void ExifValuesTest::dataListFilters_data()
{
    // A filter entry is compared with the group, the middle part of the key, and case matters.
    // Inverting keeps the keys whose group is not listed.
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QStringList>("keys");

    // Must stay in alphabetical order, because the test compares it with the keys as the map
    // returns them.
    const QStringList all{"Exif.GPSInfo.GPSLatitudeRef", "Exif.Image.ExifTag",
                          "Exif.Image.GPSTag",           "Exif.Image.Make",
                          "Exif.Photo.ISOSpeedRatings",  "Exif.Photo.UserComment"};
    QTest::newRow("no filter") << QStringList() << false << all;
    // An empty filter means no filtering, so inverting it does not produce an empty list.
    QTest::newRow("no filter, inverted") << QStringList() << true << all;
    QTest::newRow("Photo") << QStringList{"Photo"} << false
                           << QStringList{"Exif.Photo.ISOSpeedRatings", "Exif.Photo.UserComment"};
    QTest::newRow("not Photo") << QStringList{"Photo"} << true
                               << QStringList{"Exif.GPSInfo.GPSLatitudeRef", "Exif.Image.ExifTag", "Exif.Image.GPSTag",
                                              "Exif.Image.Make"};
    QTest::newRow("photo in lower case") << QStringList{"photo"} << false << QStringList();
    // "photo" matches no group, so leaving out its matches leaves everything.
    QTest::newRow("not photo in lower case") << QStringList{"photo"} << true << all;
    QTest::newRow("two groups") << QStringList{"GPSInfo", "Image"} << false
                                << QStringList{"Exif.GPSInfo.GPSLatitudeRef", "Exif.Image.ExifTag", "Exif.Image.GPSTag",
                                               "Exif.Image.Make"};
}

void ExifValuesTest::dataListFilters()
{
    QFETCH(QStringList, filter);
    QFETCH(bool, invert);
    QFETCH(QStringList, keys);

    Pictavo container;
    QVERIFY(container.setExifTagString("Exif.Photo.ISOSpeedRatings", QStringLiteral("200")));
    QVERIFY(container.setExifTagString("Exif.Image.Make", QStringLiteral("Maker")));
    QVERIFY(container.setExifTagString("Exif.GPSInfo.GPSLatitudeRef", QStringLiteral("N")));
    // Succeeds although there is no caption yet. It has to come before the user comment is set,
    // which it would remove.
    QVERIFY(container.setExifComment(QString()));
    QVERIFY(container.setExifTagString("Exif.Photo.UserComment", QStringLiteral("charset=Ascii hi")));
    // Through a block, so that the pointer tags to the sub-directories exist too.
    Pictavo loaded;
    QVERIFY(loaded.setExif(container.getExifEncoded()));

    QCOMPARE(loaded.getExifTagsDataList(filter, invert).keys(), keys);
}

void ExifValuesTest::dataListValues()
{
    Exiv2::ExifData exif;
    appendAscii(exif, "Exif.Image.ImageDescription", "first");
    appendAscii(exif, "Exif.Image.Model", "Model 1");
    // Repeats the key with another tag in between, so the last one has to win even when the
    // repeats are not neighbours.
    appendAscii(exif, "Exif.Image.ImageDescription", "line one\nline two");
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(501, 10);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 3);
    exif["Exif.Image.Orientation"] = uint16_t(6);
    // With no value present yet, assigning a string makes the engine create the tag's own value
    // type, here a comment, which then parses the charset prefix.
    exif["Exif.Photo.UserComment"] = std::string("charset=\"Unicode\" Caf\xc3\xa9");
    // Stands for bulky binary data: the list shows its size, 512, and not its bytes.
    const QByteArray blob(512, '\x5a');
    const Exiv2::DataValue sizeOnly(reinterpret_cast<const Exiv2::byte*>(blob.constData()), blob.size());
    exif["Exif.Image.0x935c"] = sizeOnly;

    Pictavo container;
    QVERIFY(container.setExif(encodeRaw(exif)));
    // Taken before the list is built, to prove at the end that replacing line feeds and merging
    // repeats happens in the result only.
    const QByteArray before = container.getExifEncoded();

    LogCapture log;
    const Pictavo::TagValueMap list = container.getExifTagsDataList();
    QVERIFY(log.lines().isEmpty());
    // Repeated keys: the last one wins; line feeds become blanks.
    QCOMPARE(list.value(QStringLiteral("Exif.Image.ImageDescription")), QStringLiteral("line one line two"));
    QCOMPARE(list.value(QStringLiteral("Exif.Image.0x935c")), QStringLiteral("512"));
    QCOMPARE(list.value(QStringLiteral("Exif.Photo.UserComment")), QString::fromUtf8("Caf\xc3\xa9"));
    // Every other value is the engine's own print of that datum alone: no
    // stream state leaks from one value into the next.
    const Exiv2::ExifData reference = decodeRaw(before);
    for (const char* key : {"Exif.Photo.FNumber", "Exif.Photo.ExposureBiasValue", "Exif.Photo.FocalLength",
                            "Exif.Photo.ExposureTime", "Exif.Image.Orientation", "Exif.Image.Model"})
    {
        // findKey() gives the first match, which is enough because these keys occur once in the
        // data.
        const auto datum = reference.findKey(Exiv2::ExifKey(key));
        QCOMPARE(list.value(QString::fromLatin1(key)), QString::fromStdString(datum->print()));
    }
    // Fixed texts in addition to the loop above. 501/10 must show its decimal and 1/3 must stay a
    // fraction, even if both sides of the earlier comparison changed together.
    QCOMPARE(list.value(QStringLiteral("Exif.Photo.FocalLength")), QStringLiteral("50.1 mm"));
    QCOMPARE(list.value(QStringLiteral("Exif.Photo.ExposureTime")), QStringLiteral("1/3 s"));

    // The container keeps its own data and order: the first description is still first.
    QCOMPARE(container.getExifTagString("Exif.Image.ImageDescription"), QStringLiteral("first"));
    QCOMPARE(container.getExifEncoded(), before);
}

// A container without Exif data gives an empty list with no log entry, and an inverted filter does
// not change that.
void ExifValuesTest::dataListOfNoExif()
{
    LogCapture log;
    Pictavo empty;
    QVERIFY(empty.getExifTagsDataList().isEmpty());
    QVERIFY(empty.getExifTagsDataList({QStringLiteral("Photo")}, true).isEmpty());
    QVERIFY(log.lines().isEmpty());
}

// The test class is declared in a source file, so the code moc generates for it has to be included
// below, where the full class is known.
PICTAVO_TEST_MAIN(ExifValuesTest)
#include "tst_exifvalues.moc"

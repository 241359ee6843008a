// Exif typed values, the caption and the printable list of Exif tags.

#include "testsupport.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;

namespace
{

class HookedPictavo : public Pictavo
{
public:
    bool setProgramId(bool on) const override
    {
        arguments << on;
        return allow;
    }
    mutable QList<bool> arguments;
    bool allow = true;
};

QByteArray encodeRaw(const Exiv2::ExifData& exif)
{
    Exiv2::Blob blob;
    PictavoIface::Engine::encodeExif(blob, Exiv2::bigEndian, exif);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size()));
}

Exiv2::ExifData decodeRaw(const QByteArray& bytes)
{
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                              static_cast<uint32_t>(bytes.size()));
    return exif;
}

// Values of every datum with @p key, in order.
QStringList valuesOf(const Exiv2::ExifData& exif, const char* key)
{
    QStringList result;
    for (const Exiv2::Exifdatum& datum : exif)
        if (datum.key() == key)
            result << QString::fromStdString(datum.toString());
    return result;
}

void appendAscii(Exiv2::ExifData& exif, const char* key, const std::string& text)
{
    const Exiv2::AsciiValue value(text);
    exif.add(Exiv2::ExifKey(key), &value);
}

void appendComment(Exiv2::ExifData& exif, const std::string& text)
{
    const Exiv2::CommentValue value(text);
    exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &value);
}

} // namespace

class ExifValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captionRead_data();
    void captionRead();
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

// ---- caption ----

void ExifValuesTest::captionRead_data()
{
    QTest::addColumn<QString>("userComment");   // null: no datum
    QTest::addColumn<QString>("description");   // null: no datum
    QTest::addColumn<QString>("expected");

    const QString none;
    QTest::newRow("comment first") << QStringLiteral("charset=Ascii Beach") << QStringLiteral("Holiday")
                                   << QStringLiteral("Beach");
    QTest::newRow("blank comment, description") << QStringLiteral("charset=Ascii    ") << QStringLiteral("Holiday")
                                                << QStringLiteral("Holiday");
    QTest::newRow("comment kept untrimmed") << QStringLiteral("charset=Ascii   word  ") << none
                                            << QStringLiteral("  word  ");
    QTest::newRow("description kept untrimmed") << none << QStringLiteral(" Holiday ") << QStringLiteral(" Holiday ");
    QTest::newRow("camera text with blanks") << none << QStringLiteral("OLYMPUS DIGITAL CAMERA   ") << none;
    QTest::newRow("camera text, blank comment") << QStringLiteral("charset=Ascii  ")
                                                << QStringLiteral(" MINOLTA DIGITAL CAMERA") << none;
    QTest::newRow("camera text") << none << QStringLiteral("SONY DSC") << none;
    QTest::newRow("camera text in other case") << none << QStringLiteral("Sony DSC") << QStringLiteral("Sony DSC");
    QTest::newRow("camera text as comment") << QStringLiteral("charset=Ascii SONY DSC") << none
                                            << QStringLiteral("SONY DSC");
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
    appendAscii(exif, "Exif.Image.Make", "Maker");
    if (!userComment.isNull())
        appendComment(exif, userComment.toStdString());
    if (!description.isNull())
        appendAscii(exif, "Exif.Image.ImageDescription", description.toStdString());
    Pictavo container;
    QVERIFY(container.setExif(encodeRaw(exif)));

    LogCapture log;
    const QString caption = container.getExifComment();
    QCOMPARE(caption, expected);
    QCOMPARE(caption.isNull(), expected.isNull());
    QVERIFY(log.lines().isEmpty());
}

void ExifValuesTest::captionWrite_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("description");   // the raw bytes written
    QTest::addColumn<QByteArray>("commentStart");  // character-set code of the comment

    QTest::newRow("ascii") << QStringLiteral("Beach") << QByteArray("Beach\0", 6) << QByteArray("ASCII\0\0\0", 8);
    QTest::newRow("empty") << QStringLiteral("") << QByteArray("\0", 1) << QByteArray("ASCII\0\0\0", 8);
    QTest::newRow("e-acute") << QString::fromUtf8("Caf\xc3\xa9") << QByteArray("Caf\xe9\0", 5)
                             << QByteArray("UNICODE\0", 8);
    QTest::newRow("euro") << QString::fromUtf8("5 \xe2\x82\xac") << QByteArray("5 ?\0", 4)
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
    container.arguments.clear();

    QVERIFY(container.setExifComment(QString(), false));
    // The hook first with the caller's argument, then once per removal.
    QCOMPARE(container.arguments, (QList<bool>{false, true, true}));
    QVERIFY(container.getExifTagData("Exif.Image.ImageDescription").isEmpty());
    QVERIFY(container.getExifTagData("Exif.Photo.UserComment").isEmpty());
    QVERIFY(container.getExifComment().isNull());
    QCOMPARE(container.getExifTagString("Exif.Image.Make"), QStringLiteral("Maker"));

    container.arguments.clear();
    QVERIFY(container.setExifComment(QStringLiteral("Again"), false));
    QCOMPARE(container.arguments, (QList<bool>{false, true, true, false}));
}

void ExifValuesTest::captionRemovesFirstOfRepeated()
{
    Exiv2::ExifData exif;
    for (const char* text : {"d1", "d2", "d3"})
        appendAscii(exif, "Exif.Image.ImageDescription", text);
    for (const char* text : {"charset=Ascii c1", "charset=Ascii c2", "charset=Ascii c3"})
        appendComment(exif, text);
    Pictavo container;
    QVERIFY(container.setExif(encodeRaw(exif)));

    // The first of each goes, the next one takes the new text, the last stays.
    QVERIFY(container.setExifComment(QStringLiteral("new")));
    const Exiv2::ExifData after = decodeRaw(container.getExifEncoded());
    QCOMPARE(valuesOf(after, "Exif.Image.ImageDescription"), (QStringList{"new", "d3"}));
    QCOMPARE(valuesOf(after, "Exif.Photo.UserComment"),
             (QStringList{"charset=Ascii new", "charset=Ascii c3"}));
}

void ExifValuesTest::captionHookRefusal()
{
    HookedPictavo container;
    QVERIFY(container.setExifComment(QStringLiteral("Kept")));
    container.allow = false;
    container.arguments.clear();
    QVERIFY(!container.setExifComment(QStringLiteral("Other")));
    QVERIFY(!container.setExifComment(QString()));
    QCOMPARE(container.arguments, (QList<bool>{true, true}));
    QCOMPARE(container.getExifComment(), QStringLiteral("Kept"));
    QCOMPARE(container.getExifTagString("Exif.Image.ImageDescription"), QStringLiteral("Kept"));
}

void ExifValuesTest::captionReadsBackInExifTool()
{
    const QString caption = QString::fromUtf8("Caf\xc3\xa9 5 \xe2\x82\xac");
    Pictavo container;
    QVERIFY(container.setExifComment(caption));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("caption.jpg"));
    QVERIFY(writeImageFile(path, "JPEG"));
    const Exiv2::ExifData exif = decodeRaw(container.getExifEncoded());
    QVERIFY(editWithEngine(path, [&](Exiv2::Image& image) { image.setExifData(exif); }));

    int rc = -1;
    const QByteArray comment = runProgram(QStringLiteral("exiftool"),
                                          {QStringLiteral("-b"), QStringLiteral("-EXIF:UserComment"), path}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(QString::fromUtf8(comment), caption);
    const QByteArray description = runProgram(
        QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-EXIF:ImageDescription"), path}, &rc);
    QCOMPARE(description, QByteArray("Caf\xe9 5 ?"));

    Pictavo reloaded(path);
    QCOMPARE(reloaded.getExifComment(), caption);
}

// ---- data list ----

void ExifValuesTest::dataListFilters_data()
{
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QStringList>("keys");

    const QStringList all{"Exif.GPSInfo.GPSLatitudeRef", "Exif.Image.ExifTag", "Exif.Image.GPSTag",
                          "Exif.Image.Make", "Exif.Photo.ISOSpeedRatings", "Exif.Photo.UserComment"};
    QTest::newRow("no filter") << QStringList() << false << all;
    QTest::newRow("no filter, inverted") << QStringList() << true << all;
    QTest::newRow("Photo") << QStringList{"Photo"} << false
                           << QStringList{"Exif.Photo.ISOSpeedRatings", "Exif.Photo.UserComment"};
    QTest::newRow("not Photo") << QStringList{"Photo"} << true
                               << QStringList{"Exif.GPSInfo.GPSLatitudeRef", "Exif.Image.ExifTag",
                                              "Exif.Image.GPSTag", "Exif.Image.Make"};
    QTest::newRow("photo in lower case") << QStringList{"photo"} << false << QStringList();
    QTest::newRow("not photo in lower case") << QStringList{"photo"} << true << all;
    QTest::newRow("two groups") << QStringList{"GPSInfo", "Image"} << false
                                << QStringList{"Exif.GPSInfo.GPSLatitudeRef", "Exif.Image.ExifTag",
                                               "Exif.Image.GPSTag", "Exif.Image.Make"};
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
    appendAscii(exif, "Exif.Image.ImageDescription", "line one\nline two");
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(501, 10);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 3);
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.UserComment"] = std::string("charset=\"Unicode\" Caf\xc3\xa9");
    const QByteArray blob(512, '\x5a');
    const Exiv2::DataValue sizeOnly(reinterpret_cast<const Exiv2::byte*>(blob.constData()), blob.size());
    exif["Exif.Image.0x935c"] = sizeOnly;

    Pictavo container;
    QVERIFY(container.setExif(encodeRaw(exif)));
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
        const auto datum = reference.findKey(Exiv2::ExifKey(key));
        QCOMPARE(list.value(QString::fromLatin1(key)), QString::fromStdString(datum->print()));
    }
    QCOMPARE(list.value(QStringLiteral("Exif.Photo.FocalLength")), QStringLiteral("50.1 mm"));
    QCOMPARE(list.value(QStringLiteral("Exif.Photo.ExposureTime")), QStringLiteral("1/3 s"));

    // The container keeps its own data and order: the first description is still first.
    QCOMPARE(container.getExifTagString("Exif.Image.ImageDescription"), QStringLiteral("first"));
    QCOMPARE(container.getExifEncoded(), before);
}

void ExifValuesTest::dataListOfNoExif()
{
    LogCapture log;
    Pictavo empty;
    QVERIFY(empty.getExifTagsDataList().isEmpty());
    QVERIFY(empty.getExifTagsDataList({QStringLiteral("Photo")}, true).isEmpty());
    QVERIFY(log.lines().isEmpty());
}

PICTAVO_TEST_MAIN(ExifValuesTest)
#include "tst_exifvalues.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Text in every family round-trips through the library, ExifTool and the
// exiv2 tool, whatever the process locale. The binary runs once under
// C.UTF-8 and once under a Latin-1 locale (PICTAVO_TEST_LOCALE=latin1, see
// main() below), skipping that run where the machine has no such locale.

#include "exiffixtures.h"
#include "iptcfixtures.h"

#include "core/qtcompat_p.h"

#include <QSaveFile>
#include <QScopeGuard>
#include <QTextCodec>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <langinfo.h>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace IptcFixtures;

namespace
{

const char* const artistKey = "Exif.Image.Artist";
const char* const captionKey = "Iptc.Application2.Caption";

/// The locale this run was asked for and found; empty when none was found.
QByteArray& runLocale()
{
    static QByteArray name;
    return name;
}

bool latin1Run()
{
    return qgetenv("PICTAVO_TEST_LOCALE") == "latin1";
}

/// True when the text survives the process locale's 8-bit encoding, so it
/// can be handed to a child process as an argument.
bool fitsLocale(const QString& text)
{
    return QString::fromLocal8Bit(text.toLocal8Bit()) == text;
}

bool haveTools()
{
    return !runProgram(QStringLiteral("exiftool"), {QStringLiteral("-ver")}).isEmpty()
           && !runProgram(QStringLiteral("exiv2"), {QStringLiteral("-V")}).isEmpty();
}

/// ExifTool with its arguments in a UTF-8 argument file: the command line
/// would carry them in the locale's encoding, and ExifTool takes UTF-8.
QByteArray exiftool(const QTemporaryDir& dir, const QStringList& arguments, int* rc = nullptr)
{
    QSaveFile file(dir.filePath(QStringLiteral("exiftool.args")));
    if (!file.open(QIODevice::WriteOnly))
        return QByteArray();
    file.write(arguments.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (!file.commit())
        return QByteArray();
    return runProgram(QStringLiteral("exiftool"), {QStringLiteral("-@"), file.fileName()}, rc);
}

/// The raw bytes of @p key as the exiv2 tool prints its value.
QByteArray exiv2Value(const QString& path, const char* key)
{
    QByteArray out = runProgram(QStringLiteral("exiv2"), {QStringLiteral("-q"), QStringLiteral("-Pv"),
                                                          QStringLiteral("-K"), QString::fromLatin1(key), path});
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

QString newJpeg(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    return writeImageFile(path, "JPEG") ? path : QString();
}

void textRows()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("Jorg Muller");
    QTest::newRow("latin-1 letters") << QString::fromUtf8("J\u00f6rg M\u00fcller, caf\u00e9 \u00a9");
    QTest::newRow("euro") << QString::fromUtf8("5 \u20ac");
    QTest::newRow("cjk") << QString::fromUtf8("\u6771\u4eac\u306e\u6a4b");
    QTest::newRow("emoji") << QString::fromUtf8("smile \U0001F600");
}

/// IIM bytes made by the raw engine: datasets as (key, stored bytes).
Exiv2::IptcData rawIptc(const Datasets& datasets)
{
    return engineIptc(encodeIptc(datasets));
}

QStringList lines(const QByteArray& out)
{
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exifText_data() { textRows(); }
    void exifText();
    void exifLegacyLatin1();
    void exifWrittenByExifTool_data() { textRows(); }
    void exifWrittenByExifTool();
    void iptcText_data() { textRows(); }
    void iptcText();
    void iptcLists_data() { textRows(); }
    void iptcLists();
    void iptcWrittenByExifTool_data();
    void iptcWrittenByExifTool();
    void markerKeepsUntouchedLatin1();
    void iptcMarkerIsHonoured();
    void iptcLimitsCountBytes_data();
    void iptcLimitsCountBytes();
    void commentsAndXmp_data() { textRows(); }
    void commentsAndXmp();
    void toolPrintsWhatLibraryReads();
};

void TextTest::initTestCase()
{
    if (runLocale().isEmpty())
        QSKIP(latin1Run() ? "no Latin-1 locale on this machine" : "no UTF-8 locale on this machine");
    QCOMPARE(QByteArray(nl_langinfo(CODESET)), latin1Run() ? QByteArray("ISO-8859-1") : QByteArray("UTF-8"));
    // The local 8-bit encoding the library decodes with: the locale's, as
    // main() set it (Qt 6's own QString::fromLocal8Bit is UTF-8 always).
    QCOMPARE(QtCompat::fromLocal8Bit(latin1Run() ? "\xe9" : "\xc3\xa9"), QString(QChar(0xe9)));
}

void TextTest::exifText()
{
    QFETCH(QString, text);
    LogCapture log;

    Pictavo meta;
    QVERIFY(meta.setExifTagString(artistKey, text));
    QCOMPARE(meta.getExifTagData(artistKey), text.toUtf8() + '\0');
    QCOMPARE(meta.getExifTagString(artistKey), text);
    QCOMPARE(meta.getExifTagVariant(artistKey).toString(), text);
    QCOMPARE(meta.getExifTagsDataList().value(QString::fromLatin1(artistKey)), text);
    QCOMPARE(meta.createExifUserStringFromValue(artistKey, text), text);
    // The caption writes the description as Exif text too.
    QVERIFY(meta.setExifComment(text));
    QCOMPARE(meta.getExifTagData("Exif.Image.ImageDescription"), text.toUtf8() + '\0');
    QVERIFY(meta.removeExifTag("Exif.Photo.UserComment"));
    QCOMPARE(meta.getExifComment(), text);

    if (!haveTools())
        QSKIP("exiftool or exiv2 not installed");
    QTemporaryDir dir;
    const QString path = newJpeg(dir, QStringLiteral("exif.jpg"));
    QVERIFY(meta.save(path));
    QCOMPARE(exiftool(dir, {QStringLiteral("-b"), QStringLiteral("-EXIF:Artist"), path}), text.toUtf8());
    QCOMPARE(exiv2Value(path, artistKey), text.toUtf8());
    QCOMPARE(Pictavo(path).getExifTagString(artistKey), text);
    QVERIFY(log.criticals().isEmpty());
}

void TextTest::exifLegacyLatin1()
{
    // Latin-1 as this library and many cameras wrote it: read as Latin-1
    // whatever the locale, since the bytes are not UTF-8.
    Exiv2::ExifData exif;
    exif[artistKey] = std::string("J\xf6rg M\xfcller \xa9");
    exif["Exif.Image.ImageDescription"] = std::string("Caf\xe9");
    Pictavo meta;
    QVERIFY(meta.setExif(ExifFixtures::encodeRaw(exif)));
    const QString expected = QString::fromUtf8("J\u00f6rg M\u00fcller \u00a9");
    QCOMPARE(meta.getExifTagString(artistKey), expected);
    QCOMPARE(meta.getExifTagVariant(artistKey).toString(), expected);
    QCOMPARE(meta.getExifTagsDataList().value(QString::fromLatin1(artistKey)), expected);
    QCOMPARE(meta.getExifComment(), QString::fromUtf8("Caf\u00e9"));
}

void TextTest::exifWrittenByExifTool()
{
    QFETCH(QString, text);
    if (!haveTools())
        QSKIP("exiftool or exiv2 not installed");
    QTemporaryDir dir;
    const QString path = newJpeg(dir, QStringLiteral("exiftool.jpg"));
    int rc = -1;
    exiftool(
        dir,
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-EXIF:Artist=") + text, path},
        &rc);
    QCOMPARE(rc, 0);
    const Pictavo meta(path);
    QCOMPARE(meta.getExifTagString(artistKey), text);
    QCOMPARE(meta.getExifTagsDataList().value(QString::fromLatin1(artistKey)), text);
}

void TextTest::iptcText()
{
    QFETCH(QString, text);
    LogCapture log;

    Pictavo meta;
    QVERIFY(meta.setIptcTagString(captionKey, text));
    QCOMPARE(meta.getIptcTagData(captionKey), text.toUtf8());
    QCOMPARE(meta.getIptcTagString(captionKey), text);
    QCOMPARE(meta.getIptcTagsStringList(captionKey), QStringList{text});
    QCOMPARE(meta.getIptcTagsDataList().value(QString::fromLatin1(captionKey)), text);

    if (!haveTools())
        QSKIP("exiftool or exiv2 not installed");
    QTemporaryDir dir;
    const QString path = newJpeg(dir, QStringLiteral("iptc.jpg"));
    QVERIFY(meta.save(path));
    QCOMPARE(exiftool(dir, {QStringLiteral("-b"), QStringLiteral("-IPTC:Caption-Abstract"), path}), text.toUtf8());
    QCOMPARE(exiv2Value(path, captionKey), text.toUtf8());
    QCOMPARE(Pictavo(path).getIptcTagString(captionKey), text);

    // ExifTool writing UTF-8 with the marker.
    int rc = -1;
    exiftool(dir,
             {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-charset"),
              QStringLiteral("iptc=UTF8"), QStringLiteral("-IPTC:CodedCharacterSet=UTF8"),
              QStringLiteral("-IPTC:City=") + text, path},
             &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(Pictavo(path).getIptcTagString("Iptc.Application2.City"), text);
    QVERIFY(log.criticals().isEmpty());
}

void TextTest::iptcLists()
{
    QFETCH(QString, text);
    Pictavo meta;
    const QStringList entries{text, QStringLiteral("plain")};
    QVERIFY(meta.setIptcKeywords({}, entries));
    QVERIFY(meta.setIptcSubjects({}, entries));
    QVERIFY(meta.setIptcSubCategories({}, {text}));
    QCOMPARE(meta.getIptcKeywords(), entries);
    QCOMPARE(meta.getIptcSubjects(), entries);
    QCOMPARE(meta.getIptcSubCategories(), QStringList{text});
    QCOMPARE(meta.getIptcTagsDataList().value(QStringLiteral("Iptc.Application2.Keywords")),
             entries.join(QLatin1String(", ")));
    // The old entries are compared with the stored text as it reads.
    QVERIFY(meta.setIptcKeywords({text}, {}));
    QCOMPARE(meta.getIptcKeywords(), QStringList{QStringLiteral("plain")});
    QVERIFY(meta.setIptcSubjects({text}, {}));
    QCOMPARE(meta.getIptcSubjects(), QStringList{QStringLiteral("plain")});
}

void TextTest::iptcWrittenByExifTool_data()
{
    QTest::addColumn<QString>("text");
    // What Latin-1 can hold, as ExifTool writes it by default: no marker.
    QTest::newRow("ascii") << QStringLiteral("Zurich");
    QTest::newRow("latin-1 letters") << QString::fromUtf8("Z\u00fcrich caf\u00e9 \u00a9");
}

void TextTest::iptcWrittenByExifTool()
{
    QFETCH(QString, text);
    if (!haveTools())
        QSKIP("exiftool or exiv2 not installed");
    QTemporaryDir dir;
    const QString path = newJpeg(dir, QStringLiteral("latin.jpg"));
    int rc = -1;
    exiftool(dir,
             {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-charset"),
              QStringLiteral("iptc=Latin"), QStringLiteral("-IPTC:Caption-Abstract=") + text,
              QStringLiteral("-IPTC:Keywords=") + text, QStringLiteral("-IPTC:Keywords=other"), path},
             &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(exiv2Value(path, captionKey), text.toLatin1());
    QVERIFY(exiv2Value(path, "Iptc.Envelope.CharacterSet").isEmpty());

    Pictavo meta(path);
    QCOMPARE(meta.getIptcTagString(captionKey), text);
    QCOMPARE(meta.getIptcKeywords(), (QStringList{text, QStringLiteral("other")}));
    QCOMPARE(meta.getIptcTagsDataList().value(QString::fromLatin1(captionKey)), text);

    // Removing the keyword finds it; the caption the write did not touch
    // keeps its meaning once the marker is set.
    QVERIFY(meta.setIptcKeywords({text}, {}));
    QCOMPARE(meta.getIptcKeywords(), QStringList{QStringLiteral("other")});
    QCOMPARE(meta.getIptcTagString(captionKey), text);
    QVERIFY(meta.save(path));
    QCOMPARE(lines(exiftool(dir, {QStringLiteral("-s3"), QStringLiteral("-IPTC:CodedCharacterSet"),
                                  QStringLiteral("-IPTC:Caption-Abstract"), QStringLiteral("-IPTC:Keywords"), path})),
             (QStringList{QStringLiteral("UTF8"), text, QStringLiteral("other")}));
    QCOMPARE(exiv2Value(path, captionKey), text.toUtf8());
}

void TextTest::markerKeepsUntouchedLatin1()
{
    // The datasets of a picture whose IPTC has Latin-1 bytes and no marker
    // (a copyright line with the copyright sign, a by-line with i-acute),
    // and a date that is no text.
    const QString copyright = QString::fromUtf8("\u00a9 2004 Nobody");
    const QString byline = QString::fromUtf8("Photographer\u00eds Mate");
    Exiv2::IptcData iptc = rawIptc({{"Iptc.Application2.Copyright", "\xa9 2004 Nobody"},
                                    {"Iptc.Application2.Byline", "Photographer\xeds Mate"},
                                    {"Iptc.Application2.Keywords", "Green"}});
    iptc["Iptc.Application2.DateCreated"] = std::string("2004-07-13");

    Pictavo meta;
    QVERIFY(meta.setIptc(PictavoIface::Engine::toByteArray(Exiv2::IptcParser::encode(iptc))));
    QCOMPARE(meta.getIptcTagString("Iptc.Application2.Copyright"), copyright);
    QCOMPARE(meta.getIptcTagString("Iptc.Application2.Byline"), byline);

    // Each kind of text write sets the marker; none changes the others' meaning.
    Pictavo caption(meta.data());
    QVERIFY(caption.setIptcTagString(captionKey, QStringLiteral("new")));
    Pictavo keywords(meta.data());
    QVERIFY(keywords.setIptcKeywords({}, {QString::fromUtf8("Gr\u00fcn")}));
    Pictavo program(meta.data());
    QVERIFY(program.setImageProgramId(QString::fromUtf8("Pr\u00f6gram"), QStringLiteral("1")));
    for (const Pictavo* written : {&caption, &keywords, &program})
    {
        QCOMPARE(written->getIptcTagData("Iptc.Envelope.CharacterSet"), QByteArray("\x1b%G"));
        QCOMPARE(written->getIptcTagData("Iptc.Application2.Copyright"), copyright.toUtf8());
        QCOMPARE(written->getIptcTagString("Iptc.Application2.Copyright"), copyright);
        QCOMPARE(written->getIptcTagString("Iptc.Application2.Byline"), byline);
        QCOMPARE(written->getIptcTagString("Iptc.Application2.DateCreated"), QStringLiteral("2004-07-13"));
    }
    QCOMPARE(program.getIptcTagString("Iptc.Application2.Program"), QString::fromUtf8("Pr\u00f6gram"));

    if (!haveTools())
        QSKIP("exiftool or exiv2 not installed");
    QTemporaryDir dir;
    const QString path = newJpeg(dir, QStringLiteral("smiley.jpg"));
    QVERIFY(keywords.save(path));
    QCOMPARE(lines(exiftool(dir, {QStringLiteral("-s3"), QStringLiteral("-IPTC:CopyrightNotice"),
                                  QStringLiteral("-IPTC:By-line"), path})),
             (QStringList{copyright, byline}));
    QCOMPARE(exiv2Value(path, "Iptc.Application2.Copyright"), copyright.toUtf8());
}

void TextTest::iptcMarkerIsHonoured()
{
    // With the marker the bytes are UTF-8, as the caption of a navy picture
    // holds them; the string getter and the list readers agree.
    const QString caption = QString::fromUtf8("The Navy\u00eds newest carrier");
    Pictavo meta;
    QVERIFY(meta.setIptc(encodeIptc({{"Iptc.Envelope.CharacterSet", "\x1b%G"},
                                     {captionKey, "The Navy\xc3\xads newest carrier"},
                                     {"Iptc.Application2.SuppCategory", "\xc3\xa9t\xc3\xa9"}})));
    QCOMPARE(meta.getIptcTagString(captionKey), caption);
    QCOMPARE(meta.getIptcTagsStringList(captionKey), QStringList{caption});
    QCOMPARE(meta.getIptcSubCategories(), QStringList{QString::fromUtf8("\u00e9t\u00e9")});
    QCOMPARE(meta.getIptcTagsDataList().value(QString::fromLatin1(captionKey)), caption);
    QCOMPARE(meta.getIptcTagsDataList().value(QStringLiteral("Iptc.Envelope.CharacterSet")), QStringLiteral("UTF-8"));
}

void TextTest::iptcLimitsCountBytes_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("stored");
    const QString e = QString::fromUtf8("\u00e9");
    const QString smile = QString::fromUtf8("\U0001F600");
    QTest::newRow("40 e-acute: 32 fit") << e.repeated(40) << e.repeated(32);
    QTest::newRow("boundary falls inside a letter")
        << QLatin1String("a") + e.repeated(40) << QLatin1String("a") + e.repeated(31);
    QTest::newRow("emoji: 16 fit") << smile.repeated(20) << smile.repeated(16);
    QTest::newRow("64 ascii stay") << QString(64, QLatin1Char('k')) << QString(64, QLatin1Char('k'));
}

void TextTest::iptcLimitsCountBytes()
{
    QFETCH(QString, entry);
    QFETCH(QString, stored);
    Pictavo meta;
    QVERIFY(meta.setIptcKeywords({}, {entry}));
    QVERIFY(meta.getIptcTagData("Iptc.Application2.Keywords").size() <= 64);
    QCOMPARE(meta.getIptcKeywords(), QStringList{stored});
    // The generic setter counts its limit the same way.
    QVERIFY(meta.setIptcTagsStringList("Iptc.Application2.Keywords", 6, {}, {QString::fromUtf8("ab\u20ac\u20ac")}));
    QCOMPARE(meta.getIptcKeywords().last(), QString::fromUtf8("ab\u20ac"));
}

void TextTest::commentsAndXmp()
{
    QFETCH(QString, text);
    Pictavo meta;
    // The file comment holds bytes; UTF-8 reads back whatever the locale.
    QVERIFY(meta.setComments(text.toUtf8()));
    QCOMPARE(meta.getCommentsDecoded(), text);
    // The user comment carries its character set. The engine stores a
    // Unicode comment as UCS-2, which has no room for characters beyond the
    // Basic Multilingual Plane: only the rows without them are checked.
    const bool ucs2 = std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
    QVERIFY(meta.setExifComment(text));
    if (ucs2)
    {
        QCOMPARE(meta.getExifComment(), text);
        QCOMPARE(meta.getExifTagsDataList().value(QStringLiteral("Exif.Photo.UserComment")), text);
    }
    QVERIFY(meta.setXmpTagString("Xmp.photoshop.Headline", text));
    QCOMPARE(meta.getXmpTagString("Xmp.photoshop.Headline"), text);
    QCOMPARE(meta.getXmpTagVariant("Xmp.photoshop.Headline").toString(), text);

    if (!haveTools())
        QSKIP("exiftool or exiv2 not installed");
    QTemporaryDir dir;
    const QString path = newJpeg(dir, QStringLiteral("comments.jpg"));
    QVERIFY(meta.save(path));
    QCOMPARE(lines(exiftool(
                 dir, {QStringLiteral("-s3"), QStringLiteral("-File:Comment"), QStringLiteral("-XMP:Headline"), path})),
             (QStringList{text, text}));
    QCOMPARE(exiv2Value(path, "Xmp.photoshop.Headline"), text.toUtf8());
    const Pictavo reloaded(path);
    QCOMPARE(reloaded.getCommentsDecoded(), text);
    if (ucs2)
    {
        QCOMPARE(lines(exiftool(dir, {QStringLiteral("-s3"), QStringLiteral("-EXIF:UserComment"), path})),
                 QStringList{text});
        QCOMPARE(reloaded.getExifComment(), text);
    }
    QCOMPARE(reloaded.getXmpTagString("Xmp.photoshop.Headline"), text);
}

void TextTest::toolPrintsWhatLibraryReads()
{
    const QString tool = QStringLiteral(PICTAVO_TOOL_PATH);
    if (tool.isEmpty())
        QSKIP("the tool is not built");
    if (!haveTools())
        QSKIP("exiftool or exiv2 not installed");

    // The tool decodes its arguments with its own Qt's local encoding:
    // hand them over in that one.
    QTextCodec* const local = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(nullptr);
    const auto restore = qScopeGuard([local] { QTextCodec::setCodecForLocale(local); });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raw.tif"));
    QVERIFY(writeImageFile(path, "TIFF"));
    const QString artist = QString::fromUtf8("J\u00f6rg M\u00fcller");
    QVERIFY(fitsLocale(artist));
    int rc = -1;
    runProgram(tool, {QStringLiteral("set"), path, QStringLiteral("Exif.Image.Artist=") + artist}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(QString::fromUtf8(runProgram(tool, {QStringLiteral("get"), path, QString::fromLatin1(artistKey)})),
             QStringLiteral("Exif.Image.Artist: ") + artist + QLatin1Char('\n'));
    QCOMPARE(exiftool(dir, {QStringLiteral("-b"), QStringLiteral("-EXIF:Artist"), path}), artist.toUtf8());

    // Keywords ExifTool wrote in Latin-1 are listed and removed by their text.
    exiftool(dir,
             {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-charset"),
              QStringLiteral("iptc=Latin"), QString::fromUtf8("-IPTC:Keywords=caf\u00e9"),
              QStringLiteral("-IPTC:Keywords=tea"), QString::fromUtf8("-IPTC:City=Z\u00fcrich"), path},
             &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(lines(runProgram(tool, {QStringLiteral("keywords"), path})),
             (QStringList{QString::fromUtf8("caf\u00e9"), QStringLiteral("tea")}));
    runProgram(tool, {QStringLiteral("keywords"), path, QStringLiteral("--remove"), QString::fromUtf8("caf\u00e9")},
               &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(lines(runProgram(tool, {QStringLiteral("keywords"), path})), QStringList{QStringLiteral("tea")});
    QCOMPARE(lines(exiftool(dir, {QStringLiteral("-s3"), QStringLiteral("-IPTC:City"), path})),
             QStringList{QString::fromUtf8("Z\u00fcrich")});
}

/// Picks the locale of this run before Qt reads it: a UTF-8 one (C.UTF-8
/// first), or with PICTAVO_TEST_LOCALE=latin1 the first Latin-1 locale the
/// machine has.
static void chooseLocale()
{
    QList<QByteArray> candidates;
    if (latin1Run())
        candidates << "de_DE.ISO-8859-1"
                   << "en_US.ISO-8859-1"
                   << "fr_FR.ISO-8859-1"
                   << "de_DE"
                   << "en_US";
    else
        candidates << "C.UTF-8"
                   << "C.utf8"
                   << "en_US.UTF-8";
    if (FILE* list = popen("locale -a 2>/dev/null", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, list))
            candidates << QByteArray(line).trimmed();
        pclose(list);
    }
    const QByteArray wanted = latin1Run() ? "ISO-8859-1" : "UTF-8";
    for (const QByteArray& name : qAsConst(candidates))
    {
        if (name.isEmpty() || !std::setlocale(LC_ALL, name.constData()))
            continue;
        if (wanted == nl_langinfo(CODESET))
        {
            runLocale() = name;
            qputenv("LC_ALL", name);
            break;
        }
    }
    std::setlocale(LC_ALL, "C");
}

int main(int argc, char** argv)
{
    chooseLocale();
    QCoreApplication app(argc, argv); // takes the locale from LC_ALL
    // A Qt built with ICU decodes local 8-bit text as UTF-8 whatever the
    // locale; others follow the locale. The Latin-1 run takes the locale's
    // encoding either way, as the second kind does.
    if (latin1Run() && !runLocale().isEmpty())
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    Pictavo::initializeExiv2();
    TextTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int rc = QTest::qExec(&test, argc, argv);
    Pictavo::cleanupExiv2();
    return rc;
}

#include "tst_text.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Sidecar names: the base-name form other programs use (IMG.xmp beside
// IMG.JPG), read when the image's own sidecar is missing and written when the
// container is set so; the default reads and writes IMG.JPG.xmp only.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using PictavoIface::Pictavo;
using PictavoIface::Engine::ImagePtr;
using namespace TestSupport;

namespace
{

/// A sidecar at @p path whose title says which one it is.
bool writeSidecar(const QString& path, const char* title)
{
    ImagePtr sidecar = TestSupport::createSidecar(path);
    // The lang= prefix sets the language of the alternative, so "lang=x-default own" is stored as
    // the text "own" under x-default, and readFallback() compares with "own" alone.
    sidecar->xmpData()["Xmp.dc.title"] = std::string("lang=x-default ") + title;
    // Both kinds of sidecar carry the same label, so its presence shows that some sidecar was
    // read, while the title tells which.
    sidecar->xmpData()["Xmp.xmp.Label"] = std::string("Red");
    sidecar->writeMetadata();
    return QFileInfo::exists(path);
}

// Here -K picks the one key, -Pv prints its bare value and -q silences warnings; trimming drops
// the line end, so the result compares directly with the expected text.
QString exiv2Tool(const QString& path, const char* key)
{
    return QString::fromUtf8(runProgram(QStringLiteral("exiv2"), {QStringLiteral("-q"), QStringLiteral("-K"),
                                                                  QLatin1String(key), QStringLiteral("-Pv"), path}))
        .trimmed();
}

// With -s3 ExifTool prints values without tag names. An absent tag therefore gives an empty
// string, which loadedBaseNameSidecarIsRewritten() relies on to show that the label is gone.
QString exifTool(const QString& path, const char* tag)
{
    return QString::fromUtf8(runProgram(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QLatin1String(tag), path}))
        .trimmed();
}

// Hidden files are listed too, so a leftover dot file would make a comparison fail. The order is
// by name, which the expected lists must follow.
QStringList entries(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class SidecarNamesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs each slot with the one of the same name ending in _data and runs it once per
    // row, so the names must stay matched.
    void sidecarFilePath_data();
    void sidecarFilePath();
    void readFallback_data();
    void readFallback();
    void writeName_data();
    void writeName();
    void loadedBaseNameSidecarIsRewritten();
    void settingsAreCopied();

private:
    QString newDirectory();
    // Shared by all tests and deleted with its contents when the test object goes.
    QTemporaryDir m_dir;
    int m_directories = 0;
};

// Gives each caller a numbered folder of its own ("1", "2" and so on) under the shared one.
// Without this, sidecars from an earlier row would be picked up by the next load and spoil the
// directory listings.
QString SidecarNamesTest::newDirectory()
{
    const QString path = m_dir.filePath(QString::number(++m_directories));
    QDir().mkpath(path);
    return path;
}

void SidecarNamesTest::sidecarFilePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("baseName");

    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("suffix") << "/a/IMG_1.JPG"
                            << "/a/IMG_1.JPG.xmp"
                            << "/a/IMG_1.xmp";
    // Only the last suffix is replaced: b.c.JPG becomes b.c.xmp, not b.xmp.
    QTest::newRow("two dots") << "/a/b.c.JPG"
                              << "/a/b.c.JPG.xmp"
                              << "/a/b.c.xmp";
    QTest::newRow("relative") << "IMG_1.nef"
                              << "IMG_1.nef.xmp"
                              << "IMG_1.xmp";
    // With no suffix to cut, both forms agree. Cutting at the last dot of the whole path would
    // wrongly give /a.xmp.
    QTest::newRow("dot in a folder only") << "/a.b/IMG"
                                          << "/a.b/IMG.xmp"
                                          << "/a.b/IMG.xmp";
    // A leading dot starts the name rather than a suffix; cutting there would leave /a/.xmp.
    QTest::newRow("hidden file") << "/a/.IMG"
                                 << "/a/.IMG.xmp"
                                 << "/a/.IMG.xmp";
    // A base name would make a standalone XMP file its own sidecar.
    QTest::newRow("XMP file") << "/a/IMG.XMP"
                              << "/a/IMG.XMP.xmp"
                              << "/a/IMG.XMP.xmp";
}

void SidecarNamesTest::sidecarFilePath()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(QString, baseName);

    QCOMPARE(Pictavo::sidecarFilePath(path, Pictavo::SidecarOfFileName), fileName);
    // The call without a name choice must keep giving the file-name form.
    QCOMPARE(Pictavo::sidecarFilePathForFile(path), fileName);
    QCOMPARE(Pictavo::sidecarFilePath(path, Pictavo::SidecarOfBaseName), baseName);
    // QCOMPARE treats null and empty strings as equal, so nullness needs its own check: null for
    // an empty path and for no other row.
    QCOMPARE(Pictavo::sidecarFilePath(path, Pictavo::SidecarOfBaseName).isNull(), path.isEmpty());
}

void SidecarNamesTest::readFallback_data()
{
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("ownSidecar");
    QTest::addColumn<bool>("baseSidecar");
    QTest::addColumn<QString>("title");

    // The base-name sidecar is present here, so an empty title proves it was ignored, not that it
    // was absent. A null title in a row means that no sidecar is to be read.
    QTest::newRow("default: base name not read") << false << false << true << QString();
    QTest::newRow("default: own read") << false << true << true << "own";
    QTest::newRow("fallback: base name read") << true << false << true << "base";
    QTest::newRow("fallback: own comes first") << true << true << true << "own";
    QTest::newRow("fallback: none there") << true << false << false << QString();
}

void SidecarNamesTest::readFallback()
{
    QFETCH(bool, fallback);
    QFETCH(bool, ownSidecar);
    QFETCH(bool, baseSidecar);
    QFETCH(QString, title);

    const QString directory = newDirectory();
    const QString image = directory + QStringLiteral("/IMG_1.JPG");
    QVERIFY(writeImageFile(image, "JPEG"));
    if (ownSidecar)
        QVERIFY(writeSidecar(image + QStringLiteral(".xmp"), "own"));
    if (baseSidecar)
        QVERIFY(writeSidecar(directory + QStringLiteral("/IMG_1.xmp"), "base"));

    Pictavo meta;
    // Checked before the setter runs, so this covers the initial value in each row.
    QVERIFY(!meta.readBaseNameSidecar());
    meta.setUseXMPSidecar4Reading(true);
    meta.setReadBaseNameSidecar(fallback);
    QVERIFY(meta.load(image));
    QCOMPARE(meta.getXmpTagStringLangAlt("Xmp.dc.title", QString()), title);
    // The label must be missing exactly when no title is expected; this also tells a null result
    // from an empty one.
    QCOMPARE(meta.getXmpTagString("Xmp.xmp.Label").isNull(), title.isNull());

    // The setting takes part only when the sidecar is read at all.
    meta.setUseXMPSidecar4Reading(false);
    // The same object loads again, so a title kept from the first load would fail the next check,
    // as would a sidecar read while reading is off.
    QVERIFY(meta.load(image));
    QVERIFY(meta.getXmpTagStringLangAlt("Xmp.dc.title", QString()).isNull());
}

void SidecarNamesTest::writeName_data()
{
    // An int column leaves room for -1, which makes writeName() skip the setter and so test the
    // default.
    QTest::addColumn<int>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("imageThere");
    // The files expected afterwards, sorted by name with the sidecar last: "IMG_1.JPG" comes
    // before "IMG_1.xmp" because J sorts before x.
    QTest::addColumn<QStringList>("files");

    const int fileName = Pictavo::SidecarOfFileName;
    const int baseName = Pictavo::SidecarOfBaseName;
    const QString image = QStringLiteral("IMG_1.JPG");
    QTest::newRow("default name") << -1 << int(Pictavo::SidecarOnly) << true
                                  << QStringList{image, QStringLiteral("IMG_1.JPG.xmp")};
    QTest::newRow("file name") << fileName << int(Pictavo::ImageAndSidecar) << true
                               << QStringList{image, QStringLiteral("IMG_1.JPG.xmp")};
    QTest::newRow("base name") << baseName << int(Pictavo::SidecarOnly) << true
                               << QStringList{image, QStringLiteral("IMG_1.xmp")};
    QTest::newRow("base name, both") << baseName << int(Pictavo::ImageAndSidecar) << true
                                     << QStringList{image, QStringLiteral("IMG_1.xmp")};
    // A sidecar-only save writes the sidecar of the path given, image or not.
    QTest::newRow("no image, file name") << fileName << int(Pictavo::SidecarOnly) << false
                                         << QStringList{QStringLiteral("IMG_1.JPG.xmp")};
    QTest::newRow("no image, base name") << baseName << int(Pictavo::SidecarOnly) << false
                                         << QStringList{QStringLiteral("IMG_1.xmp")};
}

void SidecarNamesTest::writeName()
{
    QFETCH(int, name);
    QFETCH(int, mode);
    QFETCH(bool, imageThere);
    QFETCH(QStringList, files);

    const QString directory = newDirectory();
    const QString image = directory + QStringLiteral("/IMG_1.JPG");
    if (imageThere)
        QVERIFY(writeImageFile(image, "JPEG"));

    Pictavo meta;
    QCOMPARE(meta.sidecarNameForWriting(), Pictavo::SidecarOfFileName);
    if (name >= 0)
        meta.setSidecarNameForWriting(Pictavo::SidecarName(name));
    meta.setMetadataWritingMode(mode);
    QVERIFY(meta.setXmpTagStringLangAlt("Xmp.dc.title", QStringLiteral("written"), QString()));
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("Ansel Adams")));
    QVERIFY2(meta.save(image), qPrintable(meta.errorString()));
    // The whole listing is compared, so a second sidecar under the other name would fail too.
    QCOMPARE(entries(directory), files);

    const QString sidecar = directory + QLatin1Char('/') + files.last();
    // The exiv2 tool prints a language alternative with its qualifier, hence the lang part before
    // the text.
    QCOMPARE(exiv2Tool(sidecar, "Xmp.dc.title"), QStringLiteral("lang=\"x-default\" written"));
    // Exif goes into a sidecar as the XMP converted from it.
    QCOMPARE(exifTool(sidecar, "-XMP-dc:Creator"), QStringLiteral("Ansel Adams"));

    // What was written under the base name is read back under the fallback.
    Pictavo back;
    // A fresh object can have the title only from disk. In the rows without an image, load() must
    // succeed from the sidecar alone.
    back.setUseXMPSidecar4Reading(true);
    back.setReadBaseNameSidecar(true);
    QVERIFY(back.load(image));
    QCOMPARE(back.getXmpTagStringLangAlt("Xmp.dc.title", QString()), QStringLiteral("written"));
}

void SidecarNamesTest::loadedBaseNameSidecarIsRewritten()
{
    // A container that loaded IMG.xmp through the fallback writes exactly its
    // own XMP there: a property it removed stays removed.
    const QString directory = newDirectory();
    const QString image = directory + QStringLiteral("/IMG_1.JPG");
    const QString sidecar = directory + QStringLiteral("/IMG_1.xmp");
    QVERIFY(writeImageFile(image, "JPEG"));
    QVERIFY(writeSidecar(sidecar, "base"));

    Pictavo meta;
    meta.setUseXMPSidecar4Reading(true);
    meta.setReadBaseNameSidecar(true);
    // Reading and writing names are set separately. Left at the default, the save would go to
    // IMG_1.JPG.xmp and the listing below would show a third file.
    meta.setSidecarNameForWriting(Pictavo::SidecarOfBaseName);
    meta.setMetadataWritingMode(Pictavo::SidecarOnly);
    QVERIFY(meta.load(image));
    QVERIFY(meta.removeXmpTag("Xmp.xmp.Label"));
    // No path is passed: the changes go to the image path given to load().
    QVERIFY(meta.applyChanges());
    QCOMPARE(entries(directory), (QStringList{QStringLiteral("IMG_1.JPG"), QStringLiteral("IMG_1.xmp")}));
    // The title must survive, which shows that only the removed label was dropped and the rest of
    // the XMP was written back.
    QCOMPARE(exifTool(sidecar, "-XMP-dc:Title"), QStringLiteral("base"));
    QCOMPARE(exifTool(sidecar, "-XMP-xmp:Label"), QString());
}

void SidecarNamesTest::settingsAreCopied()
{
    Pictavo meta;
    // Both values differ from the defaults, so a copy that left either setting behind would fail.
    meta.setReadBaseNameSidecar(true);
    meta.setSidecarNameForWriting(Pictavo::SidecarOfBaseName);
    const Pictavo copy(meta);
    QVERIFY(copy.readBaseNameSidecar());
    QCOMPARE(copy.sidecarNameForWriting(), Pictavo::SidecarOfBaseName);
}

PICTAVO_TEST_MAIN(SidecarNamesTest)
#include "tst_sidecarnames.moc"

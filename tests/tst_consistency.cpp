// SPDX-License-Identifier: GPL-2.0-or-later
// Files stay consistent with themselves after a write: the Exif directories
// a write creates get the tags the Exif standard requires, directories the
// file had are left alone, and the Photoshop IPTC digest follows the IPTC.
// ExifTool is the outside reader that checks both.

#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

using PictavoIface::Pictavo;
using namespace TestSupport;

namespace
{

/// A minimal uncompressed RGB Photoshop file without image resources.
bool writePsdFile(const QString& path, int width, int height)
{
    // The literal ends at its terminating null, so exactly four signature bytes go in. Together
    // with the fields down to the colour mode number they make the fixed 26-byte header, so the
    // order and sizes below must not change.
    QByteArray bytes("8BPS");
    // Appends the low bytes of value, highest first, because Photoshop files are big-endian:
    // put(8, 2) gives the bytes 00 08, and put(6, 4) gives 00 00 00 06.
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    put(1, 2); // version
    bytes.append(6, '\0'); // reserved
    put(3, 2); // channels
    put(quint32(height), 4);
    put(quint32(width), 4);
    put(8, 2); // bits per channel
    put(3, 2); // RGB
    put(0, 4); // colour mode data
    // A length of zero leaves no resources at all, so any IPTC or digest found in this fixture
    // later was put there by a test.
    put(0, 4); // image resources
    put(0, 4); // layers and masks
    put(0, 2); // raw image data
    // One byte per sample, three planes of width * height: 144 bytes for the 8 x 6 fixture. The
    // planes must be complete, since the header promises that size.
    bytes.append(3 * width * height, '\x60');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// A generated file of @p format ("JPEG", "PNG", "TIFF", "PSD") at @p path.
bool writeFixture(const QString& path, const QByteArray& format)
{
    // The 64 x 48 of the other formats reappears in the expected PixelXDimension and
    // PixelYDimension values, so the two places must change together.
    if (format == "PSD")
        return writePsdFile(path, 8, 6);
    return writeImageFile(path, format.constData(), 64, 48);
}

/// ExifTool's reading of @p paths with @p arguments, one JSON object each.
QJsonArray exifTool(const QStringList& arguments, const QStringList& paths)
{
    // Output that is not JSON parses to a null document and so to an empty array. A caller taking
    // at(0).toObject() then gets an empty object, in which no tag is found.
    return QJsonDocument::fromJson(
               runProgram(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j")} << arguments << paths))
        .array();
}

/// ExifTool's validation warnings of @p path.
QStringList validationWarnings(const QString& path)
{
    // -a keeps repeated warnings instead of only one of them, and -s3 prints bare values without
    // tag names, so that a line can be compared with a warning text as it stands.
    const QByteArray out =
        runProgram(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                QStringLiteral("-a"), QStringLiteral("-s3"), path});
    // Relies on the order of the options: -validate is asked for before -warning, so its result is
    // the first line and the warnings follow.
    QStringList warnings = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    warnings.removeFirst(); // the summary
    return warnings;
}

/// The Exif datums of the file at @p path as "key=value" (the engine's text form).
QStringList exifEntries(const QString& path)
{
    // Stays empty when the engine cannot read the file, so a check for an expected entry then
    // fails.
    QStringList entries;
    const PictavoIface::Engine::ImagePtr image = readWithEngine(path);
    if (image)
        for (const Exiv2::Exifdatum& datum : image->exifData())
            entries << QString::fromStdString(datum.key() + '=' + datum.value().toString());
    return entries;
}

} // namespace

// Each test generates a fixture in its own temporary directory, changes it through Pictavo and
// then judges the saved file through separate readers, not only through the object that wrote it.
class ConsistencyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row tells which directories exist before the save and which the edits bring into being.
    // Only the latter may gain tags, so "added" holds the expected fill-ins and "absent" proves
    // that a directory not created, or already there, was left alone.
    void requiredExifTags_data()
    {
        // The values of a row are streamed in the order of these columns, while the test fetches
        // them by name.
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QStringList>("before"); // written into the file by the raw engine
        QTest::addColumn<QStringList>("edits"); // through the container; "thumbnail" sets one
        QTest::addColumn<QStringList>("added"); // "key=value" found afterwards
        QTest::addColumn<QStringList>("absent"); // keys not found afterwards

        // YCbCrPositioning has to stay last: the PNG row takes the first three entries with mid(0,
        // 3) to leave it out.
        const QStringList mainJpeg{
            QStringLiteral("Exif.Image.XResolution=72/1"), QStringLiteral("Exif.Image.YResolution=72/1"),
            QStringLiteral("Exif.Image.ResolutionUnit=2"), QStringLiteral("Exif.Image.YCbCrPositioning=1")};
        // The text form lists a byte value as decimal numbers, one for each byte, so the two
        // version entries are four bytes each and not four separate settings.
        const QStringList exifCommon{QStringLiteral("Exif.Photo.ExifVersion=48 50 51 50"),
                                     QStringLiteral("Exif.Photo.FlashpixVersion=48 49 48 48"),
                                     QStringLiteral("Exif.Photo.ColorSpace=65535")};
        const QStringList exifJpeg = exifCommon
                                     + QStringList{QStringLiteral("Exif.Photo.ComponentsConfiguration=1 2 3 0"),
                                                   QStringLiteral("Exif.Photo.PixelXDimension=64"),
                                                   QStringLiteral("Exif.Photo.PixelYDimension=48")};
        const QString artist = QStringLiteral("Exif.Image.Artist=A");
        const QString taken = QStringLiteral("Exif.Photo.DateTimeOriginal=2024:05:17 14:30:00");

        // Artist lives in the main directory, so nothing here calls for an Exif directory and its
        // version tag must not appear.
        QTest::newRow("jpeg: main directory") << QByteArray("JPEG") << QStringList() << QStringList{artist} << mainJpeg
                                              << QStringList{QStringLiteral("Exif.Photo.ExifVersion")};
        // The Exif directory is reached through a pointer in the main one, so this single edit
        // creates both and both sets are expected.
        QTest::newRow("jpeg: Exif directory")
            << QByteArray("JPEG") << QStringList() << QStringList{taken} << mainJpeg + exifJpeg << QStringList();
        // The thumbnail has a directory of its own, which needs its own resolution tags besides
        // those of the main directory.
        QTest::newRow("jpeg: thumbnail") << QByteArray("JPEG") << QStringList()
                                         << QStringList{QStringLiteral("thumbnail")}
                                         << mainJpeg
                                                + QStringList{QStringLiteral("Exif.Thumbnail.XResolution=72/1"),
                                                              QStringLiteral("Exif.Thumbnail.YResolution=72/1"),
                                                              QStringLiteral("Exif.Thumbnail.ResolutionUnit=2")}
                                         << QStringList();
        QTest::newRow("jpeg: GPS directory")
            << QByteArray("JPEG") << QStringList() << QStringList{QStringLiteral("Exif.GPSInfo.GPSLatitudeRef=N")}
            << mainJpeg + QStringList{QStringLiteral("Exif.GPSInfo.GPSVersionID=2 3 0 0")} << QStringList();
        // Tags set by the caller win over the defaults: ColorSpace stays 1 and not 65535,
        // XResolution stays 300/1 and not 72/1. ExifVersion shows that the tags not given are
        // still filled in.
        QTest::newRow("jpeg: values given are kept")
            << QByteArray("JPEG") << QStringList()
            << QStringList{taken, QStringLiteral("Exif.Photo.ColorSpace=1"),
                           QStringLiteral("Exif.Image.XResolution=300/1")}
            << QStringList{QStringLiteral("Exif.Photo.ColorSpace=1"), QStringLiteral("Exif.Image.XResolution=300/1"),
                           QStringLiteral("Exif.Photo.ExifVersion=48 50 51 50")}
            << QStringList();
        // Artist is already in the file, so the main directory counts as existing and gets no
        // XResolution, while the new Exif directory gets its full set.
        QTest::newRow("jpeg: existing main directory")
            << QByteArray("JPEG") << QStringList{artist} << QStringList{taken} << exifJpeg
            << QStringList{QStringLiteral("Exif.Image.XResolution")};
        // With DateTimeOriginal written beforehand both directories exist, so adding a comment to
        // one of them must bring in nothing else.
        QTest::newRow("jpeg: existing Exif directory")
            << QByteArray("JPEG") << QStringList{taken} << QStringList{QStringLiteral("Exif.Photo.UserComment=hello")}
            << QStringList()
            << QStringList{QStringLiteral("Exif.Image.XResolution"), QStringLiteral("Exif.Photo.ExifVersion")};
        // A TIFF file describes its picture in the main directory, which therefore exists from the
        // start. Only the new Exif directory is filled, without the tags expected just for JPEG.
        QTest::newRow("tiff: Exif directory")
            << QByteArray("TIFF") << QStringList() << QStringList{taken} << exifCommon
            << QStringList{QStringLiteral("Exif.Photo.ComponentsConfiguration"),
                           QStringLiteral("Exif.Photo.PixelXDimension"), QStringLiteral("Exif.Image.YCbCrPositioning")};
        // Unlike the TIFF fixture, the PNG one starts without a main directory, so the resolution
        // tags are expected here too.
        QTest::newRow("png: Exif directory")
            << QByteArray("PNG") << QStringList() << QStringList{taken} << mainJpeg.mid(0, 3) + exifCommon
            << QStringList{QStringLiteral("Exif.Photo.ComponentsConfiguration"),
                           QStringLiteral("Exif.Image.YCbCrPositioning")};
    }

    void requiredExifTags()
    {
        QFETCH(QByteArray, format);
        QFETCH(QStringList, before);
        QFETCH(QStringList, edits);
        QFETCH(QStringList, added);
        QFETCH(QStringList, absent);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.") + QString::fromLatin1(format.toLower()));
        QVERIFY(writeFixture(path, format));
        // Goes through the raw engine because a Pictavo save could itself add the required tags,
        // and the row needs directories that lack them.
        if (!before.isEmpty())
            QVERIFY(editWithEngine(path, [&before](Exiv2::Image& image) {
                // Splits at the first '=': section 0 is the key, and everything from section 1 on
                // is the value, even if it contains another '='.
                for (const QString& entry : before)
                    image.exifData()[entry.section(QLatin1Char('='), 0, 0).toStdString()] =
                        entry.section(QLatin1Char('='), 1).toStdString();
            }));
        // Taken before the edit so that a warning the fixture already caused is not blamed on the
        // save.
        const QStringList warningsBefore = validationWarnings(path);

        // Constructed after the raw edit because it reads the file at this point and has to see
        // the directories put there.
        Pictavo meta(path);
        for (const QString& edit : edits)
        {
            // The word "thumbnail" is no tag key, so it is caught before the entry is split into
            // key and value.
            if (edit == QLatin1String("thumbnail"))
                QVERIFY(meta.setExifThumbnail(makeImage(16, 12)));
            else
                QVERIFY(meta.setExifTagString(edit.section(QLatin1Char('='), 0, 0).toLatin1().constData(),
                                              edit.section(QLatin1Char('='), 1)));
        }
        QVERIFY(meta.applyChanges());

        const QStringList entries = exifEntries(path);
        for (const QString& entry : added)
            QVERIFY2(entries.contains(entry),
                     qPrintable(entry + QLatin1String(" not in ") + entries.join(QLatin1String(", "))));
        // The '=' is added to the key so that only the whole name matches, not a longer tag name
        // that begins with it.
        for (const QString& key : absent)
            for (const QString& entry : entries)
                QVERIFY2(!entry.startsWith(key + QLatin1Char('=')), qPrintable(entry));
        // Saving leaves the container as it was.
        QVERIFY(meta.getExifTagData("Exif.Photo.FlashpixVersion").isEmpty());

        // What ExifTool requires of the directories is there.
        QStringList missing;
        // Only missing tags that were not reported before the save count. Other kinds of warning
        // are ignored here.
        for (const QString& warning : validationWarnings(path))
            if (warning.contains(QLatin1String("Missing required")) && !warningsBefore.contains(warning))
                missing << warning;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String("; "))));
    }

    // The two edits would create a main and an Exif directory in a JPEG file. With the sidecar as
    // the only target there are no such directories, so the packet may hold just what was set.
    void sidecarGetsNoExifDirectoryTags()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("side.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        Pictavo meta(path);
        QVERIFY(meta.setExifTagString("Exif.Photo.UserComment", QStringLiteral("hello")));
        QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("A")));
        meta.setMetadataWritingMode(Pictavo::SidecarOnly);
        QVERIFY(meta.applyChanges());
        QFile sidecar(path + QLatin1String(".xmp"));
        QVERIFY(sidecar.open(QIODevice::ReadOnly));
        const QByteArray packet = sidecar.readAll();
        // Shows that the edit did reach the sidecar; without it the checks for absent names would
        // also pass on an empty packet.
        QVERIFY(packet.contains("UserComment"));
        for (const char* tag : {"ExifVersion", "FlashpixVersion", "ColorSpace", "XResolution", "YCbCrPositioning"})
            QVERIFY2(!packet.contains(tag), tag);
    }

    // Six rows for each of three formats, 18 in all. They pair the state of the stored digest with
    // an edit that does or does not touch the IPTC.
    void iptcDigest_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("digest"); // the fixture's: "none", "current" or "stale"
        QTest::addColumn<QString>("edit"); // "caption", "remove" (all IPTC) or "exif"
        for (const char* format : {"JPEG", "TIFF", "PSD"})
        {
            QTest::addRow("%s: IPTC changed", format)
                << QByteArray(format) << QStringLiteral("current") << QStringLiteral("caption");
            QTest::addRow("%s: IPTC removed", format)
                << QByteArray(format) << QStringLiteral("current") << QStringLiteral("remove");
            QTest::addRow("%s: other change", format)
                << QByteArray(format) << QStringLiteral("current") << QStringLiteral("exif");
            QTest::addRow("%s: no digest", format)
                << QByteArray(format) << QStringLiteral("none") << QStringLiteral("caption");
            QTest::addRow("%s: stale, IPTC changed", format)
                << QByteArray(format) << QStringLiteral("stale") << QStringLiteral("caption");
            QTest::addRow("%s: stale, other change", format)
                << QByteArray(format) << QStringLiteral("stale") << QStringLiteral("exif");
        }
    }

    // Expected after the save: removed IPTC takes the digest with it, a missing digest is not
    // introduced, a stale one survives an Exif-only change, and in the remaining cases stored and
    // calculated digest agree.
    void iptcDigest()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, digest);
        QFETCH(QString, edit);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.") + QString::fromLatin1(format.toLower()));
        QVERIFY(writeFixture(path, format));
        // IPTC and another Photoshop resource (the copyright flag) written
        // by ExifTool, with the digest when asked for; a stale digest is
        // one left by a later IPTC change.
        const QStringList write{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
        // Keeps the options in "write" for the second run below; -overwrite_original stops
        // ExifTool from leaving a backup copy beside the file.
        QStringList arguments =
            write + QStringList{QStringLiteral("-IPTC:Keywords=lake"), QStringLiteral("-Photoshop:CopyrightFlag=true")};
        if (digest != QLatin1String("none"))
            arguments << QStringLiteral("-IPTCDigest=new");
        runProgram(QStringLiteral("exiftool"), arguments << path);
        // Adds a second keyword without asking for a new digest, so the stored one still belongs
        // to the IPTC that held only "lake".
        if (digest == QLatin1String("stale"))
            runProgram(QStringLiteral("exiftool"), write + QStringList{QStringLiteral("-IPTC:Keywords+=shore"), path});
        // IPTCDigest is the value stored in the file, CurrentIPTCDigest the one ExifTool
        // calculates from the IPTC it finds.
        const QJsonObject before =
            exifTool({QStringLiteral("-IPTCDigest"), QStringLiteral("-CurrentIPTCDigest")}, {path}).at(0).toObject();
        // Checks the fixture itself before anything is tested. For "none" the stored value is
        // undefined and differs from the calculated one, which fits the comparison below being
        // expected false.
        QCOMPARE(before.contains(QStringLiteral("IPTCDigest")), digest != QLatin1String("none"));
        QCOMPARE(before.value(QStringLiteral("IPTCDigest")) == before.value(QStringLiteral("CurrentIPTCDigest")),
                 digest == QLatin1String("current"));

        Pictavo meta(path);
        if (edit == QLatin1String("caption"))
            QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", QStringLiteral("Lake shore")));
        else if (edit == QLatin1String("remove"))
            QVERIFY(meta.clearIptc());
        else
            QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("A")));
        // Read after the edit but before the save, so it is what the file should hold: empty after
        // "remove", "lake" otherwise, plus "shore" in the stale rows.
        const QStringList keywords = meta.getIptcKeywords();
        QVERIFY(meta.applyChanges());

        const QJsonObject read = exifTool({QStringLiteral("-IPTCDigest"), QStringLiteral("-CurrentIPTCDigest"),
                                           QStringLiteral("-Photoshop:CopyrightFlag")},
                                          {path})
                                     .at(0)
                                     .toObject();
        // The flag is a neighbour of the digest among the Photoshop resources, so it shows that
        // updating or removing the digest keeps the others, even when all IPTC goes.
        QCOMPARE(read.value(QStringLiteral("CopyrightFlag")).toBool(), true);
        const bool staleKept = digest == QLatin1String("stale") && edit == QLatin1String("exif");
        if (edit == QLatin1String("remove"))
        {
            // With no IPTC left ExifTool has nothing to calculate from, and a stored digest would
            // describe data that is gone.
            QVERIFY(!read.contains(QStringLiteral("CurrentIPTCDigest")));
            QVERIFY(!read.contains(QStringLiteral("IPTCDigest")));
        }
        else if (digest == QLatin1String("none"))
        {
            QVERIFY(!read.contains(QStringLiteral("IPTCDigest")));
        }
        else if (staleKept)
        {
            // The IPTC is as it was: so is the record that it changed
            // without the XMP.
            QCOMPARE(read.value(QStringLiteral("IPTCDigest")), before.value(QStringLiteral("IPTCDigest")));
            QCOMPARE(read.value(QStringLiteral("CurrentIPTCDigest")),
                     before.value(QStringLiteral("CurrentIPTCDigest")));
        }
        else
        {
            // Presence is checked first because two missing values would compare equal and let the
            // next check pass.
            QVERIFY(read.contains(QStringLiteral("CurrentIPTCDigest")));
            QCOMPARE(read.value(QStringLiteral("IPTCDigest")), read.value(QStringLiteral("CurrentIPTCDigest")));
        }
        // The list is searched for the whole line, so the text must match ExifTool's wording
        // exactly. The warning has to be there in the kept stale case and nowhere else.
        QCOMPARE(validationWarnings(path).contains(QStringLiteral("IPTCDigest is not current. XMP may be out of sync")),
                 staleKept);
        // The file reads back whole.
        QCOMPARE(Pictavo(path).getIptcKeywords(), keywords);
    }
};

PICTAVO_TEST_MAIN(ConsistencyTest)
#include "tst_consistency.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport.h"

#include <pictavo/pictavopreviews.h>

#include <QTemporaryDir>

using namespace PictavoIface;
using namespace TestSupport;

namespace
{

// Stores small pictures through Pictavo in three places, the Exif thumbnail, the TIFF sub-image
// and the IPTC preview, and checks what comes back. A typical slot sets a picture from
// makeImage(), reads it or its tags from the same object, and where a file is involved calls
// applyChanges() and reads again through a second object or an outside program. Pictures are told
// apart by their size and by the corner that holds the red block, which isRedAt() answers. The
// slots share one temporary directory but use different file names in it, so none depends on
// another having run.
enum Corner
{
    TopLeft,
    TopRight,
    BottomRight,
    BottomLeft
};

// makeImage() paints its top-left quarter red; this tells where that block
// ended up after a turn or mirroring.
bool isRedAt(const QImage& image, Corner corner)
{
    // The sample lies one pixel in from the two edges that meet in the corner. For a 60 x 80
    // picture TopRight gives x = 58, y = 1.
    const int x = (corner == TopLeft || corner == BottomLeft) ? 1 : image.width() - 2;
    const int y = (corner == TopLeft || corner == TopRight) ? 1 : image.height() - 2;
    const QColor c = image.pixelColor(x, y);
    // Ranges instead of an exact colour, because JPEG is lossy and a pure red may come back
    // slightly off.
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Parses the block from getIptc() with Exiv2 directly, so value types and repeated datasets can be
// checked without going through Pictavo's own accessors.
Exiv2::IptcData decodeIptc(const QByteArray& bytes)
{
    Exiv2::IptcData iptc;
    Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
    return iptc;
}

// IPTC allows a dataset to be repeated under one key. findKey() stops at the first match, so the
// whole list is walked to notice a second one left behind.
int countKey(const Exiv2::IptcData& iptc, const char* key)
{
    int n = 0;
    for (const Exiv2::Iptcdatum& datum : iptc)
        n += datum.key() == key ? 1 : 0;
    return n;
}

} // namespace

// Lets a Corner travel through the QVariant-based test table. The macro specialises a global
// template, which is why it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Corner)

class ThumbnailsTest : public QObject
{
    Q_OBJECT

private:
    // Deleted with its contents when the test object goes away.
    QTemporaryDir dir;

    // Returns the path of a new 320 x 240 JPEG, or an empty string if it could not be written.
    // Callers check for the empty string before they use the path.
    QString jpegFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        return writeImageFile(path, "JPEG", 320, 240) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // ---- Exif thumbnail ----

    void exifThumbnailSurvivesWritingTheFile()
    {
        const QString path = jpegFile(QStringLiteral("thumb.jpg"));
        QVERIFY(!path.isEmpty());
        Pictavo pictavo(path);
        // The starting state: a newly written JPEG has no thumbnail, so what is found later was
        // put there by this test.
        QVERIFY(pictavo.getExifThumbnail(false).isNull());

        QVERIFY(pictavo.setExifThumbnail(makeImage(80, 60)));
        QCOMPARE(pictavo.getExifThumbnail(false).size(), QSize(80, 60));

        // Saved, then read back by the library, its preview list and an
        // outside reader.
        QVERIFY(pictavo.applyChanges());
        Pictavo reloaded(path);
        // Turning is asked for here, but the file records no orientation. A turn by mistake would
        // show as 60 x 80.
        QCOMPARE(reloaded.getExifThumbnail(true).size(), QSize(80, 60));
        PictavoPreviews previews(path);
        QCOMPARE(previews.count(), 1);
        QCOMPARE(previews.image(0).size(), QSize(80, 60));

        // With -b ExifTool prints the raw thumbnail bytes. If it finds none, the output does not
        // decode and loadFromData() fails.
        const QByteArray extracted =
            runProgram(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), path});
        QImage outside;
        QVERIFY(outside.loadFromData(extracted, "JPEG"));
        QCOMPARE(outside.size(), QSize(80, 60));
    }

    // The thumbnail starts as 80 x 60 with red at the top left. Codes that involve a quarter turn
    // swap the sides: code 6 turns clockwise, so the size becomes 60 x 80 and the red block moves
    // to the top right.
    void turnedUprightByOrientation_data()
    {
        QTest::addColumn<bool>("turnUpright");
        QTest::addColumn<int>("thumbnailOrientation"); // 0: tag absent
        QTest::addColumn<int>("imageOrientation"); // 0: tag absent
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Corner>("red");

        // The two tags disagree in this row and the next, so the result shows which one was used.
        // Had the image's 1 been taken here, the thumbnail would have stayed 80 x 60.
        QTest::newRow("thumbnail's own wins") << true << 6 << 1 << QSize(60, 80) << TopRight;
        QTest::newRow("thumbnail's own 1 wins") << true << 1 << 6 << QSize(80, 60) << TopLeft;
        QTest::newRow("image's when thumbnail has none") << true << 0 << 8 << QSize(60, 80) << BottomLeft;
        QTest::newRow("turn 180") << true << 3 << 0 << QSize(80, 60) << BottomRight;
        QTest::newRow("mirror") << true << 2 << 0 << QSize(80, 60) << TopRight;
        QTest::newRow("transpose") << true << 5 << 0 << QSize(60, 80) << TopLeft;
        QTest::newRow("transverse") << true << 7 << 0 << QSize(60, 80) << BottomRight;
        QTest::newRow("unknown code") << true << 9 << 0 << QSize(80, 60) << TopLeft;
        // An unknown code in the thumbnail's own tag still counts as present: the image's 6 is not
        // used instead, and the picture stays as stored.
        QTest::newRow("code far beyond the known") << true << 65535 << 6 << QSize(80, 60) << TopLeft;
        QTest::newRow("none recorded") << true << 0 << 0 << QSize(80, 60) << TopLeft;
        QTest::newRow("not asked") << false << 6 << 6 << QSize(80, 60) << TopLeft;
    }

    void turnedUprightByOrientation()
    {
        QFETCH(bool, turnUpright);
        QFETCH(int, thumbnailOrientation);
        QFETCH(int, imageOrientation);
        QFETCH(QSize, size);
        QFETCH(Corner, red);

        Pictavo pictavo;
        QVERIFY(pictavo.setExifThumbnail(makeImage(80, 60)));
        // Zero in the table means that the tag is not written. Storing a 0 would test a tag that
        // is present with an odd value, which is another case.
        if (thumbnailOrientation)
            QVERIFY(pictavo.setExifTagLong("Exif.Thumbnail.Orientation", thumbnailOrientation));
        if (imageOrientation)
            QVERIFY(pictavo.setExifTagLong("Exif.Image.Orientation", imageOrientation));

        // Capturing starts after the setup, so the check at the end is about getExifThumbnail()
        // alone. Even the unknown codes must not produce a critical message.
        LogCapture log;
        const QImage thumbnail = pictavo.getExifThumbnail(turnUpright);
        QCOMPARE(thumbnail.size(), size);
        QVERIFY(isRedAt(thumbnail, red));
        QVERIFY(log.criticals().isEmpty());
    }

    // The changed column is the expected return value: false for 0 and 1, where the picture is
    // already upright, true where pixels had to move.
    void rotateExifQImage_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Corner>("red");

        QTest::newRow("unspecified") << 0 << false << QSize(40, 30) << TopLeft;
        QTest::newRow("top left") << 1 << false << QSize(40, 30) << TopLeft;
        QTest::newRow("turn 180") << 3 << true << QSize(40, 30) << BottomRight;
        QTest::newRow("mirror top-bottom") << 4 << true << QSize(40, 30) << BottomLeft;
        QTest::newRow("turn 90") << 6 << true << QSize(30, 40) << TopRight;
        QTest::newRow("turn 270") << 8 << true << QSize(30, 40) << BottomLeft;
    }

    void rotateExifQImage()
    {
        QFETCH(int, orientation);
        QFETCH(bool, changed);
        QFETCH(QSize, size);
        QFETCH(Corner, red);

        const Pictavo pictavo;
        // The pixel format stays what it was, with Qt 6 as with Qt 5.
        for (const QImage::Format format :
             {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_Grayscale8})
        {
            // rotateExifQImage() works on the image in place, so each format starts from a new
            // picture.
            QImage image = makeImage(40, 30).convertToFormat(format);
            QCOMPARE(pictavo.rotateExifQImage(image, Pictavo::ImageOrientation(orientation)), changed);
            QCOMPARE(image.size(), size);
            QCOMPARE(image.format(), format);
            // Conversion to grey loses the red that isRedAt() looks for, so that format is checked
            // by size and format alone.
            if (format != QImage::Format_Grayscale8)
                QVERIFY(isRedAt(image, red));
        }
    }

    void removingTheExifThumbnail()
    {
        Pictavo pictavo;
        QVERIFY(pictavo.setExifThumbnail(makeImage(32, 24)));
        // A tag outside the thumbnail directory, there to prove that removing the thumbnail leaves
        // the main image's tags in place.
        QVERIFY(pictavo.setExifTagLong("Exif.Image.Orientation", 1));
        // A null image is a request to remove, and counts as success here. setTiffThumbnail()
        // answers false to a null image although it removes too.
        QVERIFY(pictavo.setExifThumbnail(QImage()));
        QVERIFY(pictavo.getExifThumbnail(false).isNull());
        QVERIFY(pictavo.getExifTagData("Exif.Thumbnail.JPEGInterchangeFormatLength").isEmpty());
        long orientation = 0;
        QVERIFY(pictavo.getExifTagLong("Exif.Image.Orientation", orientation));
        QCOMPARE(orientation, 1L);

        // Stored again so that removeExifThumbnail(), the other way to remove, has something to
        // delete.
        QVERIFY(pictavo.setExifThumbnail(makeImage(32, 24)));
        QVERIFY(pictavo.removeExifThumbnail());
        QVERIFY(pictavo.getExifThumbnail(true).isNull());
    }

    void refusedOrUnencodableThumbnailChangesNothing()
    {
        HookedPictavo refusing;
        // With allow off the setters must answer false and leave the object without a thumbnail.
        refusing.allow = false;
        QVERIFY(!refusing.setExifThumbnail(makeImage(32, 24)));
        QVERIFY(!refusing.setTiffThumbnail(makeImage(32, 24)));
        QVERIFY(refusing.getExifThumbnail(false).isNull());

        // Wider than a JPEG can be: nothing is stored and nothing reported as done.
        Pictavo pictavo;
        QVERIFY(pictavo.setExifThumbnail(makeImage(32, 24)));
        // A JPEG side can be at most 65535 pixels. One bit per pixel and two rows keep the picture
        // small in memory: 70000 bits fill 8752 bytes a row, about 17 KB together.
        const QImage tooWide(70000, 2, QImage::Format_Mono);
        QVERIFY(!pictavo.setExifThumbnail(tooWide));
        QCOMPARE(pictavo.getExifThumbnail(false).size(), QSize(32, 24));

        // The TIFF thumbnail: the old directory goes as for a null image, and
        // no length-less offset is left behind.
        QVERIFY(pictavo.setExifTagLong("Exif.Image.NewSubfileType", 0));
        QVERIFY(pictavo.setTiffThumbnail(makeImage(32, 24)));
        QVERIFY(!pictavo.setTiffThumbnail(tooWide));
        QVERIFY(pictavo.getExifTagData("Exif.SubImage1.JPEGInterchangeFormat").isEmpty());
        QVERIFY(pictavo.getExifTagData("Exif.SubImage1.JPEGInterchangeFormatLength").isEmpty());

        // The IPTC preview keeps the one stored before.
        QVERIFY(pictavo.setImagePreview(makeImage(40, 30)));
        QVERIFY(!pictavo.setImagePreview(tooWide));
        QImage preview;
        QVERIFY(pictavo.getImagePreview(preview));
        QCOMPARE(preview.size(), QSize(40, 30));
    }

    // ---- TIFF sub-image thumbnail ----

    void tiffThumbnailNeedsTheMainImageMarker_data()
    {
        // Neither row is the value 0 that the successful tests set, so both must be refused.
        QTest::addColumn<int>("marker"); // -1: absent

        QTest::newRow("absent") << -1;
        QTest::newRow("reduced-resolution image") << 1;
    }

    void tiffThumbnailNeedsTheMainImageMarker()
    {
        QFETCH(int, marker);

        Pictavo pictavo;
        // Present beforehand so that the last check can show it gone although the call itself
        // failed.
        QVERIFY(pictavo.setExifThumbnail(makeImage(32, 24)));
        if (marker >= 0)
            QVERIFY(pictavo.setExifTagLong("Exif.Image.NewSubfileType", marker));

        LogCapture log;
        QVERIFY(!pictavo.setTiffThumbnail(makeImage(48, 36)));
        // Exactly one message: the caller learns of the refusal once.
        QCOMPARE(log.criticals().size(), 1);
        QVERIFY2(log.criticals().at(0).startsWith(QLatin1String("Cannot set TIFF Thumbnail using Exiv2 ")),
                 qPrintable(log.criticals().at(0)));
        QVERIFY(pictavo.getExifTagData("Exif.SubImage1.JPEGInterchangeFormatLength").isEmpty());
        // The Exif thumbnail goes all the same.
        QVERIFY(pictavo.getExifThumbnail(false).isNull());
    }

    void tiffThumbnailDatums()
    {
        Pictavo pictavo;
        QVERIFY(pictavo.setExifTagLong("Exif.Image.NewSubfileType", 0));
        // A leftover in the old sub-image directory, planted to see whether it survives the new
        // thumbnail.
        QVERIFY(pictavo.setExifTagLong("Exif.SubImage1.ImageWidth", 999));

        const QImage thumbnail = makeImage(48, 36);
        QVERIFY(pictavo.setTiffThumbnail(thumbnail));
        long value = -1;
        QVERIFY(pictavo.getExifTagLong("Exif.SubImage1.JPEGInterchangeFormatLength", value));
        // The stored length must equal that of a separate encoding of the same picture, which
        // holds as long as both sides encode with the same settings.
        QCOMPARE(value, long(encodeImage(thumbnail, "JPEG").size()));
        QVERIFY(pictavo.getExifTagLong("Exif.SubImage1.Compression", value));
        QCOMPARE(value, 6L);
        QVERIFY(pictavo.getExifTagLong("Exif.SubImage1.NewSubfileType", value));
        QCOMPARE(value, 1L);
        // Just the presence of the offset is checked, not its value, since this object has no file
        // in which it could point anywhere.
        QVERIFY(pictavo.getExifTagLong("Exif.SubImage1.JPEGInterchangeFormat", value));
        // The old directory's other tags went with it.
        QVERIFY(!pictavo.getExifTagLong("Exif.SubImage1.ImageWidth", value));

        // A null image after a valid marker: the old directory goes, nothing new comes.
        QVERIFY(!pictavo.setTiffThumbnail(QImage()));
        QVERIFY(!pictavo.getExifTagLong("Exif.SubImage1.JPEGInterchangeFormatLength", value));
    }

    void tiffThumbnailSurvivesWritingTheFile()
    {
        const QString path = dir.filePath(QStringLiteral("plain.tif"));
        QVERIFY(writeImageFile(path, "TIFF", 320, 240));
        Pictavo pictavo(path);
        QVERIFY(pictavo.setExifTagLong("Exif.Image.NewSubfileType", 0));
        QVERIFY(pictavo.setTiffThumbnail(makeImage(96, 72)));
        QVERIFY(pictavo.applyChanges());

        // The engine's preview manager finds the new directory's JPEG.
        PictavoPreviews previews(path);
        // One preview and no more: the 320 x 240 main image must not be listed as a second one.
        QCOMPARE(previews.count(), 1);
        QCOMPARE(previews.mimeType(0), QStringLiteral("image/jpeg"));
        QCOMPARE(QSize(previews.width(0), previews.height(0)), QSize(96, 72));
        QImage decoded;
        QVERIFY(decoded.loadFromData(previews.data(0), "JPEG"));
        QCOMPARE(decoded.size(), QSize(96, 72));
        QVERIFY(isRedAt(decoded, TopLeft));
        // An outside reader finds the same JPEG in the sub-image directory.
        QImage outside;
        // ExifTool shows the JPEG of this directory under the name JpgFromRaw, so that is the tag
        // to ask for.
        QVERIFY(outside.loadFromData(
            runProgram(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-SubIFD:JpgFromRaw"), path}),
            "JPEG"));
        QCOMPARE(outside.size(), QSize(96, 72));
        // The main image is still the main image.
        QCOMPARE(previews.originalSize(), QSize(320, 240));
        QImage main;
        // Qt loads the main image of the file. A result of 96 x 72 would mean that the new
        // directory had taken its place.
        QVERIFY(main.load(path));
        QCOMPARE(main.size(), QSize(320, 240));
    }

    // ---- IPTC preview ----

    void iptcPreviewRoundTrip()
    {
        Pictavo pictavo;
        QImage preview;
        LogCapture log;
        // With nothing stored the answer is a quiet false: a missing preview is no error.
        QVERIFY(!pictavo.getImagePreview(preview));
        QVERIFY(log.criticals().isEmpty());

        QVERIFY(pictavo.setImagePreview(makeImage(100, 75)));
        // Stored a second time with another size. The new preview must replace the first, which
        // the counts of 1 below confirm.
        QVERIFY(pictavo.setImagePreview(makeImage(120, 90)));
        QVERIFY(pictavo.getImagePreview(preview));
        QCOMPARE(preview.size(), QSize(120, 90));
        QVERIFY(isRedAt(preview, TopLeft));

        const Exiv2::IptcData iptc = decodeIptc(pictavo.getIptc());
        QCOMPARE(countKey(iptc, "Iptc.Application2.Preview"), 1);
        QCOMPARE(countKey(iptc, "Iptc.Application2.PreviewFormat"), 1);
        QCOMPARE(countKey(iptc, "Iptc.Application2.PreviewVersion"), 1);
        // The counts just checked guarantee that this lookup and the two below find an entry, so
        // the iterators may be dereferenced.
        const auto format = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.PreviewFormat"));
        QCOMPARE(int(format->typeId()), int(Exiv2::unsignedShort));
        QCOMPARE(Engine::toInt64(format->value()), int64_t(11));
        const auto version = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.PreviewVersion"));
        QCOMPARE(int(version->typeId()), int(Exiv2::unsignedShort));
        QCOMPARE(Engine::toInt64(version->value()), int64_t(1));
        const auto data = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Preview"));
        QCOMPARE(int(data->typeId()), int(Exiv2::undefined));
        QCOMPARE(pictavo.getIptcTagData("Iptc.Application2.Preview"), encodeImage(makeImage(120, 90), "JPEG"));
        QVERIFY(log.criticals().isEmpty());

        // And through a file.
        const QString path = jpegFile(QStringLiteral("iptc.jpg"));
        QVERIFY(!path.isEmpty());
        Pictavo saved(path);
        QVERIFY(saved.setImagePreview(makeImage(120, 90)));
        QVERIFY(saved.applyChanges());
        QImage reread;
        QVERIFY(Pictavo(path).getImagePreview(reread));
        QCOMPARE(reread.size(), QSize(120, 90));
    }

    void nullIptcPreviewRemovesTheDatasets()
    {
        Pictavo pictavo;
        // An unrelated dataset that must outlast the removal of the preview.
        QVERIFY(pictavo.setIptcTagString("Iptc.Application2.City", QStringLiteral("Graz")));
        QVERIFY(pictavo.setImagePreview(makeImage(40, 30)));
        QVERIFY(pictavo.setImagePreview(QImage()));

        QImage preview;
        QVERIFY(!pictavo.getImagePreview(preview));
        const Exiv2::IptcData iptc = decodeIptc(pictavo.getIptc());
        QCOMPARE(countKey(iptc, "Iptc.Application2.Preview"), 0);
        QCOMPARE(countKey(iptc, "Iptc.Application2.PreviewFormat"), 0);
        QCOMPARE(countKey(iptc, "Iptc.Application2.PreviewVersion"), 0);
        QCOMPARE(pictavo.getIptcTagString("Iptc.Application2.City"), QStringLiteral("Graz"));

        HookedPictavo refusing;
        refusing.allow = false;
        QVERIFY(!refusing.setImagePreview(makeImage(40, 30)));
        // A refused preview must not leave an empty or partial IPTC block behind.
        QVERIFY(!refusing.hasIptc());
    }

    void undecodableIptcPreviewIsFalseWithoutReport()
    {
        Pictavo pictavo;
        // Written with the plain tag setter, because setImagePreview() encodes a picture and could
        // not store bytes that do not decode.
        QVERIFY(pictavo.setIptcTagData("Iptc.Application2.Preview", QByteArray("not a picture")));
        QImage preview;
        LogCapture log;
        QVERIFY(!pictavo.getImagePreview(preview));
        QVERIFY(preview.isNull());
        QVERIFY(log.criticals().isEmpty());
    }
};

PICTAVO_TEST_MAIN(ThumbnailsTest)
#include "tst_thumbnails.moc"

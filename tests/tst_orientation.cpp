// SPDX-License-Identifier: GPL-2.0-or-later
// Orientation: which source decides, the maker-note mapping, the setter's
// writes and removals, the thumbnail orientation carried along, and saved
// files as ExifTool reads them.

#include "propertyfixtures.h"

#include <pictavo/rotationmatrix.h>

#include <QTemporaryDir>
#include <QTransform>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace PropertyFixtures;

namespace
{

// Returns the raw values ExifTool finds in the file. With -n values come as numbers, not as
// descriptions, and -s3 drops the tag names, so two tags give two bare lines. Trimming takes off
// the last line break, so a result compares directly with a literal such as "6\n6".
QString exifTool(const QString& path, const QStringList& tags)
{
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("-s3")};
    arguments << tags << path;
    return QString::fromUtf8(runProgram(QStringLiteral("exiftool"), arguments).trimmed());
}

} // namespace

// Most cases fill a container in memory, call the getter or the setter and compare tags and
// captured log lines. The last two go through a real JPEG file and the exiftool program. The
// getter's order of sources matters to the setter as well: the orientation it reports before a
// change is the starting point for turning the thumbnail.
class OrientationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Several cases compare debug lines exactly, so the library's logging category has to be on
    // before the first of them runs.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("libPictavo.debug=true")); }

    // Together the rows fix the order in which sources are asked: XMP, the 7D maker tag, the 5D
    // maker tag, then the main image tag. A source whose value can't be read as a whole number is
    // skipped and the next one is asked. Rows with an empty decidedBy check the value alone.
    void sources_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("decidedBy");

        QTest::newRow("nothing") << QStringList() << 0 << QString();
        QTest::newRow("xmp 6 over exif 1")
            << QStringList{QStringLiteral("Xmp.tiff.Orientation=6"), QStringLiteral("Exif.Image.Orientation=1")} << 6
            << QStringLiteral("Orientation => Xmp.tiff.Orientation => 6");
        // A readable number is enough for XMP to decide; 12 lies outside the codes 1 to 8 and is
        // still handed on.
        QTest::newRow("xmp 12 returned as it is") << QStringList{QStringLiteral("Xmp.tiff.Orientation=12")} << 12
                                                  << QStringLiteral("Orientation => Xmp.tiff.Orientation => 12");
        QTest::newRow("xmp letters passed over, maker code 72")
            << QStringList{QStringLiteral("Xmp.tiff.Orientation=abc"), QStringLiteral("Exif.MinoltaCs7D.Rotation=72")}
            << 1 << QStringLiteral("Orientation => Exif.MinoltaCs7D.Rotation => 72");
        // Maker codes are translated, not returned: 76 becomes 6, and that wins over the 3 in the
        // main image.
        QTest::newRow("maker code 76") << QStringList{QStringLiteral("Exif.MinoltaCs7D.Rotation=76"),
                                                      QStringLiteral("Exif.Image.Orientation=3")}
                                       << 6 << QString();
        QTest::newRow("maker code 82") << QStringList{QStringLiteral("Exif.MinoltaCs7D.Rotation=82")} << 8 << QString();
        // 2.5 must not be cut down to 2: the value counts as unreadable, so the main image's 3 is
        // the result.
        QTest::newRow("xmp decimal point passed over")
            << QStringList{QStringLiteral("Xmp.tiff.Orientation=2.5"), QStringLiteral("Exif.Image.Orientation=3")} << 3
            << QStringLiteral("Orientation => Exif.Image.Orientation => 3");
        QTest::newRow("empty xmp passed over")
            << QStringList{QStringLiteral("Xmp.tiff.Orientation="), QStringLiteral("Exif.Image.Orientation=4")} << 4
            << QString();
        // The 5D entry is listed first to show that the order of filling doesn't matter: 82 gives
        // 8, where the 5D tag's 76 would have given 6.
        QTest::newRow("7D tag decides over 5D") << QStringList{QStringLiteral("Exif.MinoltaCs5D.Rotation=76"),
                                                               QStringLiteral("Exif.MinoltaCs7D.Rotation=82")}
                                                << 8 << QString();
        QTest::newRow("5D tag over the main image")
            << QStringList{QStringLiteral("Exif.MinoltaCs5D.Rotation=76"), QStringLiteral("Exif.Image.Orientation=3")}
            << 6 << QStringLiteral("Orientation => Exif.MinoltaCs5D.Rotation => 76");
        // The tag is present but has no value to read, which must count the same as a missing tag.
        QTest::newRow("maker tag without components passed over")
            << QStringList{QStringLiteral("Exif.MinoltaCs7D.Rotation="), QStringLiteral("Exif.Image.Orientation=7")}
            << 7 << QString();
        // The getter can return numbers that no enumerator has, so its callers can't rely on the
        // range 0 to 8.
        QTest::newRow("main image value unchecked")
            << QStringList{QStringLiteral("Exif.Image.Orientation=300")} << 300 << QString();
    }

    void sources()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, expected);
        QFETCH(QString, decidedBy);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        // The capture starts after the container is filled, so that only lines logged by the
        // getter are compared.
        LogCapture log;
        QCOMPARE(static_cast<int>(meta.getImageOrientation()), expected);
        QVERIFY(log.criticals().isEmpty());
        // The whole list is compared: the deciding source logs one line and the sources passed
        // over log none.
        if (!decidedBy.isEmpty())
            QCOMPARE(log.debugs(), QStringList{decidedBy});
    }

    void setWritesExifAndXmpAndDropsMakerNotes()
    {
        Pictavo meta;
        // The four old sources stand for 6, 8, 3 and 3. None of them means 5, so a 5 read
        // afterwards can only come from the setter.
        QVERIFY(
            fill(meta, {QStringLiteral("Exif.MinoltaCs7D.Rotation=76"), QStringLiteral("Exif.MinoltaCs5D.Rotation=82"),
                        QStringLiteral("Xmp.tiff.Orientation=3"), QStringLiteral("Exif.Image.Orientation=3")}));
        LogCapture log;
        QVERIFY(meta.setImageOrientation(Pictavo::OrientationLeftTop, false));
        QCOMPARE(exifLong(meta, "Exif.Image.Orientation"), 5L);
        QVERIFY(meta.getXmp().contains("tiff:Orientation=\"5\""));
        QVERIFY(meta.getExifTagData("Exif.MinoltaCs7D.Rotation").isEmpty());
        QVERIFY(meta.getExifTagData("Exif.MinoltaCs5D.Rotation").isEmpty());
        // The container had no thumbnail orientation, and the setter must not create one.
        QVERIFY(meta.getExifTagData("Exif.Thumbnail.Orientation").isEmpty());
        // The order is checked too: the Exif write comes first, then the removals, 7D before 5D.
        // The XMP write adds no debug line.
        QCOMPARE(log.debugs(), (QStringList{QStringLiteral("Exif.Image.Orientation tag set to: 5"),
                                            QStringLiteral("Removing Exif.MinoltaCs7D.Rotation tag"),
                                            QStringLiteral("Removing Exif.MinoltaCs5D.Rotation tag")}));
        QCOMPARE(meta.getImageOrientation(), Pictavo::OrientationLeftTop);
    }

    // Unspecified is a value like the others: 0 is written to Exif and XMP, and the tags are not
    // removed. The getter alone couldn't show this, since it also returns 0 for a container
    // without tags.
    void setUnspecified()
    {
        Pictavo meta;
        QVERIFY(meta.setImageOrientation(Pictavo::OrientationUnspecified));
        QCOMPARE(exifLong(meta, "Exif.Image.Orientation"), 0L);
        QVERIFY(meta.getXmp().contains("tiff:Orientation=\"0\""));
        QCOMPARE(meta.getImageOrientation(), Pictavo::OrientationUnspecified);
    }

    // The accepted range is 0 to 8, and the rows take the nearest value on either side.
    void outOfRangeIsRefused_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("9") << 9;
        QTest::newRow("-1") << -1;
    }

    void outOfRangeIsRefused()
    {
        QFETCH(int, orientation);
        Pictavo meta;
        QVERIFY(
            fill(meta, {QStringLiteral("Exif.Image.Orientation=3"), QStringLiteral("Exif.MinoltaCs7D.Rotation=76")}));
        // The encoded Exif block is kept for comparison, so a partial change, such as a dropped
        // maker tag, would show as well as a changed orientation.
        const QByteArray before = meta.getExifEncoded();
        LogCapture log;
        QVERIFY(!meta.setImageOrientation(static_cast<Pictavo::ImageOrientation>(orientation)));
        QCOMPARE(meta.getExifEncoded(), before);
        QVERIFY(!meta.hasXmp());
        QCOMPARE(log.debugs(), QStringList{QStringLiteral("Image orientation value is not correct!")});
    }

    // The refusal has to come before the first write: the container starts empty and must still be
    // empty when the setter has returned false.
    void refusingHookWritesNothing()
    {
        HookedPictavo meta;
        meta.allow = false;
        QVERIFY(!meta.setImageOrientation(Pictavo::OrientationRightTop));
        QVERIFY(meta.isEmpty());
    }

    void thumbnailTurnsWithTheImage_data()
    {
        // The thumbnail is turned by the change from the old orientation to
        // the new one, so one that agreed with the image keeps agreeing and
        // repeated changes do not turn it again. 0 for the image: no tag.
        QTest::addColumn<int>("image");
        QTest::addColumn<int>("thumbnail");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<long>("expected");
        // Going from 1 to 6 turns the image a quarter clockwise. The thumbnail already had such a
        // quarter turn, so it ends at a half turn, which is 3.
        QTest::newRow("upright, thumbnail 6, set 6") << 1 << 6 << 6 << 3L;
        QTest::newRow("both 6, set back to 1") << 6 << 6 << 1 << 1L;
        QTest::newRow("both 6, set 6 again") << 6 << 6 << 6 << 6L;
        QTest::newRow("both 1, set 8") << 1 << 1 << 8 << 8L;
        QTest::newRow("both 3, set 8") << 3 << 3 << 8 << 8L;
        QTest::newRow("both 6, set 2") << 6 << 6 << 2 << 2L;
        // From 6 to 3 is one more quarter turn clockwise, and applied to an upright thumbnail that
        // gives 6. Copying the image's new code would wrongly give 3.
        QTest::newRow("image 6, thumbnail 1, set 3") << 6 << 1 << 3 << 6L;
        // A missing image tag counts as upright. This row and the next show that order matters
        // when a mirroring is involved: mirrored and then turned clockwise is 7, while turned and
        // then mirrored is 5.
        QTest::newRow("no tag, thumbnail 2, set 6") << 0 << 2 << 6 << 7L;
        QTest::newRow("no tag, thumbnail 6, set 2") << 0 << 6 << 2 << 5L;
        // A thumbnail code outside 1 to 8 counts as upright, and the result is written as a proper
        // code: 0 becomes 1 even though the image itself is set to 0.
        QTest::newRow("no tag, thumbnail 0, set 0") << 0 << 0 << 0 << 1L;
        QTest::newRow("no tag, thumbnail 9, set 0") << 0 << 9 << 0 << 1L;
        // Both old codes are out of range and count as upright, so the half turn of the image
        // gives 3. 40000 also doesn't fit a signed 16-bit number.
        QTest::newRow("image 12, thumbnail 40000, set 3") << 12 << 40000 << 3 << 3L;
    }

    // Works out the expected thumbnail from pixels first, which checks the table's numbers without
    // the setter, and only then runs the setter against the same number.
    void thumbnailTurnsWithTheImage()
    {
        QFETCH(int, image);
        QFETCH(int, thumbnail);
        QFETCH(int, orientation);
        QFETCH(long, expected);

        // The expectation itself: the thumbnail as shown afterwards is the one
        // shown before, changed as the shown image was (codes outside 1 to 8
        // show the stored pixels).
        QImage stored(3, 2, QImage::Format_RGB32);
        // Six different reds, 0 to 200, on a picture that isn't square: each of the eight
        // orientations gives a different image, so a match can't be a coincidence.
        for (int i = 0; i < 6; ++i)
            stored.setPixel(i % 3, i / 3, qRgb(40 * i, 0, 0));
        // A transformation may change the pixel format, and images of different formats don't
        // compare equal, so the result is brought back to RGB32.
        const auto shown = [&stored](const QImage& pixels, int code) {
            return pixels
                .transformed(PictavoIface::RotationMatrix::toTransform(static_cast<Pictavo::ImageOrientation>(code)))
                .convertToFormat(QImage::Format_RGB32);
        };
        QTransform change;
        bool found = false;
        // Looks for the one orientation that leads from the old shown image to the new one. For
        // old 6 and new 3 it stops at code 6, a quarter turn added to a quarter turn. The loop
        // ends on the match, so change keeps the matching transformation.
        for (int code = 1; code <= 8 && !found; ++code)
        {
            change = PictavoIface::RotationMatrix::toTransform(static_cast<Pictavo::ImageOrientation>(code));
            found = shown(shown(stored, image), code) == shown(stored, orientation);
        }
        QVERIFY(found);
        // The change is applied to the thumbnail as shown, after its own orientation. The other
        // order would give a different picture when one of the two mirrors.
        QCOMPARE(shown(stored, static_cast<int>(expected)),
                 shown(stored, thumbnail).transformed(change).convertToFormat(QImage::Format_RGB32));

        Pictavo meta;
        if (image != 0)
            QVERIFY(meta.setExifTagString("Exif.Image.Orientation", QString::number(image)));
        QVERIFY(meta.setExifTagString("Exif.Thumbnail.Orientation", QString::number(thumbnail)));
        QVERIFY(meta.setImageOrientation(static_cast<Pictavo::ImageOrientation>(orientation)));
        QCOMPARE(exifLong(meta, "Exif.Thumbnail.Orientation"), expected);
        QCOMPARE(exifLong(meta, "Exif.Image.Orientation"), static_cast<long>(orientation));
    }

    void thumbnailFollowsTheOrientationTheContainerReports()
    {
        // The old orientation is the one the getter reports: here the XMP
        // one, which the thumbnail agreed with.
        Pictavo meta;
        // From the XMP value 6 to 1 the image turns back a quarter, and so does the thumbnail,
        // from 6 to 1. Starting from the Exif value 1 there would be no change, and the thumbnail
        // would stay at 6.
        QVERIFY(fill(meta, {QStringLiteral("Xmp.tiff.Orientation=6"), QStringLiteral("Exif.Image.Orientation=1"),
                            QStringLiteral("Exif.Thumbnail.Orientation=6")}));
        QVERIFY(meta.setImageOrientation(Pictavo::OrientationTopLeft));
        QCOMPARE(exifLong(meta, "Exif.Thumbnail.Orientation"), 1L);
    }

    void savedOrientationReadsInExifTool()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("turned.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        Pictavo meta(path);
        QVERIFY(meta.setImageOrientation(Pictavo::OrientationRightTop));
        QVERIFY(meta.applyChanges());
        // One line for each tag, in the order asked for: both copies have to reach the file.
        QCOMPARE(exifTool(path, {QStringLiteral("-IFD0:Orientation"), QStringLiteral("-XMP-tiff:Orientation")}),
                 QStringLiteral("6\n6"));
        // A new object reads the file again, so the value can't come from the memory of the one
        // that saved it.
        QCOMPARE(Pictavo(path).getImageOrientation(), Pictavo::OrientationRightTop);
    }

    void orientationWrittenByExifToolReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        // The # makes ExifTool take 8 as the raw number instead of a description. With
        // -overwrite_original no backup copy is left beside the file.
        runProgram(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                QStringLiteral("-IFD0:Orientation#=8"), path});
        QCOMPARE(Pictavo(path).getImageOrientation(), Pictavo::OrientationLeftBottom);
        // The Exif value 8 stays in the file and XMP 3 is added, so reading 3 shows that XMP is
        // preferred in files written by another program too.
        runProgram(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                QStringLiteral("-XMP-tiff:Orientation#=3"), path});
        QCOMPARE(Pictavo(path).getImageOrientation(), Pictavo::OrientationBottomRight);
    }
};

PICTAVO_TEST_MAIN(OrientationTest)
#include "tst_orientation.moc"

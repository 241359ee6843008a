// SPDX-License-Identifier: GPL-2.0-or-later
// Face and other regions: the MWG region schema read and written, Microsoft's
// People schema read, the frame and the refusals, and files as ExifTool and
// the exiv2 tool read them.

#include "propertyfixtures.h"

#include <QTemporaryDir>

#include <cmath>

using PictavoIface::Pictavo;
using PictavoIface::PictavoRegion;
using PictavoIface::PictavoRegionList;
using namespace TestSupport;

namespace
{

// Takes the upper left corner and the size as fractions of the image, which is how PictavoRegion
// holds an area; the MWG schema stores the centre instead.
PictavoRegion region(double x, double y, double w, double h, const QString& type, const QString& name,
                     const QString& description = QString())
{
    return PictavoRegion{QRectF(x, y, w, h), type, name, description};
}

// The pair covers a name outside ASCII and a region with and one without a description. The
// centres are 0.25, 0.4 and 0.625, 0.5625, which differ from the corners, so mixing the two up
// cannot go unnoticed.
const PictavoRegionList twoRegions = {
    region(0.1, 0.2, 0.3, 0.4, QStringLiteral("Face"), QString::fromUtf8("Zo\xC3\xAB")),
    region(0.5, 0.5, 0.25, 0.125, QStringLiteral("Pet"), QStringLiteral("Rex"), QStringLiteral("the dog")),
};

// Applies one assignment to the file in place, without a backup copy beside it. The code starts at
// -1, so success needs a real 0 from the program.
bool exifToolWrites(const QString& path, const QString& assignment)
{
    int rc = -1;
    runProgram(QStringLiteral("exiftool"),
               {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), assignment, path}, &rc);
    return rc == 0;
}

} // namespace

// Tests on metadata in memory come first; those on files use exiftool to write or read the same
// regions independently of the library.
class RegionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip()
    {
        HookedPictavo meta;
        // An unrelated entry that has to survive both the writing and the removal of the regions.
        QVERIFY(meta.setXmpTagString("Xmp.dc.source", QStringLiteral("kept")));
        meta.calls.clear();
        QVERIFY(meta.setImageRegions(twoRegions, QSize(640, 480), false));
        // Many tags are written for two regions, yet the hook is asked once.
        QCOMPARE(meta.calls, QList<bool>{false});
        QCOMPARE(meta.getImageRegions(), twoRegions);
        QCOMPARE(meta.getImageRegionsDimensions(), QSize(640, 480));
        // The schema stores the centre.
        QCOMPARE(meta.getXmpTagString("Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Area/stArea:x"),
                 QStringLiteral("0.25"));
        // Items in an XMP path count from 1, so [2] is twoRegions.at(1). Its corner 0.5 and height
        // 0.125 give the centre 0.5 + 0.0625 = 0.5625.
        QCOMPARE(meta.getXmpTagString("Xmp.mwg-rs.Regions/mwg-rs:RegionList[2]/mwg-rs:Area/stArea:y"),
                 QStringLiteral("0.5625"));

        // Replacing leaves nothing of the longer list behind; an empty list
        // removes the structure and nothing else.
        QVERIFY(meta.setImageRegions({twoRegions.at(1)}, QSize(640, 480)));
        QCOMPARE(meta.getImageRegions(), PictavoRegionList{twoRegions.at(1)});
        QVERIFY(meta.getXmpTagString("Xmp.mwg-rs.Regions/mwg-rs:RegionList[2]/mwg-rs:Name").isNull());
        QVERIFY(meta.setImageRegions({}));
        QVERIFY(meta.getImageRegions().isEmpty());
        // The dimensions are part of the same structure and go with it; stale ones would describe
        // regions that no longer exist.
        QVERIFY(!meta.getImageRegionsDimensions().isValid());
        QCOMPARE(meta.getXmpTagsDataList().keys(), QStringList{QStringLiteral("Xmp.dc.source")});
    }

    void refused_data()
    {
        QTest::addColumn<QRectF>("area");
        // Each coordinate is within 0 to 1 on its own; it is the sum 0.9 + 0.2 = 1.1 that leaves
        // the image.
        QTest::newRow("beyond the right edge") << QRectF(0.9, 0.1, 0.2, 0.1);
        QTest::newRow("above the top") << QRectF(0.1, -0.1, 0.2, 0.2);
        // The far edge, 0.5 - 0.1 = 0.4, lies inside the image, so a check of the edges alone
        // would accept it.
        QTest::newRow("negative width") << QRectF(0.5, 0.5, -0.1, 0.1);
        // Comparisons with NaN are false, so a check that just looks for values too small or too
        // large would let it through.
        QTest::newRow("not a number") << QRectF(std::nan(""), 0.1, 0.1, 0.1);
        QTest::newRow("in pixels") << QRectF(10, 20, 30, 40);
    }

    void refused()
    {
        QFETCH(QRectF, area);
        HookedPictavo meta;
        // A valid list is stored first, so the test can tell that a refused one leaves the old
        // regions alone.
        QVERIFY(meta.setImageRegions(twoRegions, QSize(4, 3)));
        const QByteArray before = meta.getXmp();
        meta.calls.clear();
        // The first region is valid and the second is not. One bad area refuses the whole list,
        // and the hook is not even asked.
        QVERIFY(!meta.setImageRegions({twoRegions.at(0), PictavoRegion{area, QString(), QString(), QString()}}));
        QVERIFY(meta.calls.isEmpty());
        // Compares the whole packet, which also rules out a partial write that the region reader
        // would hide.
        QCOMPARE(meta.getXmp(), before);
    }

    // The limits are inclusive: an area of size zero is a point, and 0 + 1 = 1 still lies within
    // the image. Type and name may be missing.
    void pointAndWholeImageAreAccepted()
    {
        Pictavo meta;
        const PictavoRegionList regions = {region(0.5, 0.5, 0.0, 0.0, QStringLiteral("Focus"), QString()),
                                           region(0.0, 0.0, 1.0, 1.0, QString(), QString())};
        QVERIFY(meta.setImageRegions(regions));
        QCOMPARE(meta.getImageRegions(), regions);
    }

    void unusableEntriesLeftOut()
    {
        Pictavo meta;
        QVERIFY(meta.setImageRegions(twoRegions, QSize(4, 3)));
        // The first in pixels, the second without a centre.
        QVERIFY(meta.setXmpTagString("Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Area/stArea:unit",
                                     QStringLiteral("pixel")));
        QVERIFY(meta.removeXmpTag("Xmp.mwg-rs.Regions/mwg-rs:RegionList[2]/mwg-rs:Area/stArea:x"));
        // Unusable entries are skipped quietly: the result is an empty list, not a logged error.
        LogCapture log;
        QVERIFY(meta.getImageRegions().isEmpty());
        QVERIFY(log.criticals().isEmpty());
    }

    void dimensionsDefaultToTheLoadedImage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("size.jpg"));
        QVERIFY(writeImageFile(path, "JPEG", 40, 30));
        // No size is passed below, so the 40 by 30 of the loaded image has to be used.
        Pictavo meta(path);
        QVERIFY(meta.setImageRegions(twoRegions));
        QCOMPARE(meta.getImageRegionsDimensions(), QSize(40, 30));
        // Without an image there is no size to take. The regions are still stored, and the
        // dimensions stay invalid.
        Pictavo unloaded;
        QVERIFY(unloaded.setImageRegions(twoRegions));
        QVERIFY(!unloaded.getImageRegionsDimensions().isValid());
        QCOMPARE(unloaded.getImageRegions(), twoRegions);
    }

    // Files may hold region fields that PictavoRegion has no place for. Setting a list must keep
    // them for regions that come back unchanged, wherever they now stand, and drop them for
    // changed or removed ones.
    void editingKeepsFieldsOfTheOthers()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fields.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        // FocusUsage and BarCodeValue are the two fields PictavoRegion does not carry.
        QVERIFY(exifToolWrites(
            path, QStringLiteral("-XMP-mwg-rs:RegionInfo={RegionList=["
                                 "{Area={X=0.5,Y=0.5,W=0.2,H=0.2,Unit=normalized},Type=Focus,FocusUsage=EvaluatedUsed},"
                                 "{Area={X=0.2,Y=0.2,W=0.1,H=0.1,Unit=normalized},Type=BarCode,BarCodeValue=12345},"
                                 "{Area={X=0.8,Y=0.8,W=0.1,H=0.1,Unit=normalized},Type=Face,Name=Kept}]}")));
        Pictavo meta(path);
        PictavoRegionList regions = meta.getImageRegions();
        // Must hold before the list is edited by index.
        QCOMPARE(regions.size(), 3);
        // The first one taken out, the bar code changed, one added.
        regions.removeFirst();
        // After the removal, index 0 is the bar code. The insertion then moves it back to its old
        // second place, so its lost BarCodeValue shows that position alone does not preserve
        // fields.
        regions[0].name = QStringLiteral("changed");
        regions.insert(0, region(0.0, 0.0, 0.5, 0.5, QStringLiteral("Pet"), QStringLiteral("Rex")));
        QVERIFY(meta.setImageRegions(regions));
        QVERIFY(meta.applyChanges());

        // Runs exiftool anew at each call, so it shows the file as it is at that moment. Values of
        // several regions are joined with #, and a region without the tag adds nothing.
        const auto read = [&path](const char* tag) {
            return QString::fromUtf8(
                       runProgram(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-sep"),
                                                               QStringLiteral("#"), QLatin1String(tag), path}))
                .trimmed();
        };
        QCOMPARE(read("-RegionName"), QStringLiteral("Rex#changed#Kept"));
        // The focus region was removed, and its field must not pass to the region that took its
        // place.
        QCOMPARE(read("-RegionFocusUsage"), QString());
        // A changed region keeps only what PictavoRegion carries.
        QCOMPARE(read("-RegionBarCodeValue"), QString());
        QVERIFY(exifToolWrites(
            path,
            QStringLiteral("-XMP-mwg-rs:RegionInfo={RegionList=["
                           "{Area={X=0.5,Y=0.5,W=0.2,H=0.2,Unit=normalized},Type=Focus,FocusUsage=EvaluatedUsed},"
                           "{Area={X=0.2,Y=0.2,W=0.1,H=0.1,Unit=normalized},Type=BarCode,BarCodeValue=12345}]}")));
        // A new object is needed, since the earlier one was loaded before exiftool rewrote the
        // file.
        Pictavo again(path);
        regions = again.getImageRegions();
        regions.removeFirst();
        regions << region(0.1, 0.1, 0.1, 0.1, QStringLiteral("Face"), QStringLiteral("Ann"));
        QVERIFY(again.setImageRegions(regions));
        QVERIFY(again.applyChanges());
        // The bar code moved from second to first place but was not changed, so its value stays.
        QCOMPARE(read("-RegionBarCodeValue"), QStringLiteral("12345"));
        QCOMPARE(read("-RegionType"), QStringLiteral("BarCode#Face"));
    }

    void outsideReadersReadWhatWeWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("regions.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        Pictavo meta(path);
        QVERIFY(meta.setImageRegions(twoRegions, QSize(64, 48)));
        QVERIFY(meta.applyChanges());

        // One line per tag, with the values of both regions joined by #.
        const QStringList lines =
            QString::fromUtf8(
                runProgram(QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-sep"),
                                                        QStringLiteral("#"), QStringLiteral("-XMP-mwg-rs:all"), path}))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QMap<QString, QString> tags;
        // Splits at the first colon only, so a value that contains colons stays whole.
        for (const QString& line : lines)
            tags.insert(line.section(QLatin1Char(':'), 0, 0).trimmed(), line.section(QLatin1Char(':'), 1).trimmed());
        QCOMPARE(tags.value(QStringLiteral("RegionAppliedToDimensionsW")), QStringLiteral("64"));
        QCOMPARE(tags.value(QStringLiteral("RegionAppliedToDimensionsH")), QStringLiteral("48"));
        QCOMPARE(tags.value(QStringLiteral("RegionAppliedToDimensionsUnit")), QStringLiteral("pixel"));
        QCOMPARE(tags.value(QStringLiteral("RegionName")), QString::fromUtf8("Zo\xC3\xAB#Rex"));
        QCOMPARE(tags.value(QStringLiteral("RegionType")), QStringLiteral("Face#Pet"));
        // One value and no separator: the first region has no description, and none is written for
        // it.
        QCOMPARE(tags.value(QStringLiteral("RegionDescription")), QStringLiteral("the dog"));
        // Centres again: 0.1 + 0.3 / 2 = 0.25 and 0.5 + 0.25 / 2 = 0.625. Width and height are
        // stored unchanged.
        QCOMPARE(tags.value(QStringLiteral("RegionAreaX")), QStringLiteral("0.25#0.625"));
        QCOMPARE(tags.value(QStringLiteral("RegionAreaY")), QStringLiteral("0.4#0.5625"));
        QCOMPARE(tags.value(QStringLiteral("RegionAreaW")), QStringLiteral("0.3#0.25"));
        QCOMPARE(tags.value(QStringLiteral("RegionAreaH")), QStringLiteral("0.4#0.125"));
        QCOMPARE(tags.value(QStringLiteral("RegionAreaUnit")), QStringLiteral("normalized#normalized"));

        // A second reader checks the path of the nested name; its output is printed if the match
        // fails.
        const QString engineTool =
            QString::fromUtf8(runProgram(QStringLiteral("exiv2"), {QStringLiteral("-PXkv"), path}));
        QVERIFY2(engineTool.contains(QRegularExpression(
                     QStringLiteral("Xmp.mwg-rs.Regions/mwg-rs:RegionList\\[2\\]/mwg-rs:Name\\s+Rex\\n"))),
                 qPrintable(engineTool));
        // A fresh object reads the file, so this covers the way back from stored centres to
        // corners.
        QCOMPARE(Pictavo(path).getImageRegions(), twoRegions);
    }

    // Starts with People regions alone and then adds MWG ones to the same file, to show which
    // schema wins. In the assignment, | escapes the commas so that a rectangle stays one value.
    void weReadWhatExifToolWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        // Microsoft's People regions alone: read as faces, from the corner.
        QVERIFY(exifToolWrites(
            path,
            QStringLiteral("-XMP-MP:RegionInfoMP={Regions=[{Rectangle=0.1|, 0.2|, 0.3|, 0.4,PersonDisplayName=Ann},"
                           "{Rectangle=0.5|, 0.5|, 0.1|, 0.1}]}")));
        // Rectangle is already corner and size, so no shift is applied. The type is always Face
        // here, and a missing name gives an empty one.
        const PictavoRegionList people = {region(0.1, 0.2, 0.3, 0.4, QStringLiteral("Face"), QStringLiteral("Ann")),
                                          region(0.5, 0.5, 0.1, 0.1, QStringLiteral("Face"), QString())};
        QCOMPARE(Pictavo(path).getImageRegions(), people);

        // MWG regions beside them decide.
        QVERIFY(exifToolWrites(
            path, QStringLiteral("-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=640,H=480,Unit=pixel},RegionList=["
                                 "{Area={X=0.5,Y=0.5,W=0.2,H=0.4,Unit=normalized},Name=Bob,Type=Face},"
                                 "{Area={X=0.1,Y=0.2,Unit=normalized},Type=Focus}]}")));
        Pictavo meta(path);
        // Bob's centre 0.5, 0.5 with size 0.2 by 0.4 gives the corner 0.4, 0.3. The focus area has
        // no width or height and becomes a point at its centre. Ann must not appear: the two
        // schemas are not merged.
        QCOMPARE(meta.getImageRegions(),
                 (PictavoRegionList{region(0.4, 0.3, 0.2, 0.4, QStringLiteral("Face"), QStringLiteral("Bob")),
                                    region(0.1, 0.2, 0.0, 0.0, QStringLiteral("Focus"), QString())}));
        QCOMPARE(meta.getImageRegionsDimensions(), QSize(640, 480));
    }
};

PICTAVO_TEST_MAIN(RegionsTest)
#include "tst_regions.moc"

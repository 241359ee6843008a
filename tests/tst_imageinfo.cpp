// SPDX-License-Identifier: GPL-2.0-or-later
// Dimensions, colour workspace and program identity: which source decides,
// the decision rules of the colour workspace, what the setters write, and
// saved files as ExifTool reads them.

#include "propertyfixtures.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace PropertyFixtures;

// Checks three groups of image properties: dimensions, colour workspace and program identity. The
// reading tests fill an object from "key=value" entries and ask which source decides when Exif,
// XMP and camera tags are missing, partial or in conflict. The writing tests look at the single
// tags a setter fills, and use HookedPictavo with allow set to false to see what a refused write
// leaves behind. The last tests save a JPEG and let ExifTool read it, so that the results do not
// rest on Pictavo's own reader alone.
class ImageInfoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Width and height count only as a pair from the same source; a half or unreadable pair is
    // passed over as a whole. The Exif pixel dimensions come first, then the Exif image width and
    // length, then XMP. QSize(-1, -1) means that no pair was found.
    void dimensions_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QSize>("expected");

        QTest::newRow("nothing") << QStringList() << QSize(-1, -1);
        QTest::newRow("pixel dimensions before image width and length")
            << QStringList{QStringLiteral("Exif.Image.ImageWidth=160"), QStringLiteral("Exif.Image.ImageLength=120"),
                           QStringLiteral("Exif.Photo.PixelXDimension=640"),
                           QStringLiteral("Exif.Photo.PixelYDimension=480")}
            << QSize(640, 480);
        QTest::newRow("image width and length")
            << QStringList{QStringLiteral("Exif.Image.ImageWidth=160"), QStringLiteral("Exif.Image.ImageLength=120"),
                           QStringLiteral("Xmp.tiff.ImageWidth=1"), QStringLiteral("Xmp.tiff.ImageLength=1")}
            << QSize(160, 120);
        // Taking each side from the first source that has it would give 640x240, a size that no
        // source states.
        QTest::newRow("half an exif pair passed over for xmp")
            << QStringList{QStringLiteral("Exif.Photo.PixelXDimension=640"), QStringLiteral("Xmp.tiff.ImageWidth=320"),
                           QStringLiteral("Xmp.tiff.ImageLength=240")}
            << QSize(320, 240);
        QTest::newRow("xmp height abc passed over")
            << QStringList{QStringLiteral("Xmp.tiff.ImageWidth=640"), QStringLiteral("Xmp.tiff.ImageLength=abc"),
                           QStringLiteral("Xmp.exif.PixelXDimension=800"),
                           QStringLiteral("Xmp.exif.PixelYDimension=600")}
            << QSize(800, 600);
        // The XMP width and the Exif height are both readable, but they belong to different pairs
        // and are not joined.
        QTest::newRow("no complete pair")
            << QStringList{QStringLiteral("Xmp.tiff.ImageWidth=640"), QStringLiteral("Xmp.tiff.ImageLength=abc"),
                           QStringLiteral("Exif.Image.ImageLength=120")}
            << QSize(-1, -1);
        // A stored zero is returned as it is, so callers can tell it from the -1 of a missing
        // pair.
        QTest::newRow("zero is a value") << QStringList{QStringLiteral("Exif.Image.ImageWidth=0"),
                                                        QStringLiteral("Exif.Image.ImageLength=0")}
                                         << QSize(0, 0);
    }

    void dimensions()
    {
        QFETCH(QStringList, entries);
        QFETCH(QSize, expected);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        // The capture starts after the fill, so it covers the read alone. Passing over a value
        // like "abc" is a normal case and must not log a critical message.
        LogCapture log;
        QCOMPARE(meta.getImageDimensions(), expected);
        QVERIFY(log.criticals().isEmpty());
    }

    // The setter fills two Exif pairs and two XMP pairs with the same size, so each source the
    // getter may choose gives the same answer.
    void setDimensions()
    {
        Pictavo meta;
        QVERIFY(meta.setImageDimensions(QSize(4000, 3000)));
        QCOMPARE(exifLong(meta, "Exif.Image.ImageWidth"), 4000L);
        QCOMPARE(exifLong(meta, "Exif.Image.ImageLength"), 3000L);
        QCOMPARE(exifLong(meta, "Exif.Photo.PixelXDimension"), 4000L);
        QCOMPARE(exifLong(meta, "Exif.Photo.PixelYDimension"), 3000L);
        QCOMPARE(meta.getXmpTagString("Xmp.tiff.ImageWidth"), QStringLiteral("4000"));
        QCOMPARE(meta.getXmpTagString("Xmp.tiff.ImageLength"), QStringLiteral("3000"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.PixelXDimension"), QStringLiteral("4000"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.PixelYDimension"), QStringLiteral("3000"));
        // With Exif gone the size must come from the XMP copies.
        QVERIFY(meta.clearExif());
        QCOMPARE(meta.getImageDimensions(), QSize(4000, 3000));

        HookedPictavo refusing;
        refusing.allow = false;
        QVERIFY(!refusing.setImageDimensions(QSize(1, 1)));
        // One refusal from the hook has to stop the Exif writes as well; otherwise a half-written
        // set of tags would remain.
        QVERIFY(refusing.isEmpty());
    }

    // The Exif colour space is asked first, then the XMP one, then the camera's own tags. The
    // value 65535 does not settle the matter by itself: the interoperability index, and after it
    // the camera tag, may still name a colour space.
    void colorWorkSpace_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("expected");

        // The enum values are copied into plain int constants because the column is declared as
        // int, and a row value must have exactly the column's type.
        const int unspecified = Pictavo::ColorSpaceUnspecified;
        const int srgb = Pictavo::ColorSpaceSRGB;
        const int adobe = Pictavo::ColorSpaceAdobeRGB;
        const int uncalibrated = Pictavo::ColorSpaceUncalibrated;
        const QString exifUncalibrated = QStringLiteral("Exif.Photo.ColorSpace=65535");

        QTest::newRow("nothing") << QStringList() << unspecified;
        QTest::newRow("exif srgb") << QStringList{QStringLiteral("Exif.Photo.ColorSpace=1")} << srgb;
        QTest::newRow("exif 2") << QStringList{QStringLiteral("Exif.Photo.ColorSpace=2")} << adobe;
        // An unknown number gives unspecified; uncalibrated is reserved for the explicit 65535.
        QTest::newRow("exif other value") << QStringList{QStringLiteral("Exif.Photo.ColorSpace=7")} << unspecified;
        QTest::newRow("uncalibrated with R03")
            << QStringList{exifUncalibrated, QStringLiteral("Exif.Iop.InteroperabilityIndex=R03")} << adobe;
        QTest::newRow("uncalibrated with R98")
            << QStringList{exifUncalibrated, QStringLiteral("Exif.Iop.InteroperabilityIndex=R98")} << srgb;
        // An index other than R03 or R98 decides nothing, so the result stays uncalibrated.
        QTest::newRow("uncalibrated with another index")
            << QStringList{exifUncalibrated, QStringLiteral("Exif.Iop.InteroperabilityIndex=THM")} << uncalibrated;
        QTest::newRow("uncalibrated, camera says srgb")
            << QStringList{exifUncalibrated, QStringLiteral("Exif.Nikon3.ColorSpace=1")} << srgb;
        QTest::newRow("exif wins over xmp")
            << QStringList{QStringLiteral("Exif.Photo.ColorSpace=2"), QStringLiteral("Xmp.exif.ColorSpace=1")} << adobe;
        QTest::newRow("xmp srgb") << QStringList{QStringLiteral("Xmp.exif.ColorSpace=1")} << srgb;
        QTest::newRow("xmp 2") << QStringList{QStringLiteral("Xmp.exif.ColorSpace=2")} << adobe;
        // The index is an Exif tag, yet it also settles an uncalibrated value that came from XMP.
        QTest::newRow("xmp uncalibrated with R03") << QStringList{QStringLiteral("Xmp.exif.ColorSpace=65535"),
                                                                  QStringLiteral("Exif.Iop.InteroperabilityIndex=R03")}
                                                   << adobe;
        QTest::newRow("camera colour space 2") << QStringList{QStringLiteral("Exif.Nikon3.ColorSpace=2")} << adobe;
        // Of the camera's colour space numbers, 1 and 2 are understood; 3 leaves the result
        // unspecified.
        QTest::newRow("camera colour space 3")
            << QStringList{QStringLiteral("Exif.Nikon3.ColorSpace=3")} << unspecified;
        QTest::newRow("camera colour mode MODE2")
            << QStringList{QStringLiteral("Exif.Nikon3.ColorMode=MODE2")} << adobe;
        QTest::newRow("colour mode is case-sensitive")
            << QStringList{QStringLiteral("Exif.Nikon3.ColorMode=mode2")} << unspecified;
        // The camera's colour mode is consulted only when the standard tags have left the question
        // open.
        QTest::newRow("exif srgb decides before MODE2")
            << QStringList{QStringLiteral("Exif.Photo.ColorSpace=1"), QStringLiteral("Exif.Nikon3.ColorMode=MODE2")}
            << srgb;
    }

    void colorWorkSpace()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, expected);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        LogCapture log;
        // The getter returns the enum, which is cast to match the int column; QCOMPARE needs the
        // same type on both sides.
        QCOMPARE(static_cast<int>(meta.getImageColorWorkSpace()), expected);
        QVERIFY(log.criticals().isEmpty());
    }

    void setColorWorkSpace()
    {
        Pictavo meta;
        QVERIFY(meta.setImageColorWorkSpace(Pictavo::ColorSpaceAdobeRGB));
        QCOMPARE(exifLong(meta, "Exif.Photo.ColorSpace"), 2L);
        // The check reads the XMP packet text, so it pins the number that is stored and not a
        // translated name.
        QVERIFY(meta.getXmp().contains("exif:ColorSpace=\"2\""));
        QCOMPARE(meta.getImageColorWorkSpace(), Pictavo::ColorSpaceAdobeRGB);
        // Setting a second value on the same object shows that the old one is replaced in both
        // Exif and XMP.
        QVERIFY(meta.setImageColorWorkSpace(Pictavo::ColorSpaceUncalibrated));
        QCOMPARE(exifLong(meta, "Exif.Photo.ColorSpace"), 65535L);
        QVERIFY(meta.getXmp().contains("exif:ColorSpace=\"65535\""));

        HookedPictavo refusing;
        refusing.allow = false;
        QVERIFY(!refusing.setImageColorWorkSpace(Pictavo::ColorSpaceSRGB));
        QVERIFY(refusing.isEmpty());
    }

    // A program that saves a picture must not erase the camera's firmware name from
    // Exif.Image.Software. Its own name goes to ProcessingSoftware instead, and a creator tool
    // already present in the XMP is kept too.
    void programIdKeepsCameraFirmware()
    {
        // The hook is not consulted: a refusing one changes nothing here.
        HookedPictavo meta;
        meta.allow = false;
        QVERIFY(meta.loadFromData(encodeImage(makeImage(), "JPEG")));
        // The packet already has a CreatorTool, which makes this the case where the tag exists
        // before the program id is set.
        QVERIFY(meta.setXmp(
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:CreatorTool='Editor 1'/>"
            "</rdf:RDF></x:xmpmeta>"));
        // The copy is a plain Pictavo and does not bring the refusing hook along, so the setters
        // below can write. It also has metadata of its own: what is set on it does not reach meta,
        // which is used again further down.
        Pictavo plain(meta);
        QVERIFY(plain.setExifTagString("Exif.Image.Software", QStringLiteral("Firmware 1.00")));
        QVERIFY(plain.setImageProgramId(QStringLiteral("Foo"), QStringLiteral("1.2")));

        QCOMPARE(plain.getExifTagString("Exif.Image.Software"), QStringLiteral("Firmware 1.00"));
        // Exif and XMP take name and version joined by a hyphen, while IPTC has a separate field
        // for each.
        QCOMPARE(plain.getExifTagString("Exif.Image.ProcessingSoftware"), QStringLiteral("Foo-1.2"));
        QCOMPARE(plain.getXmpTagString("Xmp.tiff.Software"), QStringLiteral("Foo-1.2"));
        QCOMPARE(plain.getXmpTagString("Xmp.xmp.CreatorTool"), QStringLiteral("Editor 1"));
        QCOMPARE(plain.getIptcTagString("Iptc.Application2.Program"), QStringLiteral("Foo"));
        QCOMPARE(plain.getIptcTagString("Iptc.Application2.ProgramVersion"), QStringLiteral("1.2"));

        // Its XMP writes ask the hook (with false) like any XMP setter does.
        QVERIFY(meta.setImageProgramId(QStringLiteral("Bar"), QStringLiteral("3")));
        QCOMPARE(meta.getExifTagString("Exif.Image.Software"), QStringLiteral("Bar-3"));
        QCOMPARE(meta.getExifTagString("Exif.Image.ProcessingSoftware"), QStringLiteral("Bar-3"));
        QCOMPARE(meta.getIptcTagString("Iptc.Application2.Program"), QStringLiteral("Bar"));
    }

    // CreatorTool is written only if XMP existed before the call, so two calls on one object
    // differ. The first finds no XMP and creates some through Xmp.tiff.Software; the second finds
    // it and adds CreatorTool.
    void programIdCreatorToolOnlyInExistingXmp()
    {
        Pictavo meta;
        QVERIFY(meta.setImageProgramId(QStringLiteral("Foo"), QStringLiteral("1.2")));
        QVERIFY(meta.getXmpTagString("Xmp.xmp.CreatorTool").isNull());
        QCOMPARE(meta.getXmpTagString("Xmp.tiff.Software"), QStringLiteral("Foo-1.2"));
        QCOMPARE(meta.getExifTagString("Exif.Image.Software"), QStringLiteral("Foo-1.2"));

        QVERIFY(meta.setImageProgramId(QStringLiteral("Foo"), QStringLiteral("1.3")));
        QCOMPARE(meta.getXmpTagString("Xmp.xmp.CreatorTool"), QStringLiteral("Foo-1.3"));
        // Software was filled by the first call and is now treated like any existing value: it
        // keeps 1.2, while ProcessingSoftware moves on to 1.3.
        QCOMPARE(meta.getExifTagString("Exif.Image.Software"), QStringLiteral("Foo-1.2"));
        QCOMPARE(meta.getExifTagString("Exif.Image.ProcessingSoftware"), QStringLiteral("Foo-1.3"));
    }

    // The marked column tells whether the IPTC character set marker must be present in the saved
    // file. Text beyond ASCII needs it, as a reader cannot otherwise know that the bytes are
    // UTF-8. captionWritten says whether an accented caption is written before the program id,
    // after it or not at all.
    void programIdIptcReadsRightInExifTool_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("captionWritten");
        QTest::addColumn<bool>("marked");

        // Plain ASCII reads the same in any character set: the marker is left alone.
        QTest::newRow("ascii") << QStringLiteral("Foo") << QStringLiteral("1.2") << QString() << false;
        // The caption has already set the marker, and an ASCII program id must not remove it, or
        // the caption would be misread.
        QTest::newRow("ascii beside marked text")
            << QStringLiteral("Foo") << QStringLiteral("1.2") << QStringLiteral("before") << true;
        QTest::newRow("accents") << QStringLiteral("Caf\u00e9") << QStringLiteral("1.0\u00e9") << QString() << true;
        QTest::newRow("accents beside marked text")
            << QStringLiteral("Caf\u00e9") << QStringLiteral("2") << QStringLiteral("before") << true;
        // The usual order: the program-id hook writes first, the IPTC text setter marks afterwards.
        QTest::newRow("accents, then marked text")
            << QStringLiteral("Caf\u00e9") << QStringLiteral("2") << QStringLiteral("after") << true;
        // Cyrillic letters have no Latin-1 form, so only UTF-8 can carry them.
        QTest::newRow("outside latin-1") << QStringLiteral("\u0424\u043e\u0442\u043e") << QStringLiteral("3")
                                         << QString() << true;
    }

    void programIdIptcReadsRightInExifTool()
    {
        QFETCH(QString, program);
        QFETCH(QString, version);
        QFETCH(QString, captionWritten);
        QFETCH(bool, marked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("program.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        Pictavo meta(path);
        const QString caption = QStringLiteral("L\u00e9gende");
        // The two conditions put the same caption on either side of the program id, so both orders
        // of marking and writing are run.
        if (captionWritten == QLatin1String("before"))
            QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", caption));
        QVERIFY(meta.setImageProgramId(program, version));
        if (captionWritten == QLatin1String("after"))
            QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", caption));
        // The raw bytes are compared first; this separates a wrong encoding in the object from a
        // wrong or missing marker, which only the ExifTool reading below would show.
        QCOMPARE(meta.getIptcTagData("Iptc.Application2.Program"), program.toUtf8());
        QCOMPARE(meta.getIptcTagData("Iptc.Application2.ProgramVersion"), version.toUtf8());
        QVERIFY(meta.applyChanges());

        // -f prints "-" for a missing tag, so the output always has three lines and a missing
        // marker cannot shift the others.
        const QStringList out =
            QString::fromUtf8(
                runProgram(QStringLiteral("exiftool"),
                           {QStringLiteral("-s3"), QStringLiteral("-f"), QStringLiteral("-IPTC:OriginatingProgram"),
                            QStringLiteral("-IPTC:ProgramVersion"), QStringLiteral("-IPTC:CodedCharacterSet"), path})
                    .trimmed())
                .split(QLatin1Char('\n'));
        QCOMPARE(out, (QStringList{program, version, marked ? QStringLiteral("UTF8") : QStringLiteral("-")}));
    }

    // Saves all three groups in one go, so a setter that disturbs the tags of another one would
    // show here.
    void savedPropertiesReadInExifTool()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("info.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        Pictavo meta(path);
        QVERIFY(meta.setImageDimensions(QSize(64, 48)));
        QVERIFY(meta.setImageColorWorkSpace(Pictavo::ColorSpaceSRGB));
        QVERIFY(meta.setImageProgramId(QStringLiteral("Foo"), QStringLiteral("1.2")));
        QVERIFY(meta.applyChanges());

        // -n prints stored numbers, so sRGB appears as 1. The values come out one per line in the
        // order of the options, and the expected list depends on that order.
        const QString out = QString::fromUtf8(
            runProgram(QStringLiteral("exiftool"),
                       {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-EXIF:ExifImageWidth"),
                        QStringLiteral("-EXIF:ExifImageHeight"), QStringLiteral("-EXIF:ColorSpace"),
                        QStringLiteral("-XMP-exif:ColorSpace"), QStringLiteral("-EXIF:Software"),
                        QStringLiteral("-XMP-tiff:Software"), QStringLiteral("-IPTC:OriginatingProgram"), path})
                .trimmed());
        QCOMPARE(out.split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("64"), QStringLiteral("48"), QStringLiteral("1"), QStringLiteral("1"),
                              QStringLiteral("Foo-1.2"), QStringLiteral("Foo-1.2"), QStringLiteral("Foo")}));

        // The Exif value is deleted so that XMP has to decide. The '#' before '=' makes ExifTool
        // store the 2 as a raw number instead of looking it up as a name.
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-EXIF:ColorSpace="),
                    QStringLiteral("-XMP-exif:ColorSpace#=2"), path});
        // The file is opened afresh, since meta still holds the sRGB values it saved earlier.
        QCOMPARE(Pictavo(path).getImageColorWorkSpace(), Pictavo::ColorSpaceAdobeRGB);
    }
};

PICTAVO_TEST_MAIN(ImageInfoTest)
#include "tst_imageinfo.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// The star rating across its four tags and scales, and the colour label:
// which source decides, what is written, what is refused, and files as
// ExifTool and the exiv2 tool read them.

#include "propertyfixtures.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace PropertyFixtures;

namespace
{

// Trims the final line break so that a single value compares directly. Breaks between several
// values stay, as in "4\n75\n75".
QString exiftool(const QStringList& arguments)
{
    return QString::fromUtf8(runProgram(QStringLiteral("exiftool"), arguments)).trimmed();
}

} // namespace

// The first tests work on metadata in memory, through entries given as key=value; the last two go
// through a JPEG on disk and need the exiftool program, one of them exiv2 as well.
class RatingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the order of the sources: Xmp.xmp.Rating, Exif.Image.Rating,
    // Exif.Image.RatingPercent, then Xmp.MicrosoftPhoto.Rating. A value that is out of range or
    // not a number is passed over and the next source is asked.
    void read_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("expected");

        QTest::newRow("nothing") << QStringList() << int(Pictavo::RatingUnset);
        QTest::newRow("xmp wins over exif")
            << QStringList{QStringLiteral("Xmp.xmp.Rating=2"), QStringLiteral("Exif.Image.Rating=5")} << 2;
        QTest::newRow("xmp rejected") << QStringList{QStringLiteral("Xmp.xmp.Rating=-1")} << -1;
        QTest::newRow("xmp real number") << QStringList{QStringLiteral("Xmp.xmp.Rating=3.0")} << 3;
        // Zero is a usable answer and ends the search, so the 4 in Exif is not reached. Treating
        // it like a missing value would bring back a rating the user had cleared.
        QTest::newRow("xmp zero is unrated")
            << QStringList{QStringLiteral("Xmp.xmp.Rating=0"), QStringLiteral("Exif.Image.Rating=4")} << 0;
        QTest::newRow("xmp out of range passed over")
            << QStringList{QStringLiteral("Xmp.xmp.Rating=7"), QStringLiteral("Exif.Image.Rating=4")} << 4;
        QTest::newRow("xmp not a number passed over")
            << QStringList{QStringLiteral("Xmp.xmp.Rating=good"), QStringLiteral("Exif.Image.Rating=1")} << 1;
        QTest::newRow("exif stars before percent")
            << QStringList{QStringLiteral("Exif.Image.Rating=2"), QStringLiteral("Exif.Image.RatingPercent=99")} << 2;
        QTest::newRow("exif stars out of range, percent decides")
            << QStringList{QStringLiteral("Exif.Image.Rating=9"), QStringLiteral("Exif.Image.RatingPercent=50")} << 3;
        // The percent rows agree with one plus percent / 25, rounded, with 0 kept apart: 12 / 25
        // is 0.48 and gives 1 star, 13 / 25 is 0.52 and gives 2, 88 / 25 is 3.52 and gives 5.
        QTest::newRow("exif percent 12 is one star") << QStringList{QStringLiteral("Exif.Image.RatingPercent=12")} << 1;
        QTest::newRow("exif percent 13 is two stars")
            << QStringList{QStringLiteral("Exif.Image.RatingPercent=13")} << 2;
        QTest::newRow("exif percent 88 is five stars")
            << QStringList{QStringLiteral("Exif.Image.RatingPercent=88")} << 5;
        QTest::newRow("exif percent 0 is unrated") << QStringList{QStringLiteral("Exif.Image.RatingPercent=0")} << 0;
        QTest::newRow("microsoft percent last") << QStringList{QStringLiteral("Xmp.MicrosoftPhoto.Rating=75")} << 4;
        // This is the last source, so nothing is left to fall back on and the rating counts as
        // unset, not as zero.
        QTest::newRow("microsoft percent out of range")
            << QStringList{QStringLiteral("Xmp.MicrosoftPhoto.Rating=101")} << int(Pictavo::RatingUnset);
    }

    void read()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, expected);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        // Starts after the fill, so it covers the reading alone: passing over a bad value must not
        // log an error.
        LogCapture log;
        QCOMPARE(meta.getImageRating(), expected);
        QVERIFY(log.criticals().isEmpty());
    }

    // Expected values for the two Exif tags; the Microsoft tag shares the percent column. Five
    // stars is 99, not 100, and one star is 1, which keeps it apart from unrated.
    void write_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<long>("exifStars");
        QTest::addColumn<long>("percent");
        // Rejected is stored as -1 in Xmp.xmp.Rating alone; the other three tags get 0, the same
        // as unrated.
        QTest::newRow("rejected") << -1 << 0L << 0L;
        QTest::newRow("unrated") << 0 << 0L << 0L;
        QTest::newRow("one") << 1 << 1L << 1L;
        QTest::newRow("two") << 2 << 2L << 25L;
        QTest::newRow("three") << 3 << 3L << 50L;
        QTest::newRow("four") << 4 << 4L << 75L;
        QTest::newRow("five") << 5 << 5L << 99L;
    }

    void write()
    {
        QFETCH(int, rating);
        QFETCH(long, exifStars);
        QFETCH(long, percent);
        // Every tag starts at 1, so a tag the setter forgot would show up in each row but "one".
        HookedPictavo meta;
        // An earlier rating in every tag.
        QVERIFY(
            fill(meta, {QStringLiteral("Xmp.xmp.Rating=1"), QStringLiteral("Exif.Image.Rating=1"),
                        QStringLiteral("Exif.Image.RatingPercent=1"), QStringLiteral("Xmp.MicrosoftPhoto.Rating=1")}));
        // Drops any calls the fill made, so the list holds just those of the setter.
        meta.calls.clear();
        QVERIFY(meta.setImageRating(rating, false));
        // Four tags change, but the hook is asked once, with the flag given to the setter.
        QCOMPARE(meta.calls, QList<bool>{false});
        QCOMPARE(meta.getImageRating(), rating);
        QCOMPARE(meta.getXmpTagString("Xmp.xmp.Rating"), QString::number(rating));
        QCOMPARE(exifLong(meta, "Exif.Image.Rating"), exifStars);
        QCOMPARE(exifLong(meta, "Exif.Image.RatingPercent"), percent);
        QCOMPARE(meta.getXmpTagString("Xmp.MicrosoftPhoto.Rating"), QString::number(percent));
        // Every scale reads back the same stars on its own.
        QVERIFY(meta.removeXmpTag("Xmp.xmp.Rating"));
        // With Xmp.xmp.Rating gone the Exif stars decide. They cannot express a rejection, so -1
        // reads back as 0.
        QCOMPARE(meta.getImageRating(), qMax(rating, 0));
    }

    // Ratings outside -1 to 5 are turned down before the hook is asked, hence no call; a valid 3
    // reaches the hook once and stops there.
    void refused_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<int>("hookCalls");
        QTest::newRow("below rejected") << -2 << true << 0;
        QTest::newRow("above five") << 6 << true << 0;
        QTest::newRow("hook refuses") << 3 << false << 1;
    }

    void refused()
    {
        QFETCH(int, rating);
        QFETCH(bool, allow);
        QFETCH(int, hookCalls);
        HookedPictavo meta;
        meta.allow = allow;
        QVERIFY(!meta.setImageRating(rating));
        QCOMPARE(meta.calls.size(), hookCalls);
        // A refusal must leave nothing behind, not even one of the four tags.
        QVERIFY(meta.isEmpty());
    }

    void label()
    {
        HookedPictavo meta;
        QVERIFY(meta.getImageColorLabel().isNull());
        // A letter that takes two bytes in UTF-8 shows that the text is not cut or converted on
        // its way through the tag.
        QVERIFY(meta.setImageColorLabel(QString::fromUtf8("Gr\xC3\xBCn")));
        QCOMPARE(meta.getImageColorLabel(), QString::fromUtf8("Gr\xC3\xBCn"));
        QVERIFY(meta.setImageColorLabel(QStringLiteral("Red")));
        QCOMPARE(meta.getImageColorLabel(), QStringLiteral("Red"));
        // A null string removes the label. It was the sole XMP entry, so hasXmp() must turn false
        // as well.
        QVERIFY(meta.setImageColorLabel(QString()));
        QVERIFY(meta.getImageColorLabel().isNull());
        QVERIFY(!meta.hasXmp());
        // From here the hook refuses, and the label has to stay absent.
        meta.allow = false;
        QVERIFY(!meta.setImageColorLabel(QStringLiteral("Blue")));
        QVERIFY(meta.getImageColorLabel().isNull());
    }

    void outsideReadersReadWhatWeWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rating.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        Pictavo meta(path);
        QVERIFY(meta.setImageRating(4));
        QVERIFY(meta.setImageColorLabel(QStringLiteral("Red")));
        // The tools below read the file, so the changes must be on disk first.
        QVERIFY(meta.applyChanges());

        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-xmp:Rating"), path}), QStringLiteral("4"));
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-MWG:Rating"), path}), QStringLiteral("4"));
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-xmp:Label"), path}), QStringLiteral("Red"));
        // Values come one per line in the order asked: Exif stars, Exif percent, Microsoft
        // percent. Four stars give 4, 75 and 75.
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-IFD0:Rating"), QStringLiteral("-IFD0:RatingPercent"),
                           QStringLiteral("-XMP-microsoft:RatingPercent"), path}),
                 QStringLiteral("4\n75\n75"));
        // Prints key and value of the Exif and XMP entries. The patterns end in a line break, so a
        // 4 that merely begins a longer number does not match.
        const QString engineTool =
            QString::fromUtf8(runProgram(QStringLiteral("exiv2"), {QStringLiteral("-PEXkv"), path}));
        QVERIFY2(engineTool.contains(QRegularExpression(QStringLiteral("Exif.Image.Rating\\s+4\\n"))),
                 qPrintable(engineTool));
        QVERIFY(engineTool.contains(QRegularExpression(QStringLiteral("Xmp.xmp.Rating\\s+4\\n"))));
        QVERIFY(engineTool.contains(QRegularExpression(QStringLiteral("Xmp.xmp.Label\\s+Red\\n"))));
    }

    // Each row sets one source, so the reader cannot lean on another tag that holds the same
    // rating.
    void weReadWhatExifToolWrites_data()
    {
        QTest::addColumn<QStringList>("assignments");
        QTest::addColumn<int>("expected");
        QTest::newRow("xmp") << QStringList{QStringLiteral("-XMP-xmp:Rating=2")} << 2;
        QTest::newRow("xmp rejected") << QStringList{QStringLiteral("-XMP-xmp:Rating=-1")} << -1;
        QTest::newRow("exif stars only") << QStringList{QStringLiteral("-IFD0:Rating=5")} << 5;
        QTest::newRow("windows percent only") << QStringList{QStringLiteral("-XMP-microsoft:RatingPercent=25")} << 2;
    }

    void weReadWhatExifToolWrites()
    {
        QFETCH(QStringList, assignments);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        // Starts at a failing value, so the check below needs a real 0 from the program. The label
        // goes into the same call and is read back in every row.
        int rc = -1;
        runProgram(QStringLiteral("exiftool"),
                   QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                               QStringLiteral("-XMP-xmp:Label=Purple")}
                       << assignments << path,
                   &rc);
        QCOMPARE(rc, 0);
        Pictavo meta(path);
        QCOMPARE(meta.getImageRating(), expected);
        QCOMPARE(meta.getImageColorLabel(), QStringLiteral("Purple"));
    }
};

PICTAVO_TEST_MAIN(RatingTest)
#include "tst_rating.moc"

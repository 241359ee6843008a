// SPDX-License-Identifier: GPL-2.0-or-later
// Hierarchical keywords and the flat keywords kept holding their leaves, and
// files as ExifTool reads them.

#include "propertyfixtures.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;

// Checks that writing a list of bar-separated keyword paths also updates the flat XMP and IPTC
// keywords, which have to hold the last level, the leaf, of each path. The stored paths are
// compared with the new ones: leaves that no longer end a path are taken out, new leaves are
// added, and flat keywords that were never leaves stay. Further tests cover repeated paths,
// refusal of malformed paths before anything is written, and an exchange with ExifTool in both
// directions through a real file.
class HierarchicalKeywordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first three columns are the state before the call, paths is the argument, and the last
    // two are the flat lists expected afterwards. XMP and IPTC have separate columns because each
    // list is updated from its own content.
    void leavesFollowThePaths_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("flat");
        QTest::addColumn<QStringList>("iptc");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("expectedFlat");
        QTest::addColumn<QStringList>("expectedIptc");

        QTest::newRow("fresh file") << QStringList() << QStringList() << QStringList()
                                    << QStringList{QStringLiteral("Places|France|Paris"), QStringLiteral("People|Ann")}
                                    << QStringList{QStringLiteral("Paris"), QStringLiteral("Ann")}
                                    << QStringList{QStringLiteral("Paris"), QStringLiteral("Ann")};
        QTest::newRow("flat keywords of their own stay")
            << QStringList() << QStringList{QStringLiteral("sunset")} << QStringList{QStringLiteral("sunset")}
            << QStringList{QStringLiteral("Places|Rome")}
            << QStringList{QStringLiteral("sunset"), QStringLiteral("Rome")}
            << QStringList{QStringLiteral("sunset"), QStringLiteral("Rome")};
        // Rome ends only the removed path, so it leaves both lists. "sunset" stays in XMP and is
        // not copied to IPTC, where it never was. Ann is already present and is not added twice.
        QTest::newRow("leaf of a removed path goes")
            << QStringList{QStringLiteral("Places|Rome"), QStringLiteral("People|Ann")}
            << QStringList{QStringLiteral("Rome"), QStringLiteral("sunset"), QStringLiteral("Ann")}
            << QStringList{QStringLiteral("Ann"), QStringLiteral("Rome")} << QStringList{QStringLiteral("People|Ann")}
            << QStringList{QStringLiteral("sunset"), QStringLiteral("Ann")} << QStringList{QStringLiteral("Ann")};
        // Dropping Places|Paris must not drop the leaf, since Films|Paris still ends in it;
        // removal has to look at the new paths, not just at the old ones.
        QTest::newRow("leaf still ending another path stays")
            << QStringList{QStringLiteral("Places|Paris"), QStringLiteral("Films|Paris")}
            << QStringList{QStringLiteral("Paris")} << QStringList{QStringLiteral("Paris")}
            << QStringList{QStringLiteral("Films|Paris")} << QStringList{QStringLiteral("Paris")}
            << QStringList{QStringLiteral("Paris")};
        QTest::newRow("everything removed")
            << QStringList{QStringLiteral("Places|Rome")} << QStringList{QStringLiteral("Rome")}
            << QStringList{QStringLiteral("Rome")} << QStringList() << QStringList() << QStringList();
    }

    void leavesFollowThePaths()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, flat);
        QFETCH(QStringList, iptc);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, expectedFlat);
        QFETCH(QStringList, expectedIptc);
        HookedPictavo meta;
        // Empty lists are not written, so those rows start with the tag absent and not with an
        // empty one.
        if (!stored.isEmpty())
            QVERIFY(meta.setXmpTagStringBag("Xmp.lr.hierarchicalSubject", stored));
        if (!flat.isEmpty())
            QVERIFY(meta.setXmpTagStringBag("Xmp.dc.subject", flat));
        if (!iptc.isEmpty())
            QVERIFY(meta.setIptcKeywords({}, iptc));
        // The setup writes can ask the hook as well; clearing the record leaves only the calls
        // made by the setter under test.
        meta.calls.clear();

        QVERIFY(meta.setImageHierarchicalKeywords(paths, false));
        QCOMPARE(meta.calls.value(0), false);
        QCOMPARE(meta.getImageHierarchicalKeywords(), paths);
        QCOMPARE(meta.getXmpKeywords(), expectedFlat);
        QCOMPARE(meta.getIptcKeywords(), expectedIptc);
    }

    // The first of two equal paths is kept and the order is preserved. A path with a single level,
    // like "c", is its own leaf.
    void repeatedPathsOnce()
    {
        Pictavo meta;
        QVERIFY(meta.setImageHierarchicalKeywords({QStringLiteral("a|b"), QStringLiteral("a|b"), QStringLiteral("c")}));
        QCOMPARE(meta.getImageHierarchicalKeywords(), (QStringList{QStringLiteral("a|b"), QStringLiteral("c")}));
        QCOMPARE(meta.getXmpKeywords(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    }

    // Each row breaks the rule that every level between bars must hold something other than
    // blanks.
    void refused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("empty level") << QStringLiteral("a||b");
        QTest::newRow("leading bar") << QStringLiteral("|a");
        QTest::newRow("trailing bar") << QStringLiteral("a|");
        QTest::newRow("blank level") << QStringLiteral("a| |b");
    }

    void refused()
    {
        QFETCH(QString, path);
        HookedPictavo meta;
        // A good path goes first, so a setter that wrote path by path would leave "ok|fine"
        // behind. The list is checked as a whole, and before the hook is asked.
        QVERIFY(!meta.setImageHierarchicalKeywords({QStringLiteral("ok|fine"), path}));
        QVERIFY(meta.calls.isEmpty());
        QVERIFY(meta.isEmpty());
        // Now the path is valid and the hook alone refuses; this too must leave no metadata.
        meta.allow = false;
        QVERIFY(!meta.setImageHierarchicalKeywords({QStringLiteral("ok|fine")}));
        QVERIFY(meta.isEmpty());
    }

    void exifToolReadsWhatWeWriteAndBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keywords.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        const QString paris = QString::fromUtf8("Places|\xC3\x8Ele-de-France|Paris");
        Pictavo meta(path);
        QVERIFY(meta.setImageHierarchicalKeywords({paris, QStringLiteral("People|Ann")}));
        QVERIFY(meta.applyChanges());

        // -s3 prints bare values and -sep joins list items with '#', a character found in none of
        // the keywords, so one string shows both content and order.
        const auto exiftool = [&path](const QString& tag) {
            return QString::fromUtf8(
                       runProgram(QStringLiteral("exiftool"),
                                  {QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral("#"), tag, path}))
                .trimmed();
        };
        QCOMPARE(exiftool(QStringLiteral("-XMP-lr:HierarchicalSubject")), paris + QLatin1String("#People|Ann"));
        QCOMPARE(exiftool(QStringLiteral("-MWG:Keywords")), QStringLiteral("Paris#Ann"));
        QCOMPARE(exiftool(QStringLiteral("-IPTC:Keywords")), QStringLiteral("Paris#Ann"));

        // Starting at -1 means the check for 0 passes only if an exit code was really stored.
        int rc = -1;
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-XMP-lr:HierarchicalSubject+=Animals|Cat"), path},
                   &rc);
        QCOMPARE(rc, 0);
        // A new object reads the file again, as meta still holds the state from before ExifTool
        // added the third path.
        QCOMPARE(Pictavo(path).getImageHierarchicalKeywords(),
                 (QStringList{paris, QStringLiteral("People|Ann"), QStringLiteral("Animals|Cat")}));
    }
};

PICTAVO_TEST_MAIN(HierarchicalKeywordsTest)
#include "tst_hierarchicalkeywords.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// XMP language alternatives, Seq and Bag arrays and the keyword wrappers.

#include "testsupport.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

using PictavoIface::Pictavo;
using TestSupport::HookedPictavo;
using TestSupport::LogCapture;

namespace
{

// Shared by the language tests. The key does not fix the kind of value stored under it:
// notALanguageAlternative writes plain text here, and the language readers then find nothing.
const char titleKey[] = "Xmp.dc.title";

// Cuts a logged line just before the two spaces and bracket that open the error details, so the
// tests do not depend on Exiv2's own number and wording. A line ending "Exiv2   (Error # ..." has
// three spaces, so one survives the cut; that is why the expected contexts end in a space. Without
// the marker indexOf gives -1, and left(-1) returns the whole line.
QString failureContext(const QString& line)
{
    return line.left(line.indexOf(QLatin1String("  (Error #")));
}

/// Writes the container's packet as a sidecar-like file and reads tags back
/// with ExifTool, one value per line.
QStringList readWithExifTool(const Pictavo& meta, const QStringList& tags)
{
    // The directory is deleted when this goes out of scope, so ExifTool has to finish reading
    // before the function returns.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("packet.xmp")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(meta.getXmp());
    // Closing flushes the buffered packet to disk; ExifTool opens the file by its path and could
    // otherwise see it incomplete.
    file.close();
    // -s3 prints bare values without tag names, and -sep joins the items of an array with the
    // given mark, so a Bag comes back as one line such as "a|b" rather than one line per item.
    QStringList arguments{QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral("|")};
    arguments << tags << file.fileName();
    // Starts as a failure, so an exit code that is never filled in is not taken for success.
    int rc = -1;
    const QByteArray out = TestSupport::runProgram(QStringLiteral("exiftool"), arguments, &rc);
    // An empty list makes the caller's QCOMPARE fail, so these tests need a working exiftool
    // program.
    if (rc != 0)
        return {};
    // Skipping empty parts drops the piece after the final line feed. It would also drop a tag
    // with an empty value and shift the ones after it, so ask only for tags that have text.
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot with the _data suffix supplies
// the rows for its namesake. Every test builds its own container, so nothing carries over between
// them except the process-wide logging rules that seqDebugLine changes and resets. Where log lines
// are counted, the LogCapture is created before the calls that may report.
class XmpListsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- Language alternatives ----

    void defaultLanguageIsCreated()
    {
        Pictavo meta;
        // A null language stands for "x-default"; the list read below shows the entry under that
        // name.
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("Hello"), QString(), false));
        QCOMPARE(meta.getXmpTagStringListLangAlt(titleKey),
                 (Pictavo::LangTextMap{{QStringLiteral("x-default"), QStringLiteral("Hello")}}));
    }

    void languagesAreKeptAndFound()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("Hello"), QString()));
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("Hallo"), QStringLiteral("de")));
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QString::fromUtf8("All\xc3\xb4"), QStringLiteral("fr-FR")));
        // A second write for "de" replaces "Hallo" and leaves the other languages alone, so four
        // writes end in three entries.
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("Servus"), QStringLiteral("de")));

        const Pictavo::LangTextMap expected{{QStringLiteral("de"), QStringLiteral("Servus")},
                                            {QStringLiteral("fr-FR"), QString::fromUtf8("All\xc3\xb4")},
                                            {QStringLiteral("x-default"), QStringLiteral("Hello")}};
        const Pictavo::LangTextMap stored = meta.getXmpTagStringListLangAlt(titleKey);
        QCOMPARE(stored, expected);
        // Pins the order of iteration too: the languages come out sorted, not in the order they
        // were written.
        QCOMPARE(stored.keys(),
                 (QStringList{QStringLiteral("de"), QStringLiteral("fr-FR"), QStringLiteral("x-default")}));

        // A null language and the literal "x-default" must reach the same entry.
        QCOMPARE(meta.getXmpTagStringLangAlt(titleKey, QString()), QStringLiteral("Hello"));
        QCOMPARE(meta.getXmpTagStringLangAlt(titleKey, QStringLiteral("x-default")), QStringLiteral("Hello"));
        QCOMPARE(meta.getXmpTagStringLangAlt(titleKey, QStringLiteral("de")), QStringLiteral("Servus"));
        QCOMPARE(meta.getXmpTagStringLangAlt(titleKey, QStringLiteral("fr-FR")), QString::fromUtf8("All\xc3\xb4"));
        // The language is matched exactly, case included, and a miss does not fall back to
        // x-default: both reads give a null string although "de" and a default are stored.
        QVERIFY(meta.getXmpTagStringLangAlt(titleKey, QStringLiteral("DE")).isNull());
        QVERIFY(meta.getXmpTagStringLangAlt(titleKey, QStringLiteral("it")).isNull());

        // Has a second, independent program confirm the packet. ExifTool addresses a language by a
        // suffix on the tag name, and the values are expected in the order the tags were
        // requested.
        QCOMPARE(readWithExifTool(meta, {QStringLiteral("-XMP-dc:Title"), QStringLiteral("-XMP-dc:Title-de"),
                                         QStringLiteral("-XMP-dc:Title-fr-FR")}),
                 (QStringList{QStringLiteral("Hello"), QStringLiteral("Servus"), QString::fromUtf8("All\xc3\xb4")}));
    }

    void writeMovesPropertyToTheEnd()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("Hello"), QString()));
        // Written between the two title writes, so there is something for the title to move
        // behind.
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", QStringLiteral("x")));
        // Adding a language takes the stored title out and appends the merged one, so the title,
        // first until now, ends up after the label.
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("Hallo"), QStringLiteral("de")));
        QVERIFY(meta.getXmp().indexOf("xmp:Label") < meta.getXmp().indexOf("<dc:title>"));
    }

    void wholeListReplaces()
    {
        LogCapture log;
        Pictavo meta;
        // This language is missing from the list given next and must disappear: the list writer
        // replaces where the single writer merges.
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("old"), QStringLiteral("it")));
        const Pictavo::LangTextMap given{{QStringLiteral("x-default"), QStringLiteral("one\ntwo")},
                                         {QStringLiteral("en-GB"), QStringLiteral("three")}};
        QVERIFY(meta.setXmpTagStringListLangAlt(titleKey, given));
        QCOMPARE(meta.getXmpTagStringListLangAlt(titleKey), given);
        Pictavo::LangTextMap flattened = given;
        // Line feeds are stored as given and become spaces only when the reader is asked for it,
        // so the same property yields both "one\ntwo" and "one two".
        flattened[QStringLiteral("x-default")] = QStringLiteral("one two");
        QCOMPARE(meta.getXmpTagStringListLangAlt(titleKey, true), flattened);
        QCOMPARE(meta.getXmpTagStringLangAlt(titleKey, QString(), true), QStringLiteral("one two"));

        // An empty map removes the property. It was the last one, so the container then reports no
        // XMP at all.
        QVERIFY(meta.setXmpTagStringListLangAlt(titleKey, Pictavo::LangTextMap()));
        QVERIFY(!meta.hasXmp());
        QVERIFY(log.criticals().isEmpty());
    }

    void notALanguageAlternative()
    {
        LogCapture log;
        Pictavo meta;
        QVERIFY(meta.setXmpTagString(titleKey, QStringLiteral("plain")));
        // A value of another kind counts as absent: the list is empty, the single text null, and
        // neither is an error.
        QVERIFY(meta.getXmpTagStringListLangAlt(titleKey).isEmpty());
        QVERIFY(meta.getXmpTagStringLangAlt(titleKey, QString()).isNull());
        // A malformed key is silent in the list reader, unlike a well-formed key with an
        // unregistered prefix, which the single reader reports in unknownPrefixReports.
        QVERIFY(meta.getXmpTagStringListLangAlt("not a key").isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    void unknownPrefixReports()
    {
        LogCapture log;
        Pictavo meta;
        QVERIFY(meta.getXmpTagStringLangAlt("Xmp.nosuch.title", QString()).isNull());
        QCOMPARE(log.criticals().size(), 1);
        QCOMPARE(failureContext(log.criticals().first()),
                 QStringLiteral("Cannot find Xmp key 'Xmp.nosuch.title' into image using Exiv2 "));

        // Starts the count afresh, so the lines compared next come from the write alone.
        log.clear();
        QVERIFY(!meta.setXmpTagStringLangAlt("Xmp.nosuch.title", QStringLiteral("x"), QString()));
        QStringList contexts;
        for (const QString& line : log.criticals())
            contexts << failureContext(line);
        // The writer removes the old property before it stores the new one. Both steps need the
        // key, so both fail, and two lines appear in that order.
        QCOMPARE(contexts, (QStringList{QStringLiteral("Cannot remove Xmp tag using Exiv2 "),
                                        QStringLiteral("Cannot set Xmp tag string lang-alt into image using Exiv2 ")}));

        // An empty list only removes: true, with the removal's own report.
        log.clear();
        QVERIFY(meta.setXmpTagStringListLangAlt("Xmp.nosuch.title", Pictavo::LangTextMap()));
        QCOMPARE(log.criticals().size(), 1);
        QVERIFY(!meta.hasXmp());
    }

    void rejectedLanguageCode()
    {
        LogCapture log;
        Pictavo meta;
        // This text tells the two writers apart: it survives the refusal by the first and is lost
        // in the refusal by the second.
        QVERIFY(meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("kept"), QString()));
        // A single alternative is built before anything is removed.
        QVERIFY(!meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("x"), QStringLiteral("\"fr")));
        QCOMPARE(meta.getXmpTagStringLangAlt(titleKey, QString()), QStringLiteral("kept"));
        // The whole list removes first, so a rejected code leaves nothing.
        QVERIFY(!meta.setXmpTagStringListLangAlt(titleKey, {{QStringLiteral("\"fr"), QStringLiteral("x")}}));
        QVERIFY(!meta.hasXmp());
        // One line for each refused write. The removal inside the second call succeeded and so
        // added none.
        QCOMPARE(log.criticals().size(), 2);
        QCOMPARE(failureContext(log.criticals().last()),
                 QStringLiteral("Cannot set Xmp tag string lang-alt into image using Exiv2 "));
    }

    // ---- Seq and Bag ----

    void arraysRoundTrip()
    {
        Pictavo meta;
        // The items are unsorted, repeat "b", and include a non-ASCII letter and a line feed, so
        // sorting, merging or re-encoding would show up in the comparison.
        const QStringList items{QStringLiteral("b"), QString::fromUtf8("\xc3\xa4"), QStringLiteral("line\nfeed"),
                                QStringLiteral("b")};
        QVERIFY(meta.setXmpTagStringSeq("Xmp.dc.creator", items));
        QVERIFY(meta.setXmpTagStringBag("Xmp.dc.subject", items));
        QCOMPARE(meta.getXmpTagStringSeq("Xmp.dc.creator"), items);
        QCOMPARE(meta.getXmpTagStringBag("Xmp.dc.subject"), items);
        // Index 2 is the item with the line feed, the one that the flattening argument changes.
        QCOMPARE(meta.getXmpTagStringSeq("Xmp.dc.creator", true).at(2), QStringLiteral("line feed"));
        QCOMPARE(meta.getXmpTagStringBag("Xmp.dc.subject", true).at(2), QStringLiteral("line feed"));
        // The keyword wrapper reads the same Bag and keeps line feeds unless told otherwise.
        QCOMPARE(meta.getXmpKeywords().at(2), QStringLiteral("line\nfeed"));

        // Each kind reads only its own kind.
        QVERIFY(meta.getXmpTagStringBag("Xmp.dc.creator").isEmpty());
        QVERIFY(meta.getXmpTagStringSeq("Xmp.dc.subject").isEmpty());

        // A write replaces the value of the first entry in place.
        QVERIFY(meta.setXmpTagStringSeq("Xmp.dc.creator", {QStringLiteral("z")}));
        QCOMPARE(meta.getXmpTagStringSeq("Xmp.dc.creator"), QStringList{QStringLiteral("z")});

        // An empty list removes the property. The repeated call finds nothing left to remove and
        // must succeed as well.
        QVERIFY(meta.setXmpTagStringSeq("Xmp.dc.creator", QStringList()));
        QVERIFY(meta.setXmpTagStringSeq("Xmp.dc.creator", QStringList()));
        QVERIFY(meta.getXmpTagString("Xmp.dc.creator").isNull());
    }

    void seqDebugLine()
    {
        // The rules apply to the whole process. The category has to be enabled before the read
        // whose line is expected.
        QLoggingCategory::setFilterRules(QStringLiteral("libPictavo.debug=true"));
        LogCapture log;
        Pictavo meta;
        QVERIFY(meta.setXmpTagStringSeq("Xmp.dc.creator", {QStringLiteral("a")}));
        QVERIFY(meta.setXmpTagStringBag("Xmp.dc.subject", {QStringLiteral("b")}));
        meta.getXmpTagStringSeq("Xmp.dc.creator");
        // A missing property, or one that is not a Seq, is read silently.
        meta.getXmpTagStringSeq("Xmp.dc.type");
        meta.getXmpTagStringSeq("Xmp.dc.subject");
        // Reset before the comparison, because a failing QCOMPARE returns at once and would leave
        // debug output on for later tests.
        QLoggingCategory::setFilterRules(QString());
        // Exactly one line: the two writes and the two reads that find no Seq add nothing.
        QCOMPARE(log.debugs(), QStringList{QStringLiteral("XMP String Seq ( Xmp.dc.creator ):  (\"a\")")});
    }

    void bagEdits_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
        // Adding puts the given items in front and then the stored ones not among them: A,B plus
        // C,A gives C,A,B.
        QTest::newRow("new items first") << QStringList{a, b} << true << QStringList{c, a} << QStringList{c, a, b};
        // Even an add with no items rewrites the Bag without its stored repeats.
        QTest::newRow("stored repeats collapse") << QStringList{a, a} << true << QStringList() << QStringList{a};
        // Only stored items are checked for repeats, so the caller's own list is taken as it
        // stands.
        QTest::newRow("given repeats stay") << QStringList() << true << QStringList{c, c} << QStringList{c, c};
        QTest::newRow("case matters on add")
            << QStringList{QStringLiteral("a")} << true << QStringList{a} << QStringList{a, QStringLiteral("a")};
        // Removing does not collapse what stays, unlike adding: A,B,A without B is A,A.
        QTest::newRow("remove keeps repeats") << QStringList{a, b, a} << false << QStringList{b} << QStringList{a, a};
        // Every occurrence of a given item goes, here both of A.
        QTest::newRow("remove everything") << QStringList{a, b, a} << false << QStringList{a, b} << QStringList();
        QTest::newRow("remove from nothing") << QStringList() << false << QStringList{a} << QStringList();
        QTest::newRow("case matters on remove")
            << QStringList{QStringLiteral("a")} << false << QStringList{a} << QStringList{QStringLiteral("a")};
    }

    void bagEdits()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, add);
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        Pictavo meta;
        // With nothing stored the property is left absent, so those rows start from an empty
        // container.
        if (!stored.isEmpty())
            QVERIFY(meta.setXmpTagStringBag("Xmp.dc.subject", stored));
        // Both wrappers must return true even when there is nothing to change, as in the "remove
        // from nothing" row.
        QVERIFY(add ? meta.setXmpKeywords(items) : meta.removeXmpKeywords(items));
        QCOMPARE(meta.getXmpKeywords(), expected);
        // A Bag that has lost its last item is removed, not kept empty, so the plain read is null
        // exactly when nothing is expected.
        QCOMPARE(meta.getXmpTagString("Xmp.dc.subject").isNull(), expected.isEmpty());
    }

    void bagOverOtherKinds()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagStringSeq("Xmp.dc.subject", {QStringLiteral("old")}));
        // The edit starts from the stored Bag. A Seq under the key reads as an empty Bag, so "old"
        // is not carried over and the write turns the property into a Bag.
        QVERIFY(meta.addToXmpTagStringBag("Xmp.dc.subject", {QStringLiteral("new")}));
        QCOMPARE(meta.getXmpTagStringBag("Xmp.dc.subject"), QStringList{QStringLiteral("new")});
        QVERIFY(meta.getXmpTagStringSeq("Xmp.dc.subject").isEmpty());
    }

    void wrapperKeys()
    {
        Pictavo meta;
        const QStringList items{QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QStringLiteral("Z")};
        QVERIFY(meta.setXmpKeywords(items));
        QVERIFY(meta.setXmpSubCategories({QStringLiteral("cat")}));
        QVERIFY(meta.setXmpSubjects({QStringLiteral("04001000")}));
        // Reading through the general Bag method pins the key that each wrapper uses.
        QCOMPARE(meta.getXmpTagStringBag("Xmp.dc.subject"), items);
        QCOMPARE(meta.getXmpTagStringBag("Xmp.photoshop.SupplementalCategories"), QStringList{QStringLiteral("cat")});
        QCOMPARE(meta.getXmpTagStringBag("Xmp.iptc.SubjectCode"), QStringList{QStringLiteral("04001000")});
        QCOMPARE(meta.getXmpSubCategories(), QStringList{QStringLiteral("cat")});
        QCOMPARE(meta.getXmpSubjects(), QStringList{QStringLiteral("04001000")});

        // ExifTool returns the whole Bag as one line, so the expected list has a single element
        // with both keywords joined.
        QCOMPARE(readWithExifTool(meta, {QStringLiteral("-XMP-dc:Subject")}),
                 QStringList{items.join(QLatin1Char('|'))});

        QVERIFY(meta.removeXmpSubCategories({QStringLiteral("cat")}));
        QVERIFY(meta.removeXmpSubjects({QStringLiteral("04001000")}));
        QVERIFY(meta.getXmpSubCategories().isEmpty() && meta.getXmpSubjects().isEmpty());
        // Emptying the other two lists must not touch the keywords.
        QCOMPARE(meta.getXmpKeywords(), items);
    }

    void arrayFailureLines_data()
    {
        // A number selects the call, because the getters and setters differ in arguments and
        // result type.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("context");
        QTest::newRow("get seq") << 0
                                 << QStringLiteral("Cannot find Xmp key 'Xmp.nosuch.list' into image using Exiv2 ");
        QTest::newRow("get bag") << 1
                                 << QStringLiteral("Cannot find Xmp key 'Xmp.nosuch.list' into image using Exiv2 ");
        QTest::newRow("set seq") << 2 << QStringLiteral("Cannot set Xmp tag string Seq into image using Exiv2 ");
        QTest::newRow("set bag") << 3 << QStringLiteral("Cannot set Xmp tag string Bag into image using Exiv2 ");
    }

    void arrayFailureLines()
    {
        QFETCH(int, which);
        QFETCH(QString, context);
        LogCapture log;
        Pictavo meta;
        const char* key = "Xmp.nosuch.list";
        const QStringList items{QStringLiteral("x")};
        switch (which)
        {
            case 0:
                QVERIFY(meta.getXmpTagStringSeq(key).isEmpty());
                break;
            case 1:
                QVERIFY(meta.getXmpTagStringBag(key).isEmpty());
                break;
            case 2:
                QVERIFY(!meta.setXmpTagStringSeq(key, items));
                break;
            default:
                QVERIFY(!meta.setXmpTagStringBag(key, items));
                break;
        }
        // A failed array write logs one line where a failed language write logs two: it replaces
        // in place and has no separate removal to report.
        QCOMPARE(log.criticals().size(), 1);
        QCOMPARE(failureContext(log.criticals().first()), context);
    }

    void bagEditFailureIsTheWritersReport()
    {
        LogCapture log;
        Pictavo meta;
        // Adding reads the stored Bag before writing. With an unknown prefix the read reports and
        // yields an empty list, then the write fails and reports too, which gives the two lines
        // below.
        QVERIFY(!meta.addToXmpTagStringBag("Xmp.nosuch.list", {QStringLiteral("x")}));
        QStringList contexts;
        for (const QString& line : log.criticals())
            contexts << failureContext(line);
        QCOMPARE(contexts, (QStringList{QStringLiteral("Cannot find Xmp key 'Xmp.nosuch.list' into image using Exiv2 "),
                                        QStringLiteral("Cannot set Xmp tag string Bag into image using Exiv2 ")}));
    }

    void refusingHookChangesNothing()
    {
        HookedPictavo meta;
        // From here on the hook refuses changes. Loading a whole packet with setXmp still works,
        // which is how the test gets its content.
        meta.allow = false;
        // Holds a title and a Bag, so the calls below would all change something if they were let
        // through.
        QVERIFY(meta.setXmp(
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
            "<dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag></dc:subject>"
            "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>t</rdf:li></rdf:Alt></dc:title>"
            "</rdf:Description></rdf:RDF></x:xmpmeta>"));
        const QByteArray before = meta.getXmp();
        const QStringList items{QStringLiteral("x")};
        QVERIFY(!meta.setXmpTagStringLangAlt(titleKey, QStringLiteral("x"), QString()));
        // An empty list means removal, and that must be refused as well; the same goes for the
        // empty Bag below.
        QVERIFY(!meta.setXmpTagStringListLangAlt(titleKey, Pictavo::LangTextMap()));
        QVERIFY(!meta.setXmpTagStringSeq("Xmp.dc.subject", items));
        QVERIFY(!meta.setXmpTagStringBag("Xmp.dc.subject", QStringList()));
        QVERIFY(!meta.addToXmpTagStringBag("Xmp.dc.subject", items));
        QVERIFY(!meta.removeFromXmpTagStringBag("Xmp.dc.subject", {QStringLiteral("k")}));
        QVERIFY(!meta.setXmpKeywords(items));
        QVERIFY(!meta.removeXmpKeywords({QStringLiteral("k")}));
        // Compares the serialised packet, so a partial change, such as a removal without the write
        // that follows it, would also be noticed.
        QCOMPARE(meta.getXmp(), before);
    }
};

// The moc file included after this is needed because the class with Q_OBJECT is defined in a
// source file, not a header.
PICTAVO_TEST_MAIN(XmpListsTest)
#include "tst_xmplists.moc"

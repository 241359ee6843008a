// SPDX-License-Identifier: GPL-2.0-or-later
// IPTC repeatable string lists and the printable IPTC data list.

#include "iptcfixtures.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace IptcFixtures;

namespace
{

const char* const keywordsKey = "Iptc.Application2.Keywords";
const char* const subjectKey = "Iptc.Application2.Subject";
const char* const categoryKey = "Iptc.Application2.SuppCategory";

/// The stored values of @p key, as bytes, in order.
QList<QByteArray> storedValues(const Pictavo& meta, const char* key)
{
    // Reads through the encoded block, so the result shows what would be written out. Empty
    // datasets are lost on this path; use the container's own list getter where they matter.
    QList<QByteArray> values;
    for (const auto& dataset : decodeIptc(meta.getIptc()))
        if (dataset.first == key)
            values << dataset.second;
    return values;
}

// Repeats one key for all values, in the given order. The result is meant for encodeIptc(), to
// build a block with a known list.
Datasets listOf(const char* key, const QList<QByteArray>& values)
{
    Datasets datasets;
    for (const QByteArray& value : values)
        datasets << qMakePair(QByteArray(key), value);
    return datasets;
}

// Selects the setter under test. Data rows store it as int, so callSetter() and keyOf() take an
// int too.
enum Setter
{
    Generic,
    Keywords,
    Subjects,
    SubCategories
};

// Gives the four setters one signature. Key and maxLength reach the generic setter alone; the
// named ones have a fixed key and limit, so a row's maxLength merely records that limit for them.
bool callSetter(const Pictavo& meta, int setter, const char* key, int maxLength, const QStringList& oldEntries,
                const QStringList& newEntries, bool withProgramId = true)
{
    switch (setter)
    {
        case Generic:
            return meta.setIptcTagsStringList(key, maxLength, oldEntries, newEntries, withProgramId);
        case Keywords:
            return meta.setIptcKeywords(oldEntries, newEntries, withProgramId);
        case Subjects:
            return meta.setIptcSubjects(oldEntries, newEntries, withProgramId);
        // SubCategories falls here, as would a value outside the enum.
        default:
            return meta.setIptcSubCategories(oldEntries, newEntries, withProgramId);
    }
}

const char* keyOf(int setter)
{
    // The generic setter shares the keywords key, so its rows run on the same dataset as those of
    // setIptcKeywords().
    return setter == Subjects ? subjectKey : setter == SubCategories ? categoryKey : keywordsKey;
}

} // namespace

// Needed for the data columns and QFETCH of this type. The macro must stand outside any namespace
// and before the first use.
Q_DECLARE_METATYPE(QList<QByteArray>)

class IptcListsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replaceRules_data();
    void replaceRules();
    void otherDatasetsKeepTheirPlaces();
    void limitsCountBytes();
    void cutEntryDoesNotMatchUncut();
    void nonRepeatableKeyKeepsOne();
    void markerSetLastWithHookFalse();
    void vetoChangesNothing();
    void badKeyChangesNothing();
    void readersDecoding();
    void keywordDebugLines();
    void readerKeyMatching_data();
    void readerKeyMatching();
    void dataListValues();
    void dataListKeepsStoredOrder();
    void dataListFilters_data();
    void dataListFilters();
    void savedKeywordsReadBackInOtherTools();
};

// Two removal rules are covered. The keyword and generic setters drop stored entries found in the
// old or the new list; the subject and category setters drop those in the old list alone. All of
// them then append the new entries in order, cut to the limit.
void IptcListsTest::replaceRules_data()
{
    QTest::addColumn<int>("setter");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QList<QByteArray>>("stored");
    QTest::addColumn<QStringList>("oldEntries");
    QTest::addColumn<QStringList>("newEntries");
    QTest::addColumn<QList<QByteArray>>("expected");

    using L = QList<QByteArray>;
    using S = QStringList;
    QTest::newRow("keywords: old replaced") << int(Keywords) << 64 << L{"a", "b"} << S{"a"} << S{"c"} << L{"b", "c"};
    // "b" is in the new list, so the stored one is removed and [a] remains; appending "b" and "d"
    // gives [a, b, d]. Without that removal "b" would be there twice.
    QTest::newRow("keywords: new moves to end")
        << int(Keywords) << 64 << L{"a", "b"} << S{} << S{"b", "d"} << L{"a", "b", "d"};
    // With both lists empty the call still succeeds and the marker is still written, as
    // replaceRules() checks for each row.
    QTest::newRow("keywords: nothing given") << int(Keywords) << 64 << L{"a", "b"} << S{} << S{} << L{"a", "b"};
    QTest::newRow("keywords: all removed") << int(Keywords) << 64 << L{"a", "b"} << S{"b", "a"} << S{} << L{};
    QTest::newRow("keywords: unknown old entry") << int(Keywords) << 64 << L{"a"} << S{"zz"} << S{} << L{"a"};
    QTest::newRow("keywords: case sensitive") << int(Keywords) << 64 << L{"A"} << S{"a"} << S{} << L{"A"};
    // The new list is not searched for duplicates: both copies of "x" are stored.
    QTest::newRow("keywords: duplicates in new")
        << int(Keywords) << 64 << L{"a"} << S{} << S{"x", "x"} << L{"a", "x", "x"};
    // An old entry removes all stored copies, so both "a" datasets go, not just the first.
    QTest::newRow("keywords: repeated stored all removed")
        << int(Keywords) << 64 << L{"a", "b", "a"} << S{"a"} << S{} << L{"b"};
    QTest::newRow("keywords: into empty") << int(Keywords) << 64 << L{} << S{} << S{"n"} << L{"n"};
    // Here the stored "s2" stays because it is not an old entry, and the new one is added behind
    // it. The keyword setter would leave a single copy.
    QTest::newRow("subjects: only old removed")
        << int(Subjects) << 236 << L{"s1", "s2"} << S{} << S{"s2"} << L{"s1", "s2", "s2"};
    QTest::newRow("subjects: old replaced")
        << int(Subjects) << 236 << L{"s1", "s2"} << S{"s1"} << S{"s3"} << L{"s2", "s3"};
    QTest::newRow("categories: only old removed")
        << int(SubCategories) << 32 << L{"c1"} << S{} << S{"c1"} << L{"c1", "c1"};
    // The 40 letters are ASCII, one byte each, so exactly 32 remain.
    QTest::newRow("categories: cut to 32")
        << int(SubCategories) << 32 << L{} << S{} << S{QString(40, QLatin1Char('k'))} << L{QByteArray(32, 'k')};
    QTest::newRow("keywords: cut to 64") << int(Keywords) << 64 << L{} << S{} << S{QString(70, QLatin1Char('w'))}
                                         << L{QByteArray(64, 'w')};
    QTest::newRow("subjects: cut to 236")
        << int(Subjects) << 236 << L{} << S{} << S{QString(300, QLatin1Char('s'))} << L{QByteArray(236, 's')};
    QTest::newRow("generic: old or new removed")
        << int(Generic) << 10 << L{"a", "b", "c"} << S{"a"} << S{"c"} << L{"b", "c"};
    // A limit of 0 cuts "x" and "y" to nothing, but they still count as entries: two empty values
    // follow the stored "a".
    QTest::newRow("generic: length 0 stores empty")
        << int(Generic) << 0 << L{"a"} << S{} << S{"x", "y"} << L{"a", "", ""};
    // A negative limit acts like 0 and does not mean "no limit".
    QTest::newRow("generic: negative length stores empty") << int(Generic) << -5 << L{} << S{} << S{"x"} << L{""};
    QTest::newRow("generic: cut to 2") << int(Generic) << 2 << L{} << S{} << S{"abc", "d"} << L{"ab", "d"};
}

void IptcListsTest::replaceRules()
{
    QFETCH(int, setter);
    QFETCH(int, maxLength);
    QFETCH(QList<QByteArray>, stored);
    QFETCH(QStringList, oldEntries);
    QFETCH(QStringList, newEntries);
    QFETCH(QList<QByteArray>, expected);

    const char* key = keyOf(setter);
    LogCapture log;
    Pictavo meta;
    // setIptc() returns false for empty input, so rows without stored values must skip it or the
    // check would fail before the setter is reached.
    if (!stored.isEmpty())
        QVERIFY(meta.setIptc(encodeIptc(listOf(key, stored))));
    QVERIFY(callSetter(meta, setter, key, maxLength, oldEntries, newEntries));
    // Read from the container itself: the engine's decoder drops empty datasets.
    QStringList expectedTexts;
    // The getter returns text, so the expected bytes are turned into strings first.
    for (const QByteArray& value : expected)
        expectedTexts << QString::fromUtf8(value);
    QCOMPARE(meta.getIptcTagsStringList(key), expectedTexts);
    // The marker is set on every write, even when the list stays the same.
    QCOMPARE(storedValues(meta, "Iptc.Envelope.CharacterSet"), QList<QByteArray>{"\x1b%G"});
    QVERIFY(log.criticals().isEmpty());
}

void IptcListsTest::otherDatasetsKeepTheirPlaces()
{
    Pictavo meta;
    QVERIFY(meta.setIptc(encodeIptc({{"Iptc.Application2.Keywords", "a"},
                                     {"Iptc.Application2.Caption", "cap"},
                                     {"Iptc.Application2.Keywords", "b"},
                                     {"Iptc.Application2.City", "town"}})));
    // "a" is taken from the front and "z" goes to the very end, behind City, not into the gap. The
    // other datasets keep their order; the marker comes first because the encoder writes the
    // envelope record first.
    QVERIFY(meta.setIptcKeywords({QStringLiteral("a")}, {QStringLiteral("z")}));
    QCOMPARE(decodeIptc(meta.getIptc()), Datasets({{"Iptc.Envelope.CharacterSet", "\x1b%G"},
                                                   {"Iptc.Application2.Caption", "cap"},
                                                   {"Iptc.Application2.Keywords", "b"},
                                                   {"Iptc.Application2.City", "town"},
                                                   {"Iptc.Application2.Keywords", "z"}}));
}

void IptcListsTest::limitsCountBytes()
{
    Pictavo meta;
    // 70 letters outside ASCII: the limit counts UTF-8 bytes, two a letter.
    QVERIFY(meta.setIptcKeywords({}, {QString(70, QChar(0x00e9))}));
    // The 70 letters need 140 bytes in UTF-8. The limit of 64 leaves room for 32 of them, with no
    // half letter at the end.
    QCOMPARE(storedValues(meta, keywordsKey), QList<QByteArray>{QString(32, QChar(0x00e9)).toUtf8()});
    QCOMPARE(meta.getIptcKeywords(), QStringList{QString(32, QChar(0x00e9))});

    // Characters beyond the BMP take four bytes each and are never split.
    QString faces;
    for (int i = 0; i < 20; ++i)
        faces += QString::fromUtf8("\xf0\x9f\x98\x80");
    QVERIFY(meta.setIptcSubCategories({}, {faces}));
    // QString counts UTF-16 units, two for each face, so left(16) is eight faces. At four bytes
    // each they fill the category limit of 32 bytes exactly.
    QCOMPARE(storedValues(meta, categoryKey), QList<QByteArray>{faces.left(16).toUtf8()});
}

void IptcListsTest::cutEntryDoesNotMatchUncut()
{
    Pictavo meta;
    const QString longWord(70, QLatin1Char('q'));
    QVERIFY(meta.setIptcKeywords({}, {longWord}));
    // The second call compares the full 70 letters with the stored 64. They differ, so the stored
    // entry is not removed and a second cut copy is appended.
    QVERIFY(meta.setIptcKeywords({}, {longWord}));
    QCOMPARE(meta.getIptcKeywords(), QStringList({longWord.left(64), longWord.left(64)}));
}

void IptcListsTest::nonRepeatableKeyKeepsOne()
{
    Pictavo meta;
    QVERIFY(meta.setIptcTagsStringList("Iptc.Application2.Headline", 256, {},
                                       {QStringLiteral("one"), QStringLiteral("two")}));
    // The dataset may occur once in a block, so the first entry is stored and "two" is left out.
    // The call reports success all the same.
    QCOMPARE(storedValues(meta, "Iptc.Application2.Headline"), QList<QByteArray>{"one"});
}

void IptcListsTest::markerSetLastWithHookFalse()
{
    for (int setter : {Generic, Keywords, Subjects, SubCategories})
    {
        HookedPictavo meta;
        QVERIFY(callSetter(meta, setter, keyOf(setter), 64, {}, {QStringLiteral("x")}, true));
        // The hook is asked twice: first with the caller's value for the list, then with false for
        // the marker. That second false does not depend on the caller's flag, which is true here.
        QCOMPARE(meta.calls, QList<bool>({true, false}));
        QCOMPARE(meta.getIptcTagData("Iptc.Envelope.CharacterSet"), QByteArray("\x1b%G"));
    }
}

void IptcListsTest::vetoChangesNothing()
{
    // One dataset for each setter's key. Together with the old entries "a", "s" and "c" below,
    // each setter would have something to remove if it ignored the refusal.
    const QByteArray before = encodeIptc({{"Iptc.Application2.Keywords", "a"},
                                          {"Iptc.Application2.Subject", "s"},
                                          {"Iptc.Application2.SuppCategory", "c"}});
    for (int setter : {Generic, Keywords, Subjects, SubCategories})
    {
        HookedPictavo meta;
        QVERIFY(meta.setIptc(before));
        meta.allow = false;
        QVERIFY(!callSetter(meta, setter, keyOf(setter), 64,
                            {QStringLiteral("a"), QStringLiteral("s"), QStringLiteral("c")}, {QStringLiteral("n")}));
        // One call means the setter gave up at the first refusal and never went on to the marker.
        QCOMPARE(meta.calls.size(), 1);
        QCOMPARE(meta.getIptc(), before);
    }
}

void IptcListsTest::badKeyChangesNothing()
{
    Pictavo meta;
    const QByteArray before = encodeIptc({{"Iptc.Application2.Keywords", "a"}});
    // Loading comes before the log capture, so the one message expected below can come from the
    // failing setter alone.
    QVERIFY(meta.setIptc(before));
    LogCapture log;
    // The record name is unknown to the engine, so no key can be built from it. The new entry "x"
    // must not be stored.
    QVERIFY(!meta.setIptcTagsStringList("Iptc.Nowhere.Thing", 64, {}, {QStringLiteral("x")}));
    const QString engineText =
        QString::fromStdString(PictavoIface::Engine::generalMessage(Exiv2::Error(Exiv2::ErrorCode::kerInvalidRecord)));
    QCOMPARE(log.criticals(),
             QStringList(QStringLiteral("Cannot set Iptc key 'Iptc.Nowhere.Thing' into image using Exiv2   (Error # ")
                         + engineText + QStringLiteral(" )")));
    // The block is the same byte for byte, so the marker was not set either.
    QCOMPARE(meta.getIptc(), before);
}

void IptcListsTest::readersDecoding()
{
    LogCapture log;
    Pictavo meta;
    const QString word = QString::fromUtf8("Straße");
    QVERIFY(meta.setIptcKeywords({}, {word}));
    QVERIFY(meta.setIptcSubjects({}, {word}));
    QVERIFY(meta.setIptcSubCategories({}, {word}));
    // The stored bytes are checked before the readers are tried, so a setter and a getter with the
    // same wrong encoding could not hide each other.
    QCOMPARE(storedValues(meta, keywordsKey), QList<QByteArray>{word.toUtf8()});

    // Every reader decodes by the marker the setters set.
    QCOMPARE(meta.getIptcKeywords(), QStringList{word});
    QCOMPARE(meta.getIptcSubjects(), QStringList{word});
    QCOMPARE(meta.getIptcSubCategories(), QStringList{word});
    QCOMPARE(meta.getIptcTagsStringList(subjectKey), QStringList{word});

    // Old entries are compared as UTF-8 text, so the non-ASCII word is found.
    QVERIFY(meta.setIptcSubjects({word}, {}));
    // The subject getter returns an empty list once its last entry is gone, though other IPTC data
    // remain.
    QVERIFY(meta.getIptcSubjects().isEmpty());

    // Only the generic getter replaces line feeds, and only when asked.
    QVERIFY(meta.setIptcKeywords({}, {QStringLiteral("two\nlines")}));
    // The first keyword is still there, since it was in neither list of the last call; the new one
    // follows it.
    QCOMPARE(meta.getIptcTagsStringList(keywordsKey, true), QStringList({word, QStringLiteral("two lines")}));
    QCOMPARE(meta.getIptcTagsStringList(keywordsKey), QStringList({word, QStringLiteral("two\nlines")}));
    QCOMPARE(meta.getIptcKeywords(), QStringList({word, QStringLiteral("two\nlines")}));
    QVERIFY(log.criticals().isEmpty());
}

void IptcListsTest::keywordDebugLines()
{
    // Debug output of this category must be switched on first, or there would be no lines to
    // capture.
    QLoggingCategory::setFilterRules(QStringLiteral("libPictavo.debug=true"));
    LogCapture log;
    Pictavo meta;
    // No IPTC data at all: nothing to read, nothing logged.
    QVERIFY(meta.getIptcKeywords().isEmpty());
    // Taken before the setters run, so it holds just what reading an empty container logged.
    const QStringList silent = log.debugs();
    QVERIFY(meta.setIptcKeywords({}, {QStringLiteral("a"), QStringLiteral("b")}));
    QVERIFY(meta.setIptcTagsStringList(keywordsKey, 64, {}, {QStringLiteral("c")}));
    QCOMPARE(meta.getIptcKeywords(), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The rules are reset ahead of the last comparisons, because a failing check returns from the
    // slot at once and would leave debug output on for later tests.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(silent.isEmpty());
    // The quotes and brackets are QDebug's way of printing strings and lists. The keyword setter
    // logs its new list, the generic setter logs key and value, and the reader logs the whole
    // list. Writing the marker adds no line.
    QCOMPARE(log.debugs(), QStringList({QStringLiteral("\"\"  ==> New Iptc Keywords:  (\"a\", \"b\")"),
                                        QStringLiteral("\"\"  :  Iptc.Application2.Keywords  =>  \"c\""),
                                        QStringLiteral("\"\"  ==> Read Iptc Keywords:  (\"a\", \"b\", \"c\")")}));
}

// Keys are matched as exact text. A key that fits nothing gives an empty list without an error,
// even a malformed one, whereas getIptcTagString() logs a critical message for a key the engine
// rejects.
void IptcListsTest::readerKeyMatching_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("present") << QByteArray(keywordsKey) << QStringList({QStringLiteral("a"), QStringLiteral("a")});
    QTest::newRow("absent") << QByteArray("Iptc.Application2.City") << QStringList();
    QTest::newRow("malformed") << QByteArray("no.such") << QStringList();
    QTest::newRow("other case") << QByteArray("Iptc.Application2.KEYWORDS") << QStringList();
}

void IptcListsTest::readerKeyMatching()
{
    QFETCH(QByteArray, key);
    QFETCH(QStringList, expected);
    LogCapture log;
    Pictavo meta;
    // The same key is first tried on an empty container, where all rows must give an empty list.
    QVERIFY(meta.getIptcTagsStringList(key.constData()).isEmpty());
    // The caption between two equal keywords shows that the reader goes on past other datasets and
    // does not merge duplicates.
    QVERIFY(meta.setIptc(encodeIptc({{keywordsKey, "a"}, {"Iptc.Application2.Caption", "c"}, {keywordsKey, "a"}})));
    QCOMPARE(meta.getIptcTagsStringList(key.constData()), expected);
    QVERIFY(log.criticals().isEmpty());
}

void IptcListsTest::dataListValues()
{
    LogCapture log;
    Pictavo meta;
    QVERIFY(meta.getIptcTagsDataList().isEmpty());

    QVERIFY(meta.setIptcKeywords(
        {}, {QStringLiteral("a"), QStringLiteral("b"), QString::fromUtf8("c\u00e9"), QStringLiteral("line\nfeed")}));
    // A date dataset, to show how a value that is not plain text is printed: the map must give
    // back the same form.
    QVERIFY(meta.setIptcTagString("Iptc.Application2.DateCreated", QStringLiteral("2021-03-04")));
    const QByteArray before = meta.getIptc();
    const Pictavo::TagValueMap map = meta.getIptcTagsDataList();
    // Four keywords share one entry, so there are three keys, in ascending order. The marker is
    // among them because the setters added it.
    QCOMPARE(map.keys(),
             QStringList({QStringLiteral("Iptc.Application2.DateCreated"), QStringLiteral("Iptc.Application2.Keywords"),
                          QStringLiteral("Iptc.Envelope.CharacterSet")}));
    // Values of a repeated key are joined with a comma and a space in stored order, and the line
    // feed inside the last one becomes a space.
    QCOMPARE(map.value(QStringLiteral("Iptc.Application2.Keywords")), QString::fromUtf8("a, b, c\u00e9, line feed"));
    QCOMPARE(map.value(QStringLiteral("Iptc.Application2.DateCreated")), QStringLiteral("2021-03-04"));
    // The engine's name for the detected set, not the marker bytes.
    QCOMPARE(map.value(QStringLiteral("Iptc.Envelope.CharacterSet")), QStringLiteral("UTF-8"));
    // Listing sorts a copy: the container's own order is kept.
    QCOMPARE(meta.getIptc(), before);

    // No character set detected (Latin-1 bytes, no marker): an empty value.
    Pictavo latin;
    // The byte e9 opens a multi-byte sequence in UTF-8 but nothing follows it, so the caption is
    // not valid UTF-8, and the escape sequence stored here is not the UTF-8 marker.
    QVERIFY(latin.setIptc(
        encodeIptc({{"Iptc.Envelope.CharacterSet", "\x1b(B"}, {"Iptc.Application2.Caption", "caf\xe9"}})));
    QVERIFY(latin.getIptcTagsDataList().value(QStringLiteral("Iptc.Envelope.CharacterSet")).isEmpty());
    QVERIFY(log.criticals().isEmpty());
}

void IptcListsTest::dataListKeepsStoredOrder()
{
    // Enough datasets that an unstable sort would shuffle the repeated keys.
    Datasets datasets;
    QStringList words;
    for (int i = 0; i < 40; ++i)
    {
        const QByteArray word = "k" + QByteArray::number(i);
        // Keywords and subjects alternate, so sorting by key has to move datasets past each other:
        // k0, k0, k1, k1 and so on become two runs of 40.
        datasets << qMakePair(QByteArray(keywordsKey), word)
                 << qMakePair(QByteArray("Iptc.Application2.Subject"), word);
        words << QString::fromLatin1(word);
    }
    Pictavo meta;
    QVERIFY(meta.setIptc(encodeIptc(datasets)));
    const Pictavo::TagValueMap map = meta.getIptcTagsDataList();
    // The joined text must count up from k0 to k39. Sorting by value as well would show here,
    // since "k10" comes before "k2" as text.
    QCOMPARE(map.value(QStringLiteral("Iptc.Application2.Keywords")), words.join(QStringLiteral(", ")));
    QCOMPARE(map.value(QStringLiteral("Iptc.Application2.Subject")), words.join(QStringLiteral(", ")));
}

// A filter names the middle part of the key, such as "Envelope". Inverting lists the keys that the
// filter does not match.
void IptcListsTest::dataListFilters_data()
{
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QStringList>("expected");

    const QString envelope = QStringLiteral("Iptc.Envelope.CharacterSet");
    const QString caption = QStringLiteral("Iptc.Application2.Caption");
    QTest::newRow("no filter") << QStringList() << false << QStringList({caption, envelope});
    // An empty filter means no filtering, so inverting it must not turn "everything" into
    // "nothing".
    QTest::newRow("no filter, inverted") << QStringList() << true << QStringList({caption, envelope});
    QTest::newRow("envelope") << QStringList{QStringLiteral("Envelope")} << false << QStringList{envelope};
    QTest::newRow("not envelope") << QStringList{QStringLiteral("Envelope")} << true << QStringList{caption};
    QTest::newRow("both") << QStringList({QStringLiteral("Envelope"), QStringLiteral("Application2")}) << false
                          << QStringList({caption, envelope});
    // The comparison is case sensitive: "application2" matches no key, so the plain list is empty
    // and the inverted one is full.
    QTest::newRow("other case") << QStringList{QStringLiteral("application2")} << false << QStringList();
    QTest::newRow("other case, inverted")
        << QStringList{QStringLiteral("application2")} << true << QStringList({caption, envelope});
}

void IptcListsTest::dataListFilters()
{
    QFETCH(QStringList, filter);
    QFETCH(bool, invert);
    QFETCH(QStringList, expected);
    Pictavo meta;
    // This one call creates both datasets the rows expect: the caption, and the marker in the
    // envelope record.
    QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", QStringLiteral("c")));
    QCOMPARE(meta.getIptcTagsDataList(filter, invert).keys(), expected);
}

void IptcListsTest::savedKeywordsReadBackInOtherTools()
{
    // The same probe as for the single caption: without ExifTool the test is skipped.
    if (runProgram(QStringLiteral("exiftool"), {QStringLiteral("-ver")}).isEmpty())
        QSKIP("exiftool not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("keywords.jpg"));
    QVERIFY(writeImageFile(path, "JPEG"));

    // ASCII and non-ASCII words are mixed, and they are not in alphabetical order, so a reader
    // that sorted them would be noticed.
    const QStringList keywords({QString::fromUtf8("Müller"), QString::fromUtf8("Ålesund"), QString::fromUtf8("東京"),
                                QStringLiteral("plain")});
    Pictavo meta;
    QVERIFY(meta.setIptcKeywords({}, keywords));
    QVERIFY(meta.setIptcSubCategories({}, {QString::fromUtf8("Été")}));
    // The block holds both lists and one marker, which covers the keywords and the category alike.
    const QByteArray block = meta.getIptc();
    QVERIFY(editWithEngine(path, [&](Exiv2::Image& image) { image.setIptcData(engineIptc(block)); }));

    const QByteArray out =
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral("|"),
                    QStringLiteral("-IPTC:Keywords"), QStringLiteral("-IPTC:SupplementalCategories"), path});
    QCOMPARE(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({keywords.join(QLatin1Char('|')), QString::fromUtf8("Été")}));

    Pictavo loaded;
    QVERIFY(loaded.load(path));
    // The last step goes through the container's own load(): the words must come back decoded,
    // complete and in the order they were set.
    QCOMPARE(loaded.getIptcKeywords(), keywords);
    QCOMPARE(loaded.getIptcTagsDataList().value(QStringLiteral("Iptc.Application2.Keywords")),
             keywords.join(QStringLiteral(", ")));
}

PICTAVO_TEST_MAIN(IptcListsTest)

#include "tst_iptclists.moc"

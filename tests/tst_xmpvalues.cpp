// SPDX-License-Identifier: GPL-2.0-or-later
// XMP typed values and the printable data list.

#include "testsupport.h"

#include "core/pictavo_p.h"

using PictavoIface::Pictavo;
using TestSupport::LogCapture;

namespace
{

// Values of the engine's Exif types inside XMP, and entries without a value,
// cannot be made through any public operation (a packet read back holds only
// XMP text, arrays and language alternatives), yet the typed read and the
// listing must handle them: they are placed through the record's test accessor.
Exiv2::XmpData& engineXmp(const Pictavo& meta)
{
    // Hands out the live Exiv2 data, changeable even through a const container. Changes made here
    // skip the public setters, and the reference must not outlive the container.
    return Pictavo::Private::of(meta).xmp();
}

// Parses the text as the given Exiv2 type and appends it under the key. The value has to be read
// before it is added, since add stores a copy; that copy is also why the local pointer may free
// its own value on return.
void addEngineValue(const Pictavo& meta, const char* key, Exiv2::TypeId type, const char* text)
{
    const PictavoIface::Engine::ValuePtr value = Exiv2::Value::create(type);
    value->read(text);
    engineXmp(meta).add(Exiv2::XmpKey(key), value.get());
}

} // namespace

// Covers how getXmpTagVariant picks a QVariant type for a stored value and how getXmpTagsDataList
// turns the whole container into sorted, printable text. Tests that need values the public setters
// cannot make go through engineXmp, while the rest use the setters alone. Each test has its own
// container.
class XmpValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void engineTypes_data()
    {
        // The type travels as an int because a row must stream exactly the type its column
        // declares; engineTypes casts it back.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asPair");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("unsigned short") << int(Exiv2::unsignedShort) << "7" << false << QVariant(7);
        QTest::newRow("signed long") << int(Exiv2::signedLong) << "-5" << false << QVariant(-5);
        // The result is a signed 32-bit int, so 4294967295, which is 2^32 - 1, comes back as -1.
        QTest::newRow("unsigned long wraps") << int(Exiv2::unsignedLong) << "4294967295" << false << QVariant(-1);
        // Without the pair flag a rational is divided out: 3/4 becomes the double 0.75.
        QTest::newRow("rational") << int(Exiv2::unsignedRational) << "3/4" << false << QVariant(0.75);
        QTest::newRow("signed rational") << int(Exiv2::signedRational) << "-1/2" << false << QVariant(-0.5);
        // With the pair flag the numerator and denominator come back as a list of two ints, so
        // -1/2 stays -1 and 2.
        QTest::newRow("rational pair") << int(Exiv2::signedRational) << "-1/2" << true
                                       << QVariant(QVariantList{QVariant(-1), QVariant(2)});
        // No division takes place for a zero denominator. The result is a null double, which still
        // carries its type and so differs from the invalid QVariant of an absent tag.
        QTest::newRow("zero denominator")
            << int(Exiv2::unsignedRational) << "1/0" << false << QtCompat::nullValue(QMetaType::Double);
        // The pair form needs no division and can return 1 and 0 as stored.
        QTest::newRow("zero denominator pair")
            << int(Exiv2::unsignedRational) << "1/0" << true << QVariant(QVariantList{QVariant(1), QVariant(0)});
        QTest::newRow("ascii") << int(Exiv2::asciiString) << "plain" << false << QVariant(QStringLiteral("plain"));
        // A date without a time becomes a QDateTime at midnight.
        QTest::newRow("date") << int(Exiv2::date) << "2021-03-04" << false
                              << QVariant(QDateTime(QDate(2021, 3, 4), QTime(0, 0)));
        // Types the reader does not convert give an invalid QVariant, as this row and the next
        // show.
        QTest::newRow("signed byte") << int(Exiv2::signedByte) << "1" << false << QVariant();
        QTest::newRow("double") << int(Exiv2::tiffDouble) << "1.5" << false << QVariant();
    }

    void engineTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, stored);
        QFETCH(bool, asPair);
        QFETCH(QVariant, expected);
        Pictavo meta;
        addEngineValue(meta, "Xmp.exif.Value", static_cast<Exiv2::TypeId>(type), stored.toLatin1().constData());
        const QVariant result = meta.getXmpTagVariant("Xmp.exif.Value", asPair);
        // Validity, nullness and type are compared one by one before the value, because comparing
        // two QVariants can convert between types and let an int pass for an equal double.
        QCOMPARE(result.isValid(), expected.isValid());
        QCOMPARE(result.isNull(), expected.isNull());
        QCOMPARE(result.userType(), expected.userType());
        QCOMPARE(result, expected);
    }

    void emptyIntegerValueIsReported()
    {
        LogCapture log;
        Pictavo meta;
        // Created but never given any text, so it holds no number for the reader to fetch.
        const PictavoIface::Engine::ValuePtr value = Exiv2::Value::create(Exiv2::unsignedShort);
        engineXmp(meta).add(Exiv2::XmpKey("Xmp.exif.Value"), value.get());
        QVERIFY(!meta.getXmpTagVariant("Xmp.exif.Value").isValid());
        // This failure is logged as a general exception, without the key or the Exiv2 error number
        // seen in the lines for unknown keys.
        QCOMPARE(log.criticals(), QStringList{QStringLiteral("Default exception from Exiv2")});
    }

    void xmpKinds()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.dc.source", QStringLiteral("3/4\nnext")));
        QVERIFY(meta.setXmpTagStringBag("Xmp.dc.subject", {QStringLiteral("k\xc3\xa9"), QStringLiteral("two\nlines")}));
        QVERIFY(
            meta.setXmpTagStringListLangAlt("Xmp.dc.title", {{QStringLiteral("x-default"), QStringLiteral("Hello")},
                                                             {QStringLiteral("fr-FR"), QStringLiteral("Bonjour")}}));

        // A text that reads like a rational stays text.
        QCOMPARE(meta.getXmpTagVariant("Xmp.dc.source"), QVariant(QStringLiteral("3/4\nnext")));
        // The third argument turns line feeds into spaces, here in a plain text value.
        QCOMPARE(meta.getXmpTagVariant("Xmp.dc.source", false, true), QVariant(QStringLiteral("3/4 next")));
        // Array items keep their line feeds.
        const QVariant bag = meta.getXmpTagVariant("Xmp.dc.subject", false, true);
        // The type is checked first because toStringList would also turn a single string into a
        // one-item list.
        QCOMPARE(bag.userType(), int(QMetaType::QStringList));
        QCOMPARE(bag.toStringList(), (QStringList{QStringLiteral("k\xc3\xa9"), QStringLiteral("two\nlines")}));
        // A language alternative becomes a map from language to text.
        const QVariant title = meta.getXmpTagVariant("Xmp.dc.title");
        QCOMPARE(title.userType(), int(QMetaType::QVariantMap));
        QCOMPARE(title.toMap(), (QVariantMap{{QStringLiteral("x-default"), QStringLiteral("Hello")},
                                             {QStringLiteral("fr-FR"), QStringLiteral("Bonjour")}}));
    }

    void absentAndUnknownKeys()
    {
        LogCapture log;
        Pictavo meta;
        // A known prefix with nothing stored is an ordinary miss: an invalid result and no log
        // line. An unknown prefix, tried next, cannot form a key and is reported.
        QVERIFY(!meta.getXmpTagVariant("Xmp.dc.source").isValid());
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!meta.getXmpTagVariant("Xmp.nosuch.Thing").isValid());
        QCOMPARE(log.criticals().size(), 1);
        QVERIFY(log.criticals().first().startsWith(
            QLatin1String("Cannot find Xmp key 'Xmp.nosuch.Thing' into image using Exiv2   (Error # ")));
    }

    void dataListEntries()
    {
        LogCapture log;
        Pictavo meta;
        // An empty container gives an empty list and is not an error.
        QVERIFY(meta.getXmpTagsDataList().isEmpty());
        QVERIFY(log.lines().isEmpty());

        QVERIFY(meta.setXmpTagStringBag("Xmp.dc.subject", {QStringLiteral("one"), QStringLiteral("two")}));
        QVERIFY(meta.setXmpTagStringLangAlt("Xmp.dc.title", QStringLiteral("Hello\nworld"), QString()));
        // Two text writes under one key leave two entries, which the listing has to join.
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", QStringLiteral("first"), Pictavo::TextTag));
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", QStringLiteral("second"), Pictavo::TextTag));
        QVERIFY(meta.setXmpTagString("Xmp.photoshop.City", QString::fromUtf8("Z\xc3\xbcrich")));

        // Taken before the listing, to prove afterwards that the listing left the container alone.
        const QByteArray packet = meta.getXmp();
        const Pictavo::TagValueMap list = meta.getXmpTagsDataList();
        // The keys come out sorted, and the label appears once although it was written twice.
        QCOMPARE(list.keys(), (QStringList{QStringLiteral("Xmp.dc.subject"), QStringLiteral("Xmp.dc.title"),
                                           QStringLiteral("Xmp.photoshop.City"), QStringLiteral("Xmp.xmp.Label")}));
        // Items of one Bag are joined with a comma and a space, the same mark that joins repeated
        // entries of one key, so the text does not tell the two cases apart.
        QCOMPARE(list.value(QStringLiteral("Xmp.dc.subject")), QStringLiteral("one, two"));
        // Only the text is listed, without its language, and its line feed has become a space
        // although no flag asked for that.
        QCOMPARE(list.value(QStringLiteral("Xmp.dc.title")), QStringLiteral("Hello world"));
        QCOMPARE(list.value(QStringLiteral("Xmp.xmp.Label")), QStringLiteral("first, second"));
        QCOMPARE(list.value(QStringLiteral("Xmp.photoshop.City")), QString::fromUtf8("Z\xc3\xbcrich"));
        // The container's own order is untouched by the sorted listing: the
        // packet, which lists the schemas in stored order, stays as it was.
        QCOMPARE(meta.getXmp(), packet);
        // The label was stored before the city. Sorting the container itself by key would have put
        // photoshop ahead of xmp.
        QVERIFY(packet.indexOf("xmlns:xmp=") < packet.indexOf("xmlns:photoshop="));
    }

    void dataListKeepsStoredOrder()
    {
        // Enough entries that an unstable sort would shuffle those of one key.
        Pictavo meta;
        QStringList labels;
        for (int i = 0; i < 20; ++i)
        {
            // The numbers are stored as text, where "10" sorts before "2", so sorting by value
            // would also break the expected order.
            labels << QString::number(i);
            QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", labels.last(), Pictavo::TextTag));
        }
        QCOMPARE(meta.getXmpTagsDataList().value(QStringLiteral("Xmp.xmp.Label")), labels.join(QStringLiteral(", ")));
    }

    void dataListFilters_data()
    {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<QStringList>("expected");
        const QString dc = QStringLiteral("Xmp.dc.source");
        const QString xmp = QStringLiteral("Xmp.xmp.Label");
        const QString ps = QStringLiteral("Xmp.photoshop.City");
        // An empty filter selects everything, and inverting it does not change that, as the next
        // row shows.
        QTest::newRow("no filter") << QStringList() << false << QStringList{dc, ps, xmp};
        QTest::newRow("no filter, inverted") << QStringList() << true << QStringList{dc, ps, xmp};
        QTest::newRow("dc") << QStringList{QStringLiteral("dc")} << false << QStringList{dc};
        QTest::newRow("not dc") << QStringList{QStringLiteral("dc")} << true << QStringList{ps, xmp};
        // The filter names the middle part of the key, and its own order does not matter: xmp is
        // given first, yet photoshop leads in the sorted result.
        QTest::newRow("two groups") << QStringList{QStringLiteral("xmp"), QStringLiteral("photoshop")} << false
                                    << QStringList{ps, xmp};
        // Group names are matched with case, so "DC" selects nothing.
        QTest::newRow("case differs") << QStringList{QStringLiteral("DC")} << false << QStringList();
    }

    void dataListFilters()
    {
        QFETCH(QStringList, filter);
        QFETCH(bool, invert);
        QFETCH(QStringList, expected);
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.dc.source", QStringLiteral("a")));
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", QStringLiteral("b")));
        QVERIFY(meta.setXmpTagString("Xmp.photoshop.City", QStringLiteral("c")));
        QCOMPARE(meta.getXmpTagsDataList(filter, invert).keys(), expected);
    }

    void dataListFailureDropsEverything()
    {
        Pictavo meta;
        // A printable entry that must be missing from the result too: one bad entry empties the
        // whole list.
        QVERIFY(meta.setXmpTagString("Xmp.dc.source", QStringLiteral("a")));
        // An entry without a value cannot be printed.
        engineXmp(meta)["Xmp.xmp.Label"];
        // Created after the setup, so the single line counted below belongs to the listing.
        LogCapture log;
        QVERIFY(meta.getXmpTagsDataList().isEmpty());
        QCOMPARE(log.criticals().size(), 1);
        QVERIFY(log.criticals().first().startsWith(QLatin1String("Cannot parse Xmp metadata using Exiv2   (Error # ")));
        // The typed read of the same empty entry gives an invalid result as well. It comes after
        // the log checks, so it cannot affect the count.
        QVERIFY(!meta.getXmpTagVariant("Xmp.xmp.Label").isValid());
    }
};

PICTAVO_TEST_MAIN(XmpValuesTest)
#include "tst_xmpvalues.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport.h"

#include <QSet>

using namespace PictavoIface;
using namespace TestSupport;

namespace
{

// Checks the dictionary part of Pictavo: the title and description lookups for single keys and the
// lists of known Exif, IPTC and XMP tags. A Family value in the data rows picks the getter through
// title() and description(), so one test body serves the three kinds of metadata. Expected texts,
// keys and counts are mostly read from Exiv2's own tables while the test runs, and LogCapture
// shows whether a lookup reported a failure. The list tests first check the shape of the entries
// with verifyThreeStrings(), then compare the keys. The test that registers a namespace has to
// undo it, since Exiv2 keeps namespaces for the whole process.
enum Family
{
    ExifFamily,
    IptcFamily,
    XmpFamily
};

// Passes the key on as a raw pointer, so a null key reaches the getter unchanged. The switch has
// no default label, which lets a compiler warn when a Family value is added without a case.
QString title(Pictavo& pictavo, Family family, const char* key)
{
    switch (family)
    {
        case ExifFamily:
            return pictavo.getExifTagTitle(key);
        case IptcFamily:
            return pictavo.getIptcTagTitle(key);
        case XmpFamily:
            return pictavo.getXmpTagTitle(key);
    }
    // Reached only with a value outside the enum; the null string then looks like a failed lookup.
    return QString();
}

QString description(Pictavo& pictavo, Family family, const char* key)
{
    switch (family)
    {
        case ExifFamily:
            return pictavo.getExifTagDescription(key);
        case IptcFamily:
            return pictavo.getIptcTagDescription(key);
        case XmpFamily:
            return pictavo.getXmpTagDescription(key);
    }
    return QString();
}

// Takes the second dot-separated part: "Xmp.dc.subject" gives "dc". A key without a dot gives an
// empty string, which is not in xmpSchemas.
QString group(const QString& key)
{
    return key.section(QLatin1Char('.'), 1, 1);
}

// "Ombrelo" stands second on purpose for these tests: the eighteen schemas behind it show whether
// collecting goes on after a failed request.
const QStringList xmpSchemas = {
    "dc",        "Ombrelo", "xmp",  "xmpRights", "xmpMM", "xmpBJ", "xmpTPg",  "xmpDM", "MicrosoftPhoto", "pdf",
    "photoshop", "crs",     "tiff", "exif",      "aux",   "iptc",  "iptcExt", "plus",  "mwg-rs",         "dwc",
};

// The QVERIFY2 macros return from this helper only. A failure is still recorded for the running
// test, but the calling slot carries on with its next statement.
void verifyThreeStrings(const Pictavo::TagDescriptionMap& tags)
{
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
    {
        // Has to come first, because at(0) below needs a non-empty list.
        QVERIFY2(it.value().size() == 3, qPrintable(it.key()));
        // The name is the key's last part.
        QVERIFY2(it.key().endsWith(QLatin1Char('.') + it.value().at(0)), qPrintable(it.key()));
    }
}

} // namespace

// Needed before addColumn<Family>() and QFETCH can carry the enum in a QVariant. It stands outside
// the unnamed namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Family)

class DictionaryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Asks the engine for the expected texts instead of spelling them out, so a changed wording in
    // Exiv2 does not break the test.
    void knownKeys_data()
    {
        QTest::addColumn<Family>("family");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedDescription");

        const Exiv2::ExifKey make("Exif.Image.Make");
        QTest::newRow("Exif") << ExifFamily << QByteArray("Exif.Image.Make") << QString::fromStdString(make.tagLabel())
                              << QString::fromStdString(make.tagDesc());
        // The IPTC tables are looked up by number, so the key is parsed first to get its data set
        // and record. The data set number goes before the record number in both calls.
        const Exiv2::IptcKey city("Iptc.Application2.City");
        QTest::newRow("IPTC") << IptcFamily << QByteArray("Iptc.Application2.City")
                              << QString::fromLatin1(Exiv2::IptcDataSets::dataSetTitle(city.tag(), city.record()))
                              << QString::fromLatin1(Exiv2::IptcDataSets::dataSetDesc(city.tag(), city.record()));
        const Exiv2::XmpKey subject("Xmp.dc.subject");
        QTest::newRow("XMP") << XmpFamily << QByteArray("Xmp.dc.subject")
                             << QString::fromLatin1(Exiv2::XmpProperties::propertyTitle(subject))
                             << QString::fromLatin1(Exiv2::XmpProperties::propertyDesc(subject));
    }

    void knownKeys()
    {
        QFETCH(Family, family);
        QFETCH(QByteArray, key);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedDescription);

        // An empty expectation would equal a null result in QCOMPARE, so a getter that finds
        // nothing would pass without these two checks.
        QVERIFY(!expectedTitle.isEmpty());
        QVERIFY(!expectedDescription.isEmpty());
        Pictavo pictavo;
        LogCapture log;
        QCOMPARE(title(pictavo, family, key.constData()), expectedTitle);
        QCOMPARE(description(pictavo, family, key.constData()), expectedDescription);
        QVERIFY(log.criticals().isEmpty());
    }

    // Each row gives a key the engine cannot parse and the start of the report expected from
    // either getter. Exif and IPTC share their wording, while XMP reports name the family.
    void rejectedKeys_data()
    {
        QTest::addColumn<Family>("family");
        QTest::addColumn<QByteArray>("key");
        // A separate flag is needed because constData() of a null QByteArray still returns a valid
        // pointer to an empty string, never a null pointer.
        QTest::addColumn<bool>("nullKey");
        QTest::addColumn<QString>("titleContext");
        QTest::addColumn<QString>("descriptionContext");

        const QString plainTitle = QStringLiteral("Cannot get metadata tag title using Exiv2 ");
        const QString plainDescription = QStringLiteral("Cannot get metadata tag description using Exiv2 ");
        const QString xmpTitle = QStringLiteral("Cannot get Xmp metadata tag title using Exiv2 ");
        const QString xmpDescription = QStringLiteral("Cannot get Xmp metadata tag description using Exiv2 ");

        QTest::newRow("Exif, unknown group")
            << ExifFamily << QByteArray("Exif.Nowhere.Make") << false << plainTitle << plainDescription;
        QTest::newRow("Exif, no tag") << ExifFamily << QByteArray("Exif.Image") << false << plainTitle
                                      << plainDescription;
        QTest::newRow("Exif, null key") << ExifFamily << QByteArray() << true << plainTitle << plainDescription;
        QTest::newRow("IPTC, unknown record")
            << IptcFamily << QByteArray("Iptc.Nowhere.City") << false << plainTitle << plainDescription;
        QTest::newRow("IPTC, null key") << IptcFamily << QByteArray() << true << plainTitle << plainDescription;
        QTest::newRow("XMP, unknown prefix")
            << XmpFamily << QByteArray("Xmp.nosuchschema.title") << false << xmpTitle << xmpDescription;
        QTest::newRow("XMP, null key") << XmpFamily << QByteArray() << true << xmpTitle << xmpDescription;
    }

    void rejectedKeys()
    {
        QFETCH(Family, family);
        QFETCH(QByteArray, key);
        QFETCH(bool, nullKey);
        QFETCH(QString, titleContext);
        QFETCH(QString, descriptionContext);

        const char* const name = nullKey ? nullptr : key.constData();
        Pictavo pictavo;
        LogCapture log;
        // isNull() is stricter than isEmpty(): a rejected key must give a null string, not just
        // one without text.
        QVERIFY(title(pictavo, family, name).isNull());
        QCOMPARE(log.criticals().size(), 1);
        // Only the beginning is compared, since the engine's own message follows it.
        QVERIFY2(log.criticals().at(0).startsWith(titleContext), qPrintable(log.criticals().at(0)));
        // Without this the title's report would still be counted, and the size check for the
        // description would see two lines.
        log.clear();
        QVERIFY(description(pictavo, family, name).isNull());
        QCOMPARE(log.criticals().size(), 1);
        QVERIFY2(log.criticals().at(0).startsWith(descriptionContext), qPrintable(log.criticals().at(0)));
    }

    // The prefix "dc" is known, so the key itself is valid and only the table entry is missing.
    // That differs from an unknown prefix, which rejectedKeys() expects to be reported.
    void unknownXmpPropertyOfKnownSchemaIsNullWithoutReport()
    {
        Pictavo pictavo;
        LogCapture log;
        QVERIFY(pictavo.getXmpTagTitle("Xmp.dc.noSuchProperty").isNull());
        QVERIFY(pictavo.getXmpTagDescription("Xmp.dc.noSuchProperty").isNull());
        QVERIFY(log.criticals().isEmpty());
    }

    void exifGroupsSplitBetweenTheTwoLists()
    {
        const Pictavo pictavo;
        LogCapture log;
        const Pictavo::TagDescriptionMap standard = pictavo.getStdExifTagsList();
        const Pictavo::TagDescriptionMap makernote = pictavo.getMakernoteTagsList();
        QVERIFY(log.criticals().isEmpty());
        verifyThreeStrings(standard);
        verifyThreeStrings(makernote);

        // Every key the engine's tables give, sorted by the IFD name of its
        // group. The two sets overlap: the maker notes' preview directories
        // use the main directory's table, so their tags are "Exif.Image" keys.
        QSet<QString> expectedStandard, expectedMakernote;
        // The tables carry no length: the group list ends at a null tagList_ and each tag list at
        // tag number 0xFFFF. Using sets drops keys that several groups produce.
        for (const Exiv2::GroupInfo* g = Exiv2::ExifTags::groupList(); g->tagList_; ++g)
            for (const Exiv2::TagInfo* tag = g->tagList_(); tag->tag_ != 0xFFFF; ++tag)
            {
                const QString key = QString::fromStdString(Exiv2::ExifKey(*tag).key());
                (qstrcmp(g->ifdName_, "Makernote") == 0 ? expectedMakernote : expectedStandard).insert(key);
            }
        // Tests the expectation itself: the overlap described above must not bring Exif.Photo keys
        // into the maker note set.
        QVERIFY(!expectedMakernote.contains(QStringLiteral("Exif.Photo.DateTimeOriginal")));
        // Comparing whole sets catches missing keys as well as surplus ones.
        QCOMPARE(QSet<QString>(standard.keyBegin(), standard.keyEnd()), expectedStandard);
        QCOMPARE(QSet<QString>(makernote.keyBegin(), makernote.keyEnd()), expectedMakernote);

        // Fixed samples guard against an expected set and a list that are wrong in the same way.
        // They also make sure the Make entry exists before it is indexed below.
        for (const char* key : {"Exif.Image.Make", "Exif.Photo.DateTimeOriginal", "Exif.GPSInfo.GPSLatitude",
                                "Exif.Iop.InteroperabilityIndex"})
            QVERIFY2(standard.contains(QLatin1String(key)), key);
        const QStringList make = standard.value(QStringLiteral("Exif.Image.Make"));
        const Exiv2::ExifKey makeKey("Exif.Image.Make");
        QCOMPARE(make.at(1), QString::fromStdString(makeKey.tagLabel()));
        QCOMPARE(make.at(2), QString::fromStdString(makeKey.tagDesc()));
    }

    void iptcListHoldsBothRecords()
    {
        const Pictavo pictavo;
        const Pictavo::TagDescriptionMap tags = pictavo.getIptcTagsList();
        verifyThreeStrings(tags);

        // Counts by prefix, and a key of any other record fails at once, so the two counters
        // together cover the whole list.
        int envelope = 0, application = 0;
        for (const QString& key : tags.keys())
        {
            if (key.startsWith(QLatin1String("Iptc.Envelope.")))
                ++envelope;
            else if (key.startsWith(QLatin1String("Iptc.Application2.")))
                ++application;
            else
                QFAIL(qPrintable(key));
        }
        // Both engine lists end with number 0xFFFF. Comparing counts relies on every data set
        // having its own key, because a map would merge equal ones.
        int engineEnvelope = 0, engineApplication = 0;
        for (const Exiv2::DataSet* s = Exiv2::IptcDataSets::envelopeRecordList(); s->number_ != 0xFFFF; ++s)
            ++engineEnvelope;
        for (const Exiv2::DataSet* s = Exiv2::IptcDataSets::application2RecordList(); s->number_ != 0xFFFF; ++s)
            ++engineApplication;
        QCOMPARE(envelope, engineEnvelope);
        QCOMPARE(application, engineApplication);
        QCOMPARE(tags.value(QStringLiteral("Iptc.Application2.Keywords")).at(0), QStringLiteral("Keywords"));
    }

    void xmpListCoversTheSchemasAndSurvivesAnUnknownOne()
    {
        const Pictavo pictavo;
        LogCapture log;
        const Pictavo::TagDescriptionMap tags = pictavo.getXmpTagsList();
        verifyThreeStrings(tags);

        // The application schema in the list is unknown to the engine: its
        // request fails once and the schemas after it are still collected.
        QCOMPARE(log.criticals().size(), 1);
        QVERIFY2(log.criticals().at(0).startsWith(QLatin1String("Cannot get Xmp tags list using Exiv2 ")),
                 qPrintable(log.criticals().at(0)));

        // value() returns 0 for a prefix that was never counted, so a schema without tags fails
        // the check below instead of being overlooked.
        QMap<QString, int> perPrefix;
        for (const QString& key : tags.keys())
        {
            QVERIFY2(key.startsWith(QLatin1String("Xmp.")), qPrintable(key));
            QVERIFY2(xmpSchemas.contains(group(key)), qPrintable(key));
            ++perPrefix[group(key)];
        }
        for (const QString& prefix : xmpSchemas)
            if (prefix != QLatin1String("Ombrelo"))
                QVERIFY2(perPrefix.value(prefix) > 0, qPrintable(prefix));
        QCOMPARE(tags.value(QStringLiteral("Xmp.dc.subject")).at(0), QStringLiteral("subject"));
        QCOMPARE(tags.value(QStringLiteral("Xmp.dc.subject")).at(1),
                 QString::fromLatin1(Exiv2::XmpProperties::propertyTitle(Exiv2::XmpKey("Xmp.dc.subject"))));
    }

    void registeredSchemaWithoutTableIsSilent()
    {
        // Once an application registers its schema, the engine has a
        // namespace but no property table for it: nothing to list, no failure.
        const Pictavo pictavo;
        // Fetched before the log capture starts, because this call still reports the unknown
        // schema.
        const Pictavo::TagDescriptionMap unregistered = pictavo.getXmpTagsList();
        const QString uri = QStringLiteral("http://example.org/ns/ombrelo/1.0/");
        QVERIFY(Pictavo::registerXmpNameSpace(uri, QStringLiteral("Ombrelo")));
        LogCapture log;
        const Pictavo::TagDescriptionMap registered = pictavo.getXmpTagsList();
        // Runs before the checks that follow, since a failing check leaves the slot early and the
        // namespace would stay registered for later tests.
        QVERIFY(Pictavo::unregisterXmpNameSpace(uri));
        QVERIFY(log.criticals().isEmpty());
        // Equal maps mean that registering adds no entries and loses none from the other schemas.
        QCOMPARE(registered, unregistered);
    }
};

PICTAVO_TEST_MAIN(DictionaryTest)
#include "tst_dictionary.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Title and description across Exif, IPTC and XMP: the reading order of the
// Metadata Working Group's guidelines, language alternatives kept on write,
// IPTC limits, and files as ExifTool (its MWG tags) and the exiv2 tool read
// them.

#include "propertyfixtures.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;

namespace
{

/// Fills @p meta from "key=value" entries; an XMP key may carry a language
/// ("Xmp.dc.title@fr-FR=..."), written as a language alternative.
bool fillTexts(const Pictavo& meta, const QStringList& entries)
{
    // Entries are applied in list order and the first failure ends the run, so a row that can't be
    // set up fails in the caller's QVERIFY. Entries before it stay in the container.
    for (const QString& entry : entries)
    {
        const QString key = entry.section(QLatin1Char('='), 0, 0);
        // The value runs from the first '=' to the end, so a text may itself hold '='.
        // "Xmp.dc.description@fr-FR=français" gives the key "Xmp.dc.description@fr-FR" and the
        // value "français".
        const QString value = entry.section(QLatin1Char('='), 1);
        bool ok = false;
        // XMP keys are cut once more at '@': the left part is the tag, the right part the
        // language. Without '@' the language is an empty string, which stands for the default
        // text. Other families go to the shared helper as a list of one entry.
        if (key.startsWith(QLatin1String("Xmp.")))
            ok = meta.setXmpTagStringLangAlt(key.section(QLatin1Char('@'), 0, 0).toLatin1().constData(), value,
                                             key.section(QLatin1Char('@'), 1));
        else
            ok = PropertyFixtures::fill(meta, {entry});
        if (!ok)
            return false;
    }
    return true;
}

// Runs the tool and decodes its output as UTF-8. Trimming drops the line end after the last value,
// which would break an exact comparison; line breaks between values stay, and
// outsideReadersReadWhatWeWrite() relies on them.
QString exiftool(const QStringList& arguments)
{
    return QString::fromUtf8(runProgram(QStringLiteral("exiftool"), arguments)).trimmed();
}

// Repeats the unit until the text is long enough, then cuts it to the exact length. The length
// counts QString characters, not UTF-8 bytes: 40 of "é" take 80 bytes. The unit must not be empty,
// or the loop would never end.
QString longText(int characters, const QString& unit)
{
    QString text;
    while (text.size() < characters)
        text += unit;
    return text.left(characters);
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. The tests build their own containers and temporary
// directories, so none depends on what another left behind.
class DescriptionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A null expected text means that no description is found; readDescription() checks for null
    // apart from the comparison.
    void readDescription_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");

        // The three families hold different texts, so the result tells which one was read.
        const QStringList all = {QStringLiteral("Exif.Image.ImageDescription=RIGHT-EXIF"),
                                 QStringLiteral("Iptc.Application2.Caption=WRONG-IPTC"),
                                 QStringLiteral("Xmp.dc.description=WRONG-XMP")};
        QTest::newRow("nothing") << QStringList() << QString() << QString();
        QTest::newRow("exif wins") << all << QString() << QStringLiteral("RIGHT-EXIF");
        // Three spaces count as no description, so reading goes on to XMP instead of returning
        // blanks.
        QTest::newRow("blank exif passed over")
            << QStringList{QStringLiteral("Exif.Image.ImageDescription=   "), QStringLiteral("Xmp.dc.description=xmp")}
            << QString() << QStringLiteral("xmp");
        // This is text a camera fills in by itself, not a caption. With no XMP present, the IPTC
        // caption is next in line.
        QTest::newRow("camera text passed over")
            << QStringList{QStringLiteral("Exif.Image.ImageDescription=OLYMPUS DIGITAL CAMERA"),
                           QStringLiteral("Iptc.Application2.Caption=iptc")}
            << QString() << QStringLiteral("iptc");
        // IPTC is filled first, so XMP has to win by rank and not by the order of writing.
        QTest::newRow("xmp before iptc") << QStringList{QStringLiteral("Iptc.Application2.Caption=iptc"),
                                                        QStringLiteral("Xmp.dc.description=xmp")}
                                         << QString() << QStringLiteral("xmp");
        // A lone German alternative still ranks above IPTC and serves as the default text.
        QTest::newRow("xmp without x-default") << QStringList{QStringLiteral("Xmp.dc.description@de-DE=deutsch"),
                                                              QStringLiteral("Iptc.Application2.Caption=iptc")}
                                               << QString() << QStringLiteral("deutsch");
        QTest::newRow("iptc alone") << QStringList{QStringLiteral("Iptc.Application2.Caption=iptc")} << QString()
                                    << QStringLiteral("iptc");
        // A language can be answered from XMP alone, so the French text is returned although Exif
        // wins when no language is named.
        QTest::newRow("language asked for") << (QStringList(all) << QStringLiteral("Xmp.dc.description@fr-FR=français"))
                                            << QStringLiteral("fr-FR") << QStringLiteral("français");
        // The alternative is stored as "fr-FR" and asked for as "FR-fr".
        QTest::newRow("language code case ignored")
            << (QStringList(all) << QStringLiteral("Xmp.dc.description@fr-FR=français")) << QStringLiteral("FR-fr")
            << QStringLiteral("français");
        // The fallback is the whole default reading order, not the x-default entry of XMP;
        // otherwise this row would give WRONG-XMP.
        QTest::newRow("missing language gives the default")
            << all << QStringLiteral("it-IT") << QStringLiteral("RIGHT-EXIF");
        // x-default is treated like no language at all, so Exif answers here too.
        QTest::newRow("x-default asked for is the default")
            << all << QStringLiteral("x-default") << QStringLiteral("RIGHT-EXIF");
    }

    void readDescription()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        Pictavo meta;
        QVERIFY(fillTexts(meta, entries));
        // Capturing starts after the container is filled, so the check below covers the reading
        // alone.
        LogCapture log;
        QCOMPARE(meta.getImageDescription(language), expected);
        // QString compares a null and an empty string as equal, so the line above can't tell them
        // apart. This one holds the rule that a missing description is null.
        QCOMPARE(meta.getImageDescription(language).isNull(), expected.isNull());
        QVERIFY(log.criticals().isEmpty());
    }

    void readTitle_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QStringList() << QString();
        // As in the description table, the weaker family is filled first, so that filling order
        // can't explain the result.
        QTest::newRow("xmp before iptc") << QStringList{QStringLiteral("Iptc.Application2.ObjectName=iptc"),
                                                        QStringLiteral("Xmp.dc.title=xmp")}
                                         << QStringLiteral("xmp");
        QTest::newRow("iptc alone") << QStringList{QStringLiteral("Iptc.Application2.ObjectName=iptc")}
                                    << QStringLiteral("iptc");
        // Exif holds no title: its description is not one.
        QTest::newRow("exif description is no title")
            << QStringList{QStringLiteral("Exif.Image.ImageDescription=desc")} << QString();
    }

    void readTitle()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
        Pictavo meta;
        QVERIFY(fillTexts(meta, entries));
        QCOMPARE(meta.getImageTitle(), expected);
    }

    void iptcReadAsItsCharacterSetSays()
    {
        Pictavo meta;
        // Latin-1 bytes without a marker are Latin-1; marked UTF-8 is UTF-8.
        QVERIFY(meta.setIptcTagData("Iptc.Application2.Caption", QByteArray("caf\xE9")));
        // The lone byte E9 isn't valid UTF-8, so reading it as UTF-8 could not give the expected
        // "é".
        QCOMPARE(meta.getImageDescription(), QString::fromUtf8("caf\xC3\xA9"));
        // The unmarked caption goes first, so that the second half starts without any Latin-1
        // bytes.
        QVERIFY(meta.removeIptcTag("Iptc.Application2.Caption"));
        // The euro sign doesn't exist in Latin-1, so it comes back intact only when stored and
        // read as UTF-8.
        QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", QString::fromUtf8("\xE2\x82\xAC")));
        QCOMPARE(meta.getImageDescription(), QString::fromUtf8("\xE2\x82\xAC"));
    }

    void writeDefaultKeepsOtherLanguages()
    {
        TestSupport::HookedPictavo meta;
        QVERIFY(
            fillTexts(meta, {QStringLiteral("Xmp.dc.description=old"), QStringLiteral("Xmp.dc.description@fr-FR=vieux"),
                             QStringLiteral("Exif.Image.ImageDescription=old"),
                             QStringLiteral("Iptc.Application2.Caption=old")}));
        // Forget what the hook recorded during the setup, so that the list below holds the calls
        // of one write.
        meta.calls.clear();
        // The literal is split because a hex escape takes in as many hex digits as follow: "\xAC5"
        // would be read as one escape. The text is "Café €5".
        const QString text = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"
                                               "5");
        QVERIFY(meta.setImageDescription(text, QString(), false));
        // One hook call covers the change to three families, and it carries the false given as the
        // last argument.
        QCOMPARE(meta.calls, QList<bool>{false});

        const Pictavo::LangTextMap alternatives = meta.getXmpTagStringListLangAlt("Xmp.dc.description");
        // The default text is replaced and the French one stays as it was, although it now
        // translates an older text.
        QCOMPARE(alternatives, (Pictavo::LangTextMap{{QStringLiteral("x-default"), text},
                                                     {QStringLiteral("fr-FR"), QStringLiteral("vieux")}}));
        // Exif as UTF-8, the guidelines' rule for Exif text; IPTC marked UTF-8.
        QCOMPARE(meta.getExifTagData("Exif.Image.ImageDescription"), text.toUtf8() + '\0');
        // A list with one entry shows that the old caption was replaced and not joined by a second
        // one.
        QCOMPARE(meta.getIptcTagsStringList("Iptc.Application2.Caption"), QStringList{text});
        QCOMPARE(meta.getIptcTagData("Iptc.Envelope.CharacterSet"), QByteArray("\x1b%G"));
        QCOMPARE(meta.getImageDescription(), text);
        QCOMPARE(meta.getImageDescription(QStringLiteral("fr-FR")), QStringLiteral("vieux"));
    }

    void writeLanguageChangesOnlyIt()
    {
        Pictavo meta;
        QVERIFY(meta.setImageTitle(QStringLiteral("Hello")));
        QVERIFY(meta.setImageTitle(QStringLiteral("Bonjour"), QStringLiteral("fr-FR")));
        // The second French write must replace the first, not add another alternative.
        QVERIFY(meta.setImageTitle(QStringLiteral("Salut"), QStringLiteral("fr-FR")));
        QCOMPARE(meta.getXmpTagStringListLangAlt("Xmp.dc.title"),
                 (Pictavo::LangTextMap{{QStringLiteral("x-default"), QStringLiteral("Hello")},
                                       {QStringLiteral("fr-FR"), QStringLiteral("Salut")}}));
        // IPTC has no place for languages, so it keeps the default text; neither French title may
        // reach it.
        QCOMPARE(meta.getIptcTagsStringList("Iptc.Application2.ObjectName"), QStringList{QStringLiteral("Hello")});
        QCOMPARE(meta.getImageTitle(QStringLiteral("fr-FR")), QStringLiteral("Salut"));
        QCOMPARE(meta.getImageTitle(), QStringLiteral("Hello"));
    }

    // With no default text yet, a text in a named language is stored twice in XMP, under its own
    // language and as x-default, and also fills Exif and IPTC. Readers that know no languages then
    // still find it. Compare writeLanguageChangesOnlyIt(), where a default exists and stays.
    void firstLanguageBecomesTheDefault()
    {
        Pictavo meta;
        QVERIFY(meta.setImageDescription(QStringLiteral("Bonjour"), QStringLiteral("fr-FR")));
        QCOMPARE(meta.getXmpTagStringListLangAlt("Xmp.dc.description"),
                 (Pictavo::LangTextMap{{QStringLiteral("x-default"), QStringLiteral("Bonjour")},
                                       {QStringLiteral("fr-FR"), QStringLiteral("Bonjour")}}));
        QCOMPARE(meta.getExifTagString("Exif.Image.ImageDescription"), QStringLiteral("Bonjour"));
        QCOMPARE(meta.getIptcTagString("Iptc.Application2.Caption"), QStringLiteral("Bonjour"));
    }

    void emptyTextRemoves()
    {
        Pictavo meta;
        QVERIFY(meta.setImageDescription(QStringLiteral("text")));
        QVERIFY(meta.setImageDescription(QStringLiteral("texte"), QStringLiteral("fr-FR")));
        // An empty text with a language takes away that alternative alone.
        QVERIFY(meta.setImageDescription(QString(), QStringLiteral("fr-FR")));
        QCOMPARE(meta.getXmpTagStringListLangAlt("Xmp.dc.description").keys(),
                 QStringList{QStringLiteral("x-default")});
        QCOMPARE(meta.getImageDescription(), QStringLiteral("text"));
        // An empty text without a language clears the description from Exif, IPTC and XMP alike.
        QVERIFY(meta.setImageDescription(QString()));
        QVERIFY(meta.getImageDescription().isNull());
        // The description was the sole XMP property, so no empty language alternative may be left
        // behind.
        QVERIFY(!meta.hasXmp());
        QVERIFY(meta.getIptcTagData("Iptc.Application2.Caption").isEmpty());
        QVERIFY(meta.getExifTagData("Exif.Image.ImageDescription").isEmpty());
    }

    // The title flag picks both the setter and the IPTC tag in iptcLimits(). In the row cut on a
    // character, "a" and 40 letters of two bytes make 81 bytes; after the "a", 63 bytes are left,
    // which hold 31 letters, so 1 + 62 = 63 bytes are stored.
    void iptcLimits_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("storedBytes");
        QTest::newRow("title of 64 ASCII kept") << true << longText(64, QStringLiteral("a")) << 64;
        QTest::newRow("title cut at 64 bytes") << true << longText(70, QStringLiteral("a")) << 64;
        // Two-byte letters: 64 bytes hold 32 of them, never half of one.
        QTest::newRow("title cut on a character")
            << true << QStringLiteral("a") + longText(40, QString::fromUtf8("\xC3\xA9")) << 63;
        // The text is plain ASCII, so its 2100 characters are 2100 bytes and the last 100 are
        // dropped.
        QTest::newRow("caption cut at 2000 bytes") << false << longText(2100, QStringLiteral("xyz ")) << 2000;
    }

    void iptcLimits()
    {
        QFETCH(bool, title);
        QFETCH(QString, text);
        QFETCH(int, storedBytes);
        Pictavo meta;
        QVERIFY(title ? meta.setImageTitle(text) : meta.setImageDescription(text));
        const QByteArray stored =
            meta.getIptcTagData(title ? "Iptc.Application2.ObjectName" : "Iptc.Application2.Caption");
        QCOMPARE(stored.size(), storedBytes);
        // What is stored must be an unchanged beginning of the text. The size alone would not show
        // altered bytes.
        QVERIFY(text.toUtf8().startsWith(stored));
        // The XMP keeps it whole and is read first.
        QCOMPARE(title ? meta.getImageTitle() : meta.getXmpTagStringLangAlt("Xmp.dc.description", QString()), text);
    }

    void hookRefusesWritesNothing()
    {
        TestSupport::HookedPictavo meta;
        // The hook must refuse before the first write, as the container has to end up without a
        // trace of either text.
        meta.allow = false;
        QVERIFY(!meta.setImageTitle(QStringLiteral("t")));
        QVERIFY(!meta.setImageDescription(QStringLiteral("d")));
        QVERIFY(meta.isEmpty());
    }

    void outsideReadersReadWhatWeWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("texts.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        const QString description = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"
                                                      "5");
        // The container is opened on the file, which gives applyChanges() its place to write.
        Pictavo meta(path);
        QVERIFY(meta.setImageDescription(description));
        QVERIFY(meta.setImageDescription(QStringLiteral("Description"), QStringLiteral("en-GB")));
        QVERIFY(meta.setImageTitle(QString::fromUtf8("Z\xC3\xBCrich")));
        // The outside tools read the file, not the container, so the changes have to be applied
        // before they run.
        QVERIFY(meta.applyChanges());

        // With -s3 ExifTool prints bare values without tag names, so the output can be compared as
        // it is.
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-MWG:Description"), path}), description);
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-dc:Description-en-GB"), path}),
                 QStringLiteral("Description"));
        // Three tags asked for at once give one line each, in the order of the arguments: caption,
        // IPTC title, XMP title.
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-IPTC:Caption-Abstract"),
                           QStringLiteral("-IPTC:ObjectName"), QStringLiteral("-XMP-dc:Title"), path}),
                 description + QLatin1Char('\n') + QString::fromUtf8("Z\xC3\xBCrich\nZ\xC3\xBCrich"));
        // The option prints the Exif, IPTC and XMP entries as key and plain value.
        const QString engineTool =
            QString::fromUtf8(runProgram(QStringLiteral("exiv2"), {QStringLiteral("-PEIXkv"), path}));
        // The description goes into the pattern unescaped, which works because "Café €5" holds no
        // character special to regular expressions. Another text may need
        // QRegularExpression::escape().
        QVERIFY2(engineTool.contains(
                     QRegularExpression(QStringLiteral("Iptc.Application2.Caption\\s+%1\\n").arg(description))),
                 qPrintable(engineTool));
        QVERIFY(engineTool.contains(
            QRegularExpression(QStringLiteral("Exif.Image.ImageDescription\\s+%1\\n").arg(description))));
        QVERIFY(engineTool.contains(
            QRegularExpression(QString::fromUtf8("Xmp.dc.title\\s+lang=\"x-default\" Z\xC3\xBCrich"))));
    }

    void weReadWhatExifToolWrites()
    {
        // The families disagree, as in the guidelines' own test file: Exif
        // decides the description, XMP the title, as ExifTool's MWG tags say.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mwg.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        // Starts as a failure, so a run that reports no exit code can't pass for a success.
        int rc = -1;
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-EXIF:ImageDescription=RIGHT-EXIF"),
                    QStringLiteral("-IPTC:Caption-Abstract=WRONG-IPTC"),
                    QStringLiteral("-XMP-dc:Description=WRONG-XMP"), QStringLiteral("-XMP-dc:Description-de=Deutsch"),
                    QStringLiteral("-IPTC:ObjectName=WRONG-IPTC"), QStringLiteral("-XMP-dc:Title=RIGHT-XMP"), path},
                   &rc);
        QCOMPARE(rc, 0);
        // ExifTool's own answer is checked first, so the expectation for our reader rests on the
        // same file.
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-MWG:Description"), path}),
                 QStringLiteral("RIGHT-EXIF"));
        Pictavo meta(path);
        QCOMPARE(meta.getImageDescription(), QStringLiteral("RIGHT-EXIF"));
        QCOMPARE(meta.getImageDescription(QStringLiteral("de")), QStringLiteral("Deutsch"));
        QCOMPARE(meta.getImageTitle(), QStringLiteral("RIGHT-XMP"));

        // Without Exif, XMP decides over IPTC.
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-EXIF:ImageDescription="), QStringLiteral("-XMP-dc:Description=RIGHT-XMP"), path},
                   &rc);
        // The empty assignment deleted the Exif tag. WRONG-IPTC is still in the file from the
        // first run, so XMP has a rival to win against.
        QCOMPARE(rc, 0);
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-MWG:Description"), path}),
                 QStringLiteral("RIGHT-XMP"));
        // A new container is needed: the other one was loaded before ExifTool changed the file.
        QCOMPARE(Pictavo(path).getImageDescription(), QStringLiteral("RIGHT-XMP"));
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included after
// it.
PICTAVO_TEST_MAIN(DescriptionsTest)
#include "tst_descriptions.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// IPTC block, single datasets and the UTF-8 character-set rule.

#include "iptcfixtures.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace IptcFixtures;

namespace
{

// The hex escape ends at the percent sign, so the literal holds three bytes, 1b 25 47: the ISO
// 2022 sequence that announces UTF-8.
const QByteArray utf8Marker("\x1b%G");

/// The raw engine's reading of IIM bytes, as "key=value" lines in order,
/// the values in hex.
QStringList decodedLines(const QByteArray& bytes)
{
    QStringList lines;
    // A repeated key gives one line per dataset, so order and number are compared along with the
    // values. A keyword "a" reads "Iptc.Application2.Keywords=61"; hex keeps control and non-ASCII
    // bytes visible when a comparison fails.
    for (const auto& dataset : decodeIptc(bytes))
        lines << QString::fromLatin1(dataset.first) + QLatin1Char('=') + QString::fromLatin1(dataset.second.toHex());
    return lines;
}

// Shared starting block: three keywords with a caption between the first two, and no character-set
// dataset. The mixed order shows whether an edit moves a neighbour, and a marker found later must
// have come from the call under test.
QByteArray threeKeywords()
{
    return encodeIptc({{"Iptc.Application2.Keywords", "a"},
                       {"Iptc.Application2.Caption", "caption"},
                       {"Iptc.Application2.Keywords", "b"},
                       {"Iptc.Application2.Keywords", "c"}});
}

// Expected log texts take the engine's own wording for a code, so the comparisons do not depend on
// how the library phrases it.
QString engineText(Exiv2::ErrorCode code)
{
    return QString::fromStdString(PictavoIface::Engine::generalMessage(Exiv2::Error(code)));
}

} // namespace

// Qt Test runs the private slots in declared order. A slot named like another plus "_data"
// supplies the rows for it, so the two must be renamed together. Each test builds its own
// container, and no IPTC state passes from one to the next.
class IptcTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyBlock();
    void blockRoundTrip();
    void photoshopResource();
    void stringIsUtf8WithMarker();
    void markerReplacesAnyCharacterSetValue();
    void firstDatasetOnly();
    void removeEveryMatch();
    void removeMatchesTextOnly_data();
    void removeMatchesTextOnly();
    void tagData();
    void emptyInputTestedBeforeHook();
    void vetoChangesNothing();
    void hookGetsArgument();
    void failureReports_data();
    void failureReports();
    void sharedSnapshotNotChanged();
    void savedTextReadsBackInOtherTools();
};

void IptcTest::emptyBlock()
{
    LogCapture log;
    Pictavo meta;
    QVERIFY(!meta.hasIptc());
    QVERIFY(meta.getIptc(false).isEmpty());
    QVERIFY(meta.getIptc(true).isEmpty());
    // A missing dataset gives a null string, which is stricter than an empty one; the byte getter
    // is checked for emptiness alone.
    QVERIFY(meta.getIptcTagString("Iptc.Application2.Caption").isNull());
    QVERIFY(meta.getIptcTagData("Iptc.Application2.Caption").isEmpty());
    // Empty input is refused with false, but it is not an error: the log must still hold no
    // critical message.
    QVERIFY(!meta.setIptc(QByteArray()));
    QVERIFY(!meta.hasIptc());
    QVERIFY(log.criticals().isEmpty());

    QVERIFY(meta.setIptc(threeKeywords()));
    QVERIFY(meta.hasIptc());
    // hasIptc() was seen to be true just before, so the false that follows is the work of
    // clearIptc().
    QVERIFY(meta.clearIptc());
    QVERIFY(!meta.hasIptc());

    // Bytes that hold no dataset decode to nothing: false, not a failure.
    QVERIFY(!meta.setIptc(QByteArray("garbage bytes")));
    QVERIFY(!meta.hasIptc());
    QVERIFY(log.criticals().isEmpty());
}

void IptcTest::blockRoundTrip()
{
    Pictavo meta;
    const QByteArray bytes = threeKeywords();
    QVERIFY(meta.setIptc(bytes));
    // With false the block comes back as plain IIM bytes, without a Photoshop header, so it can
    // equal the input byte for byte.
    QCOMPARE(meta.getIptc(false), bytes);

    Pictavo other;
    // The output of one container must be valid input for another. Here the datasets are compared
    // after decoding, not the raw bytes.
    QVERIFY(other.setIptc(meta.getIptc()));
    QCOMPARE(decodedLines(other.getIptc()), decodedLines(bytes));
}

void IptcTest::photoshopResource()
{
    Pictavo meta;
    QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", QString::fromUtf8("Grüße")));
    const QByteArray block = meta.getIptc(true);
    // The wrapped form starts with the signature "8BIM" and the resource id 0x0404, under which
    // Photoshop keeps IPTC data.
    QVERIFY(block.startsWith(QByteArray("8BIM\x04\x04", 6)));

    // The engine's Photoshop reader finds the IPTC resource and only that.
    const Exiv2::byte* record = nullptr;
    uint32_t headerSize = 0;
    uint32_t dataSize = 0;
    // A result of 0 means the resource was found and the outputs are filled. The record pointer is
    // at the resource header, so the IIM data start headerSize bytes further on and run for
    // dataSize bytes.
    QCOMPARE(PictavoIface::Engine::locateIptcIrb(block, &record, &headerSize, &dataSize), 0);
    const QByteArray payload(reinterpret_cast<const char*>(record) + headerSize, static_cast<int>(dataSize));
    QCOMPARE(decodedLines(payload), decodedLines(meta.getIptc(false)));
    // Photoshop resources are padded to an even length, so the block is the used size rounded up
    // to a multiple of two: 27 bytes give 28, while 26 stay 26.
    QCOMPARE(int(block.size()), int(((headerSize + dataSize + 1) / 2) * 2));
}

void IptcTest::stringIsUtf8WithMarker()
{
    LogCapture log;
    Pictavo meta;
    QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", QString::fromUtf8("M\u00fcller")));

    // Proven on the encoded bytes, read back by the raw engine (the encoder
    // writes the envelope record first).
    QCOMPARE(decodedLines(meta.getIptc()),
             QStringList({QStringLiteral("Iptc.Envelope.CharacterSet=1b2547"),
                          QStringLiteral("Iptc.Application2.Caption=")
                              + QString::fromLatin1(QByteArray("M\xc3\xbcller").toHex())}));
    QCOMPARE(meta.getIptcTagData("Iptc.Envelope.CharacterSet"), utf8Marker);

    // The string getter reads by the marker: the letter comes back.
    QCOMPARE(meta.getIptcTagString("Iptc.Application2.Caption"), QString::fromUtf8("M\u00fcller"));

    // Plain ASCII still sets the marker.
    Pictavo ascii;
    QVERIFY(ascii.setIptcTagString("Iptc.Application2.Headline", QStringLiteral("plain")));
    QCOMPARE(ascii.getIptcTagData("Iptc.Envelope.CharacterSet"), utf8Marker);

    // Text is cut at a NUL; line feeds can be replaced on reading.
    QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption",
                                  QStringLiteral("one\ntwo") + QChar(0) + QStringLiteral("gone")));
    // The stored bytes stop before the NUL and keep the line feed. Passing true to the getter
    // below changes the returned text, not the dataset.
    QCOMPARE(meta.getIptcTagData("Iptc.Application2.Caption"), QByteArray("one\ntwo"));
    QCOMPARE(meta.getIptcTagString("Iptc.Application2.Caption"), QStringLiteral("one\ntwo"));
    QCOMPARE(meta.getIptcTagString("Iptc.Application2.Caption", true), QStringLiteral("one two"));
    QVERIFY(log.criticals().isEmpty());
}

void IptcTest::markerReplacesAnyCharacterSetValue()
{
    Pictavo meta;
    // Text given for the character-set key itself does not survive: the setter's marker takes its
    // place, and the call still succeeds.
    QVERIFY(meta.setIptcTagString("Iptc.Envelope.CharacterSet", QStringLiteral("anything")));
    QCOMPARE(meta.getIptcTagData("Iptc.Envelope.CharacterSet"), utf8Marker);

    // A character-set dataset of another value type (set as raw bytes) is
    // still given the three marker bytes.
    QVERIFY(meta.setIptcTagData("Iptc.Envelope.CharacterSet", QByteArray("\x1b(B")));
    // Writing text to a different key is enough to replace the other escape sequence stored just
    // above.
    QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", QStringLiteral("x")));
    QCOMPARE(meta.getIptcTagData("Iptc.Envelope.CharacterSet"), utf8Marker);
    // Exactly one line may remain: the old value is overwritten, not joined by a second
    // character-set dataset.
    QCOMPARE(decodedLines(meta.getIptc()).filter(QStringLiteral("CharacterSet")),
             QStringList(QStringLiteral("Iptc.Envelope.CharacterSet=1b2547")));
}

void IptcTest::firstDatasetOnly()
{
    Pictavo meta;
    QVERIFY(meta.setIptc(threeKeywords()));
    // The getter returns the first match in stored order, here "a", and does not join the three
    // values.
    QCOMPARE(meta.getIptcTagString("Iptc.Application2.Keywords"), QStringLiteral("a"));
    QVERIFY(meta.setIptcTagString("Iptc.Application2.Keywords", QStringLiteral("z")));
    const QStringList lines = decodedLines(meta.getIptc());
    // The hex values are "z", "b" and "c": the first keyword was changed in place, and the other
    // two kept both value and position. Filtering drops the caption and the marker, which the
    // string setter added.
    QCOMPARE(lines.filter(QStringLiteral("Keywords")), QStringList({QStringLiteral("Iptc.Application2.Keywords=7a"),
                                                                    QStringLiteral("Iptc.Application2.Keywords=62"),
                                                                    QStringLiteral("Iptc.Application2.Keywords=63")}));
}

void IptcTest::removeEveryMatch()
{
    LogCapture log;
    Pictavo meta;
    QVERIFY(meta.setIptc(threeKeywords()));
    // Unlike the setters, removal takes all datasets with the key: the three keywords go,
    // including the two that follow the caption.
    QVERIFY(meta.removeIptcTag("Iptc.Application2.Keywords"));
    QCOMPARE(decodedLines(meta.getIptc()), QStringList(QStringLiteral("Iptc.Application2.Caption=")
                                                       + QString::fromLatin1(QByteArray("caption").toHex())));
    // A second removal finds nothing and returns false. That is an ordinary answer, so nothing
    // critical is logged.
    QVERIFY(!meta.removeIptcTag("Iptc.Application2.Keywords"));
    QVERIFY(log.criticals().isEmpty());
}

// Each row is a key that equals no stored key as text. Removal must then return false, without an
// error even for a malformed or empty key.
void IptcTest::removeMatchesTextOnly_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("absent") << QByteArray("Iptc.Application2.Headline");
    QTest::newRow("not a key") << QByteArray("no key at all");
    QTest::newRow("other case") << QByteArray("Iptc.Application2.keywords");
    // Record 2, dataset 0x19 (25) is Keywords in the IIM standard, so this form names a dataset
    // that is present. It still does not match, because the comparison uses the key's name form.
    QTest::newRow("numeric form") << QByteArray("Iptc.0x0002.0x0019");
    QTest::newRow("empty") << QByteArray("");
}

void IptcTest::removeMatchesTextOnly()
{
    QFETCH(QByteArray, key);
    LogCapture log;
    Pictavo meta;
    QVERIFY(meta.setIptc(threeKeywords()));
    QVERIFY(!meta.removeIptcTag(key.constData()));
    // Comparing whole blocks shows more than the false result: no dataset was lost, moved or
    // rewritten, and no marker was added.
    QCOMPARE(meta.getIptc(), threeKeywords());
    QVERIFY(log.criticals().isEmpty());
}

void IptcTest::tagData()
{
    Pictavo meta;
    // The length must be given, since the data start with a NUL; without it the array would be
    // built as a C string and come out empty.
    const QByteArray bytes("\x00\x01\xff\x1b", 4);
    QVERIFY(meta.setIptcTagData("Iptc.Application2.Caption", bytes));
    QCOMPARE(meta.getIptcTagData("Iptc.Application2.Caption"), bytes);

    // Only the first dataset of a repeated key is assigned.
    QVERIFY(meta.setIptc(threeKeywords()));
    QVERIFY(meta.setIptcTagData("Iptc.Application2.Keywords", QByteArray("first")));
    QCOMPARE(meta.getIptcTagData("Iptc.Application2.Keywords"), QByteArray("first"));
    // Still three keywords: the new value replaced "a" and was not appended.
    QCOMPARE(decodedLines(meta.getIptc()).filter(QStringLiteral("Keywords")).size(), 3);
    // Raw bytes set no marker.
    QVERIFY(meta.getIptcTagData("Iptc.Envelope.CharacterSet").isEmpty());
}

void IptcTest::emptyInputTestedBeforeHook()
{
    HookedPictavo meta;
    QVERIFY(meta.setIptc(threeKeywords()));
    QVERIFY(!meta.setIptcTagData("Iptc.Application2.Caption", QByteArray()));
    QVERIFY(!meta.setIptc(QByteArray()));
    // The list is empty although three setters ran. The two empty inputs were turned down before
    // the hook was asked, and the successful setIptc() above did not ask it either.
    QVERIFY(meta.calls.isEmpty());
    QCOMPARE(meta.getIptc(), threeKeywords());
}

void IptcTest::vetoChangesNothing()
{
    HookedPictavo meta;
    QVERIFY(meta.setIptc(threeKeywords()));
    // The block is loaded before the refusals begin, so there is something that a faulty edit
    // could change.
    meta.allow = false;
    QVERIFY(!meta.removeIptcTag("Iptc.Application2.Keywords"));
    QVERIFY(!meta.setIptcTagData("Iptc.Application2.Caption", QByteArray("x")));
    QVERIFY(!meta.setIptcTagString("Iptc.Application2.Caption", QStringLiteral("x")));
    // One hook call for each refused operation: setIptcTagString() stops at the first refusal and
    // does not go on to ask again for the marker.
    QCOMPARE(meta.calls.size(), 3);
    QCOMPARE(meta.getIptc(), threeKeywords());
}

void IptcTest::hookGetsArgument()
{
    HookedPictavo meta;
    QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", QStringLiteral("x"), false));
    QVERIFY(meta.setIptcTagData("Iptc.Application2.Headline", QByteArray("y")));
    QVERIFY(meta.removeIptcTag("Iptc.Application2.Headline", false));
    // The hook receives the caller's last argument. The middle call leaves it out and gets true,
    // the default. Writing the marker in the string setter adds no entry of its own.
    QCOMPARE(meta.calls, QList<bool>({false, true, false}));
}

// The operation number selects the call in failureReports(): 0 and 1 are the string and byte
// getters, 2 and 3 the matching setters. Error codes travel as int and are cast back there.
void IptcTest::failureReports_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("context");
    QTest::addColumn<int>("code");

    // The two codes separate an unknown record name, as in "Iptc.Nowhere.Caption", from a known
    // record with an unknown dataset, as in "Iptc.Application2.Nothing".
    const auto record = static_cast<int>(Exiv2::ErrorCode::kerInvalidRecord);
    const auto dataset = static_cast<int>(Exiv2::ErrorCode::kerInvalidDataset);
    QTest::newRow("getIptcTagString record")
        << 0 << QByteArray("Iptc.Nowhere.Caption")
        << QStringLiteral("Cannot find Iptc key 'Iptc.Nowhere.Caption' into image using Exiv2 ") << record;
    QTest::newRow("getIptcTagString dataset")
        << 0 << QByteArray("Iptc.Application2.Nothing")
        << QStringLiteral("Cannot find Iptc key 'Iptc.Application2.Nothing' into image using Exiv2 ") << dataset;
    QTest::newRow("getIptcTagData") << 1 << QByteArray("Iptc.Application2.Nothing")
                                    << QStringLiteral(
                                           "Cannot find Iptc key 'Iptc.Application2.Nothing' into image using Exiv2 ")
                                    << dataset;
    QTest::newRow("setIptcTagString") << 2 << QByteArray("Iptc.Application2.Nothing")
                                      << QStringLiteral("Cannot set Iptc tag string into image using Exiv2 ")
                                      << dataset;
    QTest::newRow("setIptcTagData") << 3 << QByteArray("Iptc.Nowhere.Caption")
                                    << QStringLiteral("Cannot set Iptc tag data into image using Exiv2 ") << record;
}

void IptcTest::failureReports()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, key);
    QFETCH(QString, context);
    QFETCH(int, code);

    Pictavo meta;
    // Data are loaded before the log capture starts, so the getters search a filled container and
    // the captured messages belong to the operation under test.
    QVERIFY(meta.setIptc(threeKeywords()));
    LogCapture log;
    switch (operation)
    {
        case 0:
        {
            const QString text = meta.getIptcTagString(key.constData());
            QVERIFY(text.isNull());
            break;
        }
        case 1:
            QVERIFY(meta.getIptcTagData(key.constData()).isEmpty());
            break;
        case 2:
            QVERIFY(!meta.setIptcTagString(key.constData(), QStringLiteral("x")));
            break;
        case 3:
            QVERIFY(!meta.setIptcTagData(key.constData(), QByteArray("x")));
            break;
    }
    // Exactly one critical message is expected. The context ends in a space and two more follow,
    // so three spaces stand before "(Error #".
    QCOMPARE(log.criticals(), QStringList(context + QStringLiteral("  (Error # ")
                                          + engineText(static_cast<Exiv2::ErrorCode>(code)) + QStringLiteral(" )")));
    // A failed setter leaves no partial change (the marker included).
    QCOMPARE(meta.getIptc(), threeKeywords());
}

void IptcTest::sharedSnapshotNotChanged()
{
    Pictavo first;
    QVERIFY(first.setIptc(threeKeywords()));
    // The second container starts from the first one's data. Its edits must go to a copy of its
    // own, or the first would show the new caption and lose its keywords.
    Pictavo second(first.data());
    QVERIFY(second.setIptcTagString("Iptc.Application2.Caption", QStringLiteral("changed")));
    QVERIFY(second.removeIptcTag("Iptc.Application2.Keywords"));
    QCOMPARE(first.getIptc(), threeKeywords());
}

void IptcTest::savedTextReadsBackInOtherTools()
{
    // Asking for the version shows whether the tool can be run; no output means the test is
    // skipped, not failed.
    if (runProgram(QStringLiteral("exiftool"), {QStringLiteral("-ver")}).isEmpty())
        QSKIP("exiftool not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("caption.jpg"));
    QVERIFY(writeImageFile(path, "JPEG"));

    const QString caption = QString::fromUtf8("Grüße aus Köln – 東京");
    Pictavo meta;
    QVERIFY(meta.setIptcTagString("Iptc.Application2.Caption", caption));
    QVERIFY(meta.setIptcTagString("Iptc.Application2.City", QString::fromUtf8("Zürich")));
    const QByteArray block = meta.getIptc();
    // The block is written by the raw engine and not by the container's own saving, so this part
    // checks the encoded bytes alone.
    QVERIFY(editWithEngine(path, [&](Exiv2::Image& image) { image.setIptcData(engineIptc(block)); }));

    // ExifTool sees the marker and decodes the text as UTF-8.
    const QByteArray out = runProgram(QStringLiteral("exiftool"),
                                      {QStringLiteral("-s3"), QStringLiteral("-IPTC:Caption-Abstract"),
                                       QStringLiteral("-IPTC:City"), QStringLiteral("-IPTC:CodedCharacterSet"), path});
    QCOMPARE(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({caption, QString::fromUtf8("Zürich"), QStringLiteral("UTF8")}));

    // The exiv2 tool prints the raw bytes: the UTF-8 form of the text.
    const QByteArray raw =
        runProgram(QStringLiteral("exiv2"), {QStringLiteral("-q"), QStringLiteral("-Pv"), QStringLiteral("-g"),
                                             QStringLiteral("Iptc.Application2.Caption"), path});
    // Trimming removes the line end that the tool prints after the value.
    QCOMPARE(raw.trimmed(), caption.toUtf8());

    // And the file loads back into a container with the same datasets.
    Pictavo loaded;
    QVERIFY(loaded.load(path));
    QCOMPARE(decodedLines(loaded.getIptc()), decodedLines(block));
}

// The class is declared in a source file, so the moc output has to be included below for its
// meta-object to be built.
PICTAVO_TEST_MAIN(IptcTest)

#include "tst_iptc.moc"

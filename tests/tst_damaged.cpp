// SPDX-License-Identifier: GPL-2.0-or-later
// Damaged input: every truncation and a set of byte-changed variants of
// generated JPEG, PNG, TIFF and XMP sidecar files, each carrying Exif (with a
// thumbnail), IPTC, XMP and a comment where its format allows, go through
// loading from memory, every reading operation, the embedded previews and a
// save onto a copy of the damaged file. Nothing may crash or trip the sanitizers; every failure gives
// a report line and the neutral result, and a failed save leaves the file as
// it was.

#include "testsupport.h"

#include "fuzz/harness.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using PictavoIface::Pictavo;
using TestSupport::LogCapture;

namespace
{

/// Every prefix length up to this size; above it, a sample.
constexpr int everyPrefixUpTo = 2048;
/// Variants per file above everyPrefixUpTo, and byte changes per file.
constexpr int sampledVariants = 400;
/// Every how many variants a save is tried (each save syncs a file to disk).
constexpr int saveEvery = 3;

QList<QByteArray> truncations(const QByteArray& file)
{
    QList<QByteArray> result;
    if (file.size() <= everyPrefixUpTo)
    {
        for (int length = 0; length < file.size(); ++length)
            result << file.left(length);
        return result;
    }
    // Every prefix of the head (where the headers and the first segments lie)
    // and of the last bytes, evenly spread lengths in between.
    const int head = sampledVariants / 4;
    const int tail = 16;
    for (int length = 0; length < head; ++length)
        result << file.left(length);
    const int step = qMax(1, (file.size() - head - tail) / (sampledVariants - head - tail));
    for (int length = head; length < file.size() - tail; length += step)
        result << file.left(length);
    for (int length = file.size() - tail; length < file.size(); ++length)
        result << file.left(length);
    return result;
}

/// Bytes changed one at a time, at positions from a fixed pseudo-random
/// sequence (half of them in the first kilobyte), to several values.
QList<QByteArray> byteChanges(const QByteArray& file)
{
    QList<QByteArray> result;
    quint32 state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int i = 0; i < sampledVariants; ++i)
    {
        const int range = (i % 2 == 0) ? qMin(1024, file.size()) : file.size();
        const int position = static_cast<int>(next() % static_cast<quint32>(range));
        QByteArray changed = file;
        const char old = changed.at(position);
        switch (i % 4)
        {
            case 0:
                changed[position] = static_cast<char>(~old);
                break;
            case 1:
                changed[position] = '\0';
                break;
            case 2:
                changed[position] = '\xff';
                break;
            default:
                changed[position] = static_cast<char>(old ^ 0x80);
                break;
        }
        result << changed;
    }
    return result;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DamagedTest : public QObject
{
    Q_OBJECT

private:
    void runVariants(const QString& format, const QList<QByteArray>& variants);

private Q_SLOTS:
    void fixturesCarryEverything_data();
    void fixturesCarryEverything();
    void truncated_data() { fixturesCarryEverything_data(); }
    void truncated();
    void byteChanged_data() { fixturesCarryEverything_data(); }
    void byteChanged();
};

void DamagedTest::fixturesCarryEverything_data()
{
    QTest::addColumn<QString>("format");
    for (const QString& format : Harness::formats())
        QTest::newRow(qPrintable(format)) << format;
}

void DamagedTest::fixturesCarryEverything()
{
    // The undamaged files load and hold what the variants damage.
    QFETCH(QString, format);
    const QByteArray file = Harness::richFile(format);
    QVERIFY(!file.isEmpty());
    Pictavo container;
    QVERIFY(container.loadFromData(file));
    QVERIFY(container.hasExif());
    QVERIFY(container.hasIptc());
    QVERIFY(container.hasXmp());
    QCOMPARE(container.getXmpTagStringLangAlt("Xmp.dc.title", QString()), QStringLiteral("Title"));
    if (format == QLatin1String("XMP"))
        return; // Exif and IPTC come from the sidecar's XMP; it has no thumbnail
    QCOMPARE(container.getExifTagString("Exif.Image.Make"), QStringLiteral("Maker"));
    QCOMPARE(container.getIptcKeywords(),
             (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    long thumbnailLength = 0;
    QVERIFY(container.getExifTagLong("Exif.Thumbnail.JPEGInterchangeFormatLength", thumbnailLength));
    QVERIFY(thumbnailLength > 0);
    if (format != QLatin1String("TIFF")) // the engine writes no comment into TIFF
        QCOMPARE(container.getComments(), QByteArray("File comment"));
}

void DamagedTest::truncated()
{
    QFETCH(QString, format);
    const QByteArray file = Harness::richFile(format);
    QVERIFY(!file.isEmpty());
    runVariants(format, truncations(file));
}

void DamagedTest::byteChanged()
{
    QFETCH(QString, format);
    const QByteArray file = Harness::richFile(format);
    QVERIFY(!file.isEmpty());
    runVariants(format, byteChanges(file));
}

void DamagedTest::runVariants(const QString& format, const QList<QByteArray>& variants)
{
    static const QRegularExpression reportLine(QStringLiteral("^(.* \\(Error # .* \\)|Default exception from Exiv2)$"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("damaged.") + format.toLower());

    int loaded = 0;
    int saved = 0;
    for (int i = 0; i < variants.size(); ++i)
    {
        const QByteArray& variant = variants.at(i);
        const QByteArray what = QByteArray::number(i) + " (" + QByteArray::number(variant.size()) + " bytes)";
        LogCapture log;

        Pictavo container;
        const bool ok = container.loadFromData(variant);
        if (ok)
        {
            ++loaded;
        }
        else
        {
            // The neutral result: nothing taken over, and a report unless the
            // input was empty.
            QVERIFY2(container.isEmpty(), what.constData());
            QVERIFY2(variant.isEmpty() || !log.criticals().isEmpty(), what.constData());
        }
        Harness::readEverything(container);
        Harness::readPreviews(variant);

        if (i % saveEvery != 0)
        {
            // no save for this one
        }
        else if (!writeFile(path, variant))
        {
            QFAIL("cannot write the damaged file");
        }
        else if (container.save(path))
        {
            ++saved;
            Pictavo reread;
            QVERIFY2(reread.load(path), what.constData());
        }
        else
        {
            QVERIFY2(readFile(path) == variant, what.constData());
        }
        if (i % saveEvery == 0)
        {
            // The same write into the bytes in memory: a new image that
            // loads again, or a failure that says why.
            const QByteArray written = container.saveToData(variant);
            Pictavo reread;
            QVERIFY2(written.isNull() ? !container.errorString().isEmpty() : reread.loadFromData(written),
                     what.constData());
        }

        for (const QString& line : log.criticals())
            QVERIFY2(reportLine.match(line).hasMatch(),
                     qPrintable(QString::fromLatin1(what) + QLatin1String(": ") + line));
    }
    qInfo("%s: %d variants, %d loaded, %d saved", qPrintable(format), int(variants.size()), loaded, saved);
}

PICTAVO_TEST_MAIN(DamagedTest)
#include "tst_damaged.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Write capability probes: the engine's verdict per format and family, the
// failure lines, and the fixed MIME table.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;

namespace
{

// A plain function pointer is enough because the probes are called without a Pictavo object.
typedef bool (*Probe)(const QString&);

// Ties a Pictavo probe to the metadata family the engine is asked about, so one loop can compare
// the two answers.
struct ProbeCase
{
    // Goes into the expected failure message as it stands, so it must match the wording the
    // library logs, capitals included.
    const char* name;
    Probe probe;
    Exiv2::MetadataId family;
};

// The order is part of the test: verdictPerFormat() uses the same index here and in its list of
// expected verdicts. With Exif and Iptc swapped, the TIFF row would still pass, but a swap with
// Comment would fail it.
const ProbeCase probes[] = {
    {"Comment", &Pictavo::canWriteComment, Exiv2::mdComment},
    {"Exif", &Pictavo::canWriteExif, Exiv2::mdExif},
    {"Iptc", &Pictavo::canWriteIptc, Exiv2::mdIptc},
    {"Xmp", &Pictavo::canWriteXmp, Exiv2::mdXmp},
};

// Counts the descriptors this process has open. Listing the directory may need one itself, but
// that applies to each call alike, so comparing two counts stays valid.
int openDescriptors()
{
    // The entries are links, some of them to sockets, pipes or devices; QDir::System keeps those
    // in the list where QDir::Files alone would drop them.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

} // namespace

class ProbesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdictPerFormat_data();
    void verdictPerFormat();
    void metadataIsNotRead();
    void failuresReportAndGiveFalse_data();
    void failuresReportAndGiveFalse();
    void supportedMimeTypes_data();
    void supportedMimeTypes();

private:
    // One directory serves every row and test, and files stay until the object is destroyed. File
    // names therefore have to differ between tests, and nothing may create missing.jpg.
    QTemporaryDir m_dir;
};

void ProbesTest::verdictPerFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("fileName");
    // Expected verdicts: comment, Exif, IPTC, XMP.
    QTest::addColumn<QList<bool>>("expected");

    QTest::newRow("JPEG") << "JPEG"
                          << "a.jpg" << QList<bool>{true, true, true, true};
    QTest::newRow("PNG") << "PNG"
                         << "a.png" << QList<bool>{true, true, true, true};
    QTest::newRow("TIFF") << "TIFF"
                          << "a.tif" << QList<bool>{false, true, true, true};
    QTest::newRow("BMP") << "BMP"
                         << "a.bmp" << QList<bool>{false, false, false, false};
    // An empty format makes the test create a sidecar instead of an encoded image.
    QTest::newRow("sidecar") << ""
                             << "a.xmp" << QList<bool>{false, true, true, true};
    // The format is told by the content, not by the name.
    QTest::newRow("TIFF named .jpg") << "TIFF"
                                     << "b.jpg" << QList<bool>{false, true, true, true};
}

void ProbesTest::verdictPerFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, fileName);
    QFETCH(QList<bool>, expected);

    const QString path = m_dir.filePath(fileName);
    if (format.isEmpty())
    {
        QVERIFY(TestSupport::createSidecar(path) != nullptr);
    }
    else
    {
        QVERIFY(writeImageFile(path, format.toLatin1().constData()));
    }
    // Opened before the descriptors are counted and kept to the end, so anything it holds is in
    // both counts.
    const PictavoIface::Engine::ImagePtr raw = readWithEngine(path);
    QVERIFY(raw);

    LogCapture log;
    const int descriptors = openDescriptors();
    for (int i = 0; i < 4; ++i)
    {
        // Write access alone and read-write access both count as writable; any other mode must
        // give false.
        const bool engineVerdict = raw->checkMode(probes[i].family) == Exiv2::amWrite
                                   || raw->checkMode(probes[i].family) == Exiv2::amReadWrite;
        // The first comparison follows whatever engine is linked in, the second pins the fixed
        // table. If the engine changes its support for a format, the second one fails and the
        // table needs a decision.
        QCOMPARE(probes[i].probe(path), engineVerdict);
        QCOMPARE(probes[i].probe(path), expected.at(i));
    }
    QCOMPARE(openDescriptors(), descriptors); // nothing left open
    // A false verdict is an ordinary answer: the BMP row gets four of them and must still log
    // nothing.
    QVERIFY(log.criticals().isEmpty());
}

void ProbesTest::metadataIsNotRead()
{
    // A JPEG start followed by a broken segment: reading its metadata fails,
    // asking for the access mode does not.
    const QString path = m_dir.filePath(QStringLiteral("broken.jpg"));
    QVERIFY(writeBytes(path, QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + QByteArray(32, 'x')));
    // Proves that the file really is unreadable; otherwise the probes below would show nothing
    // about skipping the metadata. The segment claims 0xFFFF bytes, and 32 follow.
    QVERIFY(!readWithEngine(path));

    LogCapture log;
    QVERIFY(Pictavo::canWriteExif(path));
    QVERIFY(Pictavo::canWriteComment(path));
    QVERIFY(log.criticals().isEmpty());
}

void ProbesTest::failuresReportAndGiveFalse_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<int>("code");

    // QByteArray() is null, not merely empty, and the test relies on that difference to leave the
    // file out.
    QTest::newRow("missing file") << "missing.jpg" << QByteArray() << int(Exiv2::ErrorCode::kerDataSourceOpenFailed);
    // Opened as a local file name: no network request is made.
    QTest::newRow("remote path") << "http://127.0.0.1:9/x.jpg" << QByteArray()
                                 << int(Exiv2::ErrorCode::kerDataSourceOpenFailed);
    // The name promises a JPEG, but the content is 440 bytes of text, so the file opens and fails
    // later, with a different code from the rows above.
    QTest::newRow("unknown format") << "notes.jpg" << QByteArray("plain text, no image. ").repeated(20)
                                    << int(Exiv2::ErrorCode::kerFileContainsUnknownImageType);
}

void ProbesTest::failuresReportAndGiveFalse()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, code);

    // A remote path is passed on untouched; joined to the directory it would no longer look like a
    // URL.
    const QString path = fileName.contains(QLatin1String("://")) ? fileName : m_dir.filePath(fileName);
    if (!content.isNull())
        QVERIFY(writeBytes(path, content));

    const QString engineText =
        QString::fromStdString(PictavoIface::Engine::generalMessage(Exiv2::Error(static_cast<Exiv2::ErrorCode>(code))));
    // The log capture is renewed per probe, so each one has to report exactly one line of its own.
    for (const ProbeCase& probe : probes)
    {
        LogCapture log;
        QVERIFY(!probe.probe(path));
        // The message carries its own "(Error #": one space before the
        // engine's text and one before the closing parenthesis.
        const QString expected = QStringLiteral("Cannot check %1 access mode using Exiv2 (Error # %2 )")
                                     .arg(QLatin1String(probe.name), engineText);
        QCOMPARE(log.criticals(), QStringList{expected});
    }
}

void ProbesTest::supportedMimeTypes_data()
{
    QTest::addColumn<QString>("mime");
    QTest::addColumn<bool>("supported");

    // The match is exact: the rows after this loop show that case, padding and synonyms are not
    // forgiven.
    for (const char* mime : {"image/jpeg", "image/tiff", "image/png", "image/jp2", "image/x-raw", "image/pgf"})
        QTest::newRow(mime) << QString::fromLatin1(mime) << true;
    QTest::newRow("capitals") << "image/JPEG" << false;
    QTest::newRow("other JPEG name") << "image/jpg" << false;
    QTest::newRow("padded") << " image/jpeg" << false;
    QTest::newRow("vendor RAW") << "image/x-nikon-nef" << false;
    // Independent of the probes: a sidecar is writable for three families in verdictPerFormat(),
    // yet its type is not in this table.
    QTest::newRow("sidecar") << "application/rdf+xml" << false;
    QTest::newRow("empty") << "" << false;
}

void ProbesTest::supportedMimeTypes()
{
    QFETCH(QString, mime);
    QFETCH(bool, supported);
    QCOMPARE(Pictavo::supportMetadataWritting(mime), supported);
}

PICTAVO_TEST_MAIN(ProbesTest)

#include "tst_probes.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Concurrent use: threads that each load, edit and save their own files, and
// containers on several threads that start from one shared snapshot. Run
// under ThreadSanitizer by the CI script; without it the test still checks
// that no thread sees another's changes and that every save round-trips.

#include "testsupport.h"

#include "fuzz/harness.h"

#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using PictavoIface::Pictavo;
using PictavoIface::PictavoData;

namespace
{

constexpr int threadCount = 4;

/// Failures seen on the worker threads, checked on the test thread (the
/// QtTest macros are for the test thread only). A standard mutex, which the
/// thread sanitizer sees, unlike the inside of Qt's.
class Failures
{
public:
    void add(const QString& what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list << what;
    }
    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }

private:
    mutable std::mutex mutex;
    QStringList list;
};

#define EXPECT(condition, what)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            failures.add(QStringLiteral("%1: %2 (%3)").arg(label, QStringLiteral(#condition), what));                  \
    } while (false)

/// One worker: load, edit all three families (the XMP through a parsed and
/// re-serialised packet too), save, and read the result back, @p rounds times.
void editOwnFile(const QString& path, const QString& label, int rounds, Failures& failures)
{
    for (int round = 0; round < rounds; ++round)
    {
        const QString mark = QStringLiteral("%1 round %2").arg(label).arg(round);
        const QStringList keywords{label, QStringLiteral("r%1").arg(round)};
        {
            Pictavo container;
            EXPECT(container.load(path), mark);
            EXPECT(container.setExifTagString("Exif.Image.Artist", mark), mark);
            EXPECT(container.setExifTagLong("Exif.Image.ImageNumber", round), mark);
            EXPECT(container.setIptcTagString("Iptc.Application2.Caption", mark), mark);
            EXPECT(container.setIptcKeywords(container.getIptcKeywords(), keywords), mark);

            // Serialise, parse the packet back in, then edit on top of it.
            const QByteArray packet = container.getXmp();
            EXPECT(!packet.isEmpty(), mark);
            EXPECT(container.setXmp(packet), mark);
            EXPECT(container.setXmpTagString("Xmp.xmp.Label", mark), mark);
            EXPECT(container.setXmpTagStringBag("Xmp.dc.subject", keywords), mark);
            EXPECT(container.setXmpTagStringLangAlt("Xmp.dc.title", mark, QString()), mark);
            EXPECT(container.getXmp().contains(mark.toUtf8()), mark);
            EXPECT(container.save(path), mark);
        }
        Pictavo reread;
        EXPECT(reread.load(path), mark);
        EXPECT(reread.getExifTagString("Exif.Image.Artist") == mark, mark);
        long number = -1;
        EXPECT(reread.getExifTagLong("Exif.Image.ImageNumber", number) && number == round, mark);
        EXPECT(reread.getIptcTagsStringList("Iptc.Application2.Caption") == QStringList{mark}, mark);
        EXPECT(reread.getIptcKeywords() == keywords, mark);
        EXPECT(reread.getXmpTagString("Xmp.xmp.Label") == mark, mark);
        EXPECT(reread.getXmpTagStringBag("Xmp.dc.subject") == keywords, mark);
        EXPECT(reread.getXmpTagStringLangAlt("Xmp.dc.title", QString()) == mark, mark);
    }
}

/// One worker holding the shared snapshot: reads it, then changes its own
/// containers (a copy of the container too) and checks each sees only its
/// own change.
void editSharedSnapshot(const PictavoData& shared, const QString& label, int rounds, Failures& failures)
{
    for (int round = 0; round < rounds; ++round)
    {
        const QString mark = QStringLiteral("%1 round %2").arg(label).arg(round);
        Pictavo container(shared);
        EXPECT(container.getExifTagString("Exif.Image.Make") == QLatin1String("Maker"), mark);
        EXPECT(container.getIptcKeywords().size() == 3, mark);
        EXPECT(!container.getXmp().isEmpty(), mark);
        Harness::readEverything(container);

        Pictavo copy(container);
        EXPECT(container.setExifTagString("Exif.Image.Make", mark), mark);
        EXPECT(container.setIptcKeywords({}, {mark}), mark);
        EXPECT(container.setXmpTagString("Xmp.xmp.Label", mark), mark);
        EXPECT(copy.setXmp(container.getXmp()), mark);
        EXPECT(copy.getXmpTagString("Xmp.xmp.Label") == mark, mark);
        EXPECT(copy.getExifTagString("Exif.Image.Make") == QLatin1String("Maker"), mark);

        Pictavo again;
        again.setData(shared);
        EXPECT(again.getExifTagString("Exif.Image.Make") == QLatin1String("Maker"), mark);
        EXPECT(again.getXmpTagString("Xmp.xmp.Label").isNull(), mark);
        EXPECT(again.getIptcKeywords().size() == 3, mark);
    }
}

/// One worker parsing packets whose namespaces the engine has not seen: each
/// parse registers them with the engine and its XMP toolkit.
void parseUnknownNamespaces(const QString& label, int rounds, Failures& failures)
{
    for (int round = 0; round < rounds; ++round)
    {
        const QString mark = QStringLiteral("%1 round %2").arg(label).arg(round);
        const QString name = QStringLiteral("t%1r%2").arg(label.right(1)).arg(round);
        const QByteArray packet =
            QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                           "<rdf:Description rdf:about=\"\" xmlns:%1=\"http://ns.example/%1/\" %1:Value=\"%2\"/>"
                           "</rdf:RDF></x:xmpmeta>")
                .arg(name, mark)
                .toUtf8();
        Pictavo container;
        const bool parsed = container.setXmp(packet);
        const QByteArray key = QStringLiteral("Xmp.%1.Value").arg(name).toLatin1();
        const QString value = container.getXmpTagString(key.constData());
        const QByteArray serialised = container.getXmp();
        // The engine's XMP toolkit is serialised by the library, so no
        // thread loses a namespace another one is registering.
        EXPECT(parsed, mark);
        EXPECT(value == mark, mark);
        EXPECT(serialised.contains(mark.toUtf8()), QString::fromUtf8(serialised));
    }
}

/// One worker serialising and parsing a packet again and again while
/// another thread registers and unregisters a namespace.
void encodeAndDecode(const QByteArray& packet, const QString& label, int rounds, Failures& failures)
{
    for (int round = 0; round < rounds; ++round)
    {
        const QString mark = QStringLiteral("%1 round %2").arg(label).arg(round);
        Pictavo container;
        EXPECT(container.setXmp(packet), mark);
        EXPECT(container.setXmpTagString("Xmp.xmp.Label", mark), mark);
        const QByteArray serialised = container.getXmp();
        EXPECT(serialised.contains(mark.toUtf8()), mark);
        EXPECT(container.setXmp(serialised), mark);
    }
}

/// A packet as older writers stored it: the xmp namespace with the prefix "xap".
std::string oldPacket(int index)
{
    const std::string n = std::to_string(index);
    return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\""
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><xap:Rating>"
           + n
           + "</xap:Rating>"
             "<xap:CreatorTool>old "
           + n
           + "</xap:CreatorTool><dc:subject><rdf:Bag><rdf:li>old</rdf:li>"
             "<rdf:li>k"
           + n
           + "</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>"
             "<?xpacket end=\"w\"?>";
}

/// What a scan reads of one file: its XMP list, keywords and Exif artist.
QString scanned(const QString& path)
{
    Pictavo container;
    if (!container.load(path))
        return QStringLiteral("not loaded");
    QStringList parts = container.getXmpKeywords();
    const Pictavo::TagValueMap xmp = container.getXmpTagsDataList();
    for (auto it = xmp.cbegin(); it != xmp.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value();
    parts << container.getExifTagString("Exif.Image.Artist");
    return parts.join(QLatin1Char('|'));
}

} // namespace

class ConcurrencyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threadsEditTheirOwnFiles();
    void threadsShareOneSnapshot();
    void threadsParseUnknownNamespaces();
    void registrationDuringXmpWork();
    void threadsReadOldAndNewPackets();
};

void ConcurrencyTest::threadsEditTheirOwnFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList imageFormats{QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF")};
    QStringList paths;
    for (int i = 0; i < threadCount; ++i)
    {
        const QString format = imageFormats.at(i % imageFormats.size());
        const QByteArray bytes = Harness::richFile(format);
        QVERIFY2(!bytes.isEmpty(), qPrintable(format));
        const QString path = dir.filePath(QStringLiteral("image%1.%2").arg(i).arg(format.toLower()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        paths << path;
    }

    Failures failures;
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back(editOwnFile, paths.at(i), QStringLiteral("thread %1").arg(i), 12, std::ref(failures));
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY2(failures.all().isEmpty(), qPrintable(failures.all().join(QLatin1Char('\n'))));
}

void ConcurrencyTest::threadsShareOneSnapshot()
{
    Pictavo source;
    QVERIFY(source.loadFromData(Harness::richFile(QStringLiteral("JPEG"))));
    const PictavoData shared = source.data();

    Failures failures;
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back(editSharedSnapshot, shared, QStringLiteral("thread %1").arg(i), 20, std::ref(failures));
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY2(failures.all().isEmpty(), qPrintable(failures.all().join(QLatin1Char('\n'))));
    QCOMPARE(source.getExifTagString("Exif.Image.Make"), QStringLiteral("Maker"));
    QVERIFY(source.getXmpTagString("Xmp.xmp.Label").isNull());
}

void ConcurrencyTest::threadsParseUnknownNamespaces()
{
    Failures failures;
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back(parseUnknownNamespaces, QStringLiteral("thread %1").arg(i), 50, std::ref(failures));
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY2(failures.all().isEmpty(), qPrintable(failures.all().join(QLatin1Char('\n'))));
}

void ConcurrencyTest::registrationDuringXmpWork()
{
    // Registering changes the registry that every encode and decode reads.
    Pictavo source;
    QVERIFY(source.loadFromData(Harness::richFile(QStringLiteral("JPEG"))));
    const QByteArray packet = source.getXmp();
    QVERIFY(!packet.isEmpty());

    Failures failures;
    std::atomic<bool> done{false};
    std::thread registrar([&] {
        const QString uri = QStringLiteral("http://ns.example/registered/");
        while (!done)
        {
            if (!Pictavo::registerXmpNameSpace(uri, QStringLiteral("registered"))
                || !Pictavo::unregisterXmpNameSpace(uri))
                failures.add(QStringLiteral("registration failed"));
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back(encodeAndDecode, packet, QStringLiteral("thread %1").arg(i), 25, std::ref(failures));
    for (std::thread& thread : threads)
        thread.join();
    done = true;
    registrar.join();
    QVERIFY2(failures.all().isEmpty(), qPrintable(failures.all().join(QLatin1Char('\n'))));
}

// Files whose packets spell the xmp namespace "xap:" change the toolkit's
// prefix map while they are parsed; read on several threads beside files of
// the usual spelling, every file must read as it does on one thread.
void ConcurrencyTest::threadsReadOldAndNewPackets()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 16; ++i)
    {
        const QString path = dir.filePath(QStringLiteral("image%1.jpg").arg(i));
        QVERIFY(TestSupport::writeImageFile(path, "JPEG", 16, 16));
        QVERIFY(TestSupport::editWithEngine(path, [i](Exiv2::Image& image) {
            image.exifData()["Exif.Image.Artist"] = "Artist " + std::to_string(i);
            if (i % 2)
            {
                image.setXmpPacket(oldPacket(i));
                image.writeXmpFromPacket(true);
                return;
            }
            Exiv2::XmpData& xmp = image.xmpData();
            xmp["Xmp.xmp.Rating"] = std::to_string(i);
            xmp["Xmp.xmp.CreatorTool"] = "new " + std::to_string(i);
            xmp["Xmp.dc.subject"] = "new";
        }));
        paths << path;
    }
    QStringList expected;
    for (const QString& path : paths)
        expected << scanned(path);
    QVERIFY(expected.at(1).contains(QLatin1String("Xmp.xmp.Rating=1")));
    QVERIFY(expected.at(2).contains(QLatin1String("Xmp.xmp.Rating=2")));

    Failures failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            const QString label = QStringLiteral("thread %1").arg(t);
            for (int round = 0; round < 12; ++round)
                for (int i = 0; i < paths.size(); ++i)
                {
                    const int file = (i + t * 5) % paths.size();
                    const QString result = scanned(paths.at(file));
                    EXPECT(result == expected.at(file), paths.at(file) + QStringLiteral(": ") + result);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY2(failures.all().isEmpty(), qPrintable(failures.all().mid(0, 10).join(QLatin1Char('\n'))));
}

PICTAVO_TEST_MAIN(ConcurrencyTest)
#include "tst_concurrency.moc"

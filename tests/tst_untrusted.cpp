// SPDX-License-Identifier: GPL-2.0-or-later
// Files made by someone else: pictures whose headers declare a size that
// would take gigabytes to decode, and names that lead to FIFOs or devices
// instead of regular files. Each must end at once with the neutral result
// and a report, never hang, read forever or exhaust memory.

#include "testsupport.h"

#include <pictavo/pictavopreviews.h>

#include <QTemporaryDir>

#include <functional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PictavoIface;
using namespace TestSupport;

namespace
{

/// A small JPEG whose frame header declares @p width x @p height pixels: the
/// few bytes of scan data it has would be decoded into a picture of that size.
QByteArray jpegDeclaring(int width, int height)
{
    QByteArray jpeg = encodeImage(makeImage(16, 16), "JPEG");
    const int frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return QByteArray();
    // Marker, length (2), precision (1), height (2), width (2).
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

const char* const sidecarPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Label=\"from sidecar\"/>"
    "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// What a check run in a child process gave.
struct ChildResult
{
    bool finished = false; ///< ended by itself within the time limit
    int exitCode = -1;
    long peakKiB = 0; ///< the child's largest resident size
};

/// Runs @p check in a child process, so that a hang or a runaway read cannot
/// take the test down with it: the child is killed after @p seconds. The
/// check's result is the child's exit code.
ChildResult runInChild(const std::function<int()>& check, int seconds = 10)
{
    ChildResult result;
    const pid_t child = ::fork();
    if (child < 0)
        return result;
    if (child == 0)
        ::_exit(check());
    for (int waited = 0; waited < seconds * 20; ++waited)
    {
        int status = 0;
        struct rusage usage;
        if (::wait4(child, &status, WNOHANG, &usage) == child)
        {
            result.finished = WIFEXITED(status);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.peakKiB = usage.ru_maxrss;
            return result;
        }
        ::usleep(50 * 1000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return result;
}

bool anyStartsWith(const QStringList& lines, const QString& start)
{
    for (const QString& line : lines)
        if (line.startsWith(start))
            return true;
    return false;
}

} // namespace

class UntrustedTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void hugeDeclaredSizeIsRefused_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QSize>("declared");

        for (const QSize size : {QSize(20000, 20000), QSize(65535, 65535), QSize(65535, 8000)})
        {
            const QByteArray label = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            for (const char* reader : {"Exif thumbnail", "IPTC preview", "preview image"})
                QTest::newRow(QByteArray(reader + (", " + label)).constData()) << reader << size;
        }
    }

    void hugeDeclaredSizeIsRefused()
    {
        QFETCH(QString, reader);
        QFETCH(QSize, declared);

        // A file of a few kilobytes: the bomb is its Exif thumbnail and its
        // IPTC preview.
        const QByteArray bomb = jpegDeclaring(declared.width(), declared.height());
        QVERIFY(!bomb.isEmpty());
        const QString path = dir.filePath(QStringLiteral("bomb.jpg"));
        QVERIFY(writeImageFile(path, "JPEG", 64, 48));
        QVERIFY(editWithEngine(path, [&](Exiv2::Image& image) {
            Exiv2::ExifThumb(image.exifData())
                .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bomb.constData()), bomb.size());
            image.iptcData()["Iptc.Application2.Preview"] =
                Exiv2::DataValue(reinterpret_cast<const Exiv2::byte*>(bomb.constData()), bomb.size());
        }));
        QVERIFY(QFileInfo(path).size() < 16 * 1024);

        Pictavo container;
        QVERIFY(container.load(path));
        LogCapture log;
        QString context;
        if (reader == QLatin1String("Exif thumbnail"))
        {
            QVERIFY(container.getExifThumbnail(true).isNull());
            context = QStringLiteral("Cannot get Exif Thumbnail using Exiv2");
        }
        else if (reader == QLatin1String("IPTC preview"))
        {
            QImage preview;
            QVERIFY(!container.getImagePreview(preview));
            QVERIFY(preview.isNull());
            context = QStringLiteral("Cannot get image preview using Exiv2");
        }
        else
        {
            PictavoPreviews previews(path);
            QCOMPARE(previews.count(), 1);
            QCOMPARE(previews.data(0), bomb); // the bytes are still handed out
            QVERIFY(previews.image(0).isNull());
            context = QStringLiteral("Cannot decode preview image");
        }
        QVERIFY2(anyStartsWith(log.criticals(), context), qPrintable(log.criticals().join(QLatin1Char('\n'))));
        QVERIFY2(log.criticals().size() == 1, qPrintable(log.criticals().join(QLatin1Char('\n'))));
    }

    void ordinarySizesStillDecode()
    {
        // Large but real: a full-size preview of a high-resolution camera.
        const QByteArray jpeg = encodeImage(makeImage(6000, 4000), "JPEG");
        const QString path = dir.filePath(QStringLiteral("large.jpg"));
        QVERIFY(writeImageFile(path, "JPEG", 64, 48));
        QVERIFY(editWithEngine(path, [&](Exiv2::Image& image) {
            image.iptcData()["Iptc.Application2.Preview"] =
                Exiv2::DataValue(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), jpeg.size());
        }));
        Pictavo container;
        QVERIFY(container.load(path));
        LogCapture log;
        QImage preview;
        QVERIFY(container.getImagePreview(preview));
        QCOMPARE(preview.size(), QSize(6000, 4000));
        QVERIFY(log.criticals().isEmpty());
    }

    void specialFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("operation");

        for (const char* kind : {"FIFO", "symlink to /dev/zero"})
            for (const char* operation : {"load with sidecar", "sidecar", "probe", "previews"})
                QTest::newRow(QByteArray(kind + QByteArray(", ") + operation).constData()) << kind << operation;
    }

    void specialFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, operation);

        QTemporaryDir here;
        QVERIFY(here.isValid());
        const QString good = here.filePath(QStringLiteral("good.jpg"));
        const QString special = here.filePath(QStringLiteral("special.jpg"));
        QVERIFY(writeImageFile(good, "JPEG"));
        if (kind == QLatin1String("FIFO"))
            QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), special));

        // The special file is the image (its sidecar a real one), or the
        // sidecar of a real image.
        const bool asSidecar = operation == QLatin1String("sidecar");
        const QString image = asSidecar ? good : special;
        if (asSidecar)
        {
            QVERIFY(QFile::remove(special));
            if (kind == QLatin1String("FIFO"))
                QCOMPARE(::mkfifo(QFile::encodeName(good + QLatin1String(".xmp")).constData(), 0600), 0);
            else
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), good + QLatin1String(".xmp")));
        }
        else
        {
            QVERIFY(writeFile(special + QLatin1String(".xmp"), sidecarPacket));
        }

        const ChildResult result = runInChild([&]() -> int {
            LogCapture log;
            if (operation == QLatin1String("probe"))
                return !Pictavo::canWriteExif(image)
                               && anyStartsWith(log.criticals(), QStringLiteral("Cannot check Exif access mode"))
                           ? 0
                           : 1;
            if (operation == QLatin1String("previews"))
            {
                PictavoPreviews previews(image);
                return previews.isEmpty() && previews.originalMimeType().isNull()
                               && anyStartsWith(log.criticals(), QStringLiteral("Cannot load metadata"))
                           ? 0
                           : 2;
            }
            Pictavo container;
            container.setUseXMPSidecar4Reading(true);
            // A refused part is reported; the other part is still read.
            const bool loaded = container.load(image);
            if (asSidecar)
                return loaded && container.getMimeType() == QLatin1String("image/jpeg")
                               && anyStartsWith(log.criticals(), QStringLiteral("Cannot load XMP sidecar"))
                           ? 0
                           : 3;
            return container.getXmpTagString("Xmp.xmp.Label") == QLatin1String("from sidecar")
                           && anyStartsWith(log.criticals(), QStringLiteral("Cannot load metadata from file"))
                       ? 0
                       : 4;
        });
        QVERIFY2(result.finished, "hung or crashed");
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.peakKiB < 512 * 1024, qPrintable(QString::number(result.peakKiB)));
    }

    void openedFileIsTheOneRead()
    {
        // The previews object keeps the file open and reads preview bytes
        // on demand. A FIFO renamed into the file's place meanwhile is not
        // what it reads: the engine reads the very file that was opened and
        // checked, never the name again.
        QTemporaryDir here;
        QVERIFY(here.isValid());
        const QString path = here.filePath(QStringLiteral("swapped.tif"));
        const QString fifo = here.filePath(QStringLiteral("fifo"));
        const QByteArray thumbnail = encodeImage(makeImage(40, 30), "JPEG");
        QVERIFY(writeImageFile(path, "TIFF", 320, 240));
        // A sub-image thumbnail: its bytes are read from the file itself.
        QVERIFY(editWithEngine(path, [&](Exiv2::Image& image) {
            Exiv2::ExifData& exif = image.exifData();
            exif["Exif.Image.NewSubfileType"] = uint32_t(0);
            Exiv2::ULongValue offset;
            offset.read("0");
            offset.setDataArea(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()), thumbnail.size());
            exif["Exif.SubImage1.JPEGInterchangeFormat"] = offset;
            exif["Exif.SubImage1.JPEGInterchangeFormatLength"] = uint32_t(thumbnail.size());
            exif["Exif.SubImage1.Compression"] = uint16_t(6);
            exif["Exif.SubImage1.NewSubfileType"] = uint32_t(1);
        }));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        const ChildResult result = runInChild([&]() -> int {
            PictavoPreviews previews(path);
            if (previews.count() != 1)
                return 1;
            if (::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(path).constData()) != 0)
                return 2;
            return previews.data(0) == thumbnail && previews.image(0).size() == QSize(40, 30) ? 0 : 3;
        });
        QVERIFY2(result.finished, "hung or crashed");
        QCOMPARE(result.exitCode, 0);
    }
};

PICTAVO_TEST_MAIN(UntrustedTest)
#include "tst_untrusted.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport.h"

#include <pictavo/pictavopreviews.h>

#include <QTemporaryDir>

#include <memory>
#include <type_traits>
#include <vector>

using namespace PictavoIface;
using namespace TestSupport;

// The object owns an open engine image: a copy would free it twice.
static_assert(!std::is_copy_constructible<PictavoPreviews>::value, "not copyable");
// Checked separately from copying, because a class can forbid one and still allow the other.
// Either assertion stops the build, so no test has to run to notice.
static_assert(!std::is_copy_assignable<PictavoPreviews>::value, "not assignable");

namespace
{

QByteArray jpegOf(int width, int height)
{
    return encodeImage(makeImage(width, height), "JPEG");
}

// ExifThumb works on the image's own Exif data, so the thumbnail becomes part of the image in
// memory. It reaches the file only when the image's metadata is written.
void setExifThumbnail(Exiv2::Image& image, const QByteArray& jpeg)
{
    Exiv2::ExifThumb thumb(image.exifData());
    thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), jpeg.size());
}

// A JPEG thumbnail in the first TIFF sub-image directory, as the engine stores
// it: the offset value carries the bytes as its data area.
void setSubImageThumbnail(Exiv2::Image& image, const QByteArray& jpeg)
{
    Exiv2::ExifData& exif = image.exifData();
    // In TIFF, 0 marks the full image and 1, set below for the sub-image, a reduced version of it.
    exif["Exif.Image.NewSubfileType"] = uint32_t(0);
    // The value is built by hand because the data area has to be attached to it before it is
    // assigned to the tag. The 0 only holds the place of an offset that isn't known until the file
    // is laid out.
    Exiv2::ULongValue offset;
    offset.read("0");
    offset.setDataArea(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), jpeg.size());
    exif["Exif.SubImage1.JPEGInterchangeFormat"] = offset;
    // The casts matter here and below: the C++ type assigned decides the TIFF type of the tag,
    // long for uint32_t and short for uint16_t.
    exif["Exif.SubImage1.JPEGInterchangeFormatLength"] = uint32_t(jpeg.size());
    exif["Exif.SubImage1.Compression"] = uint16_t(6);
    exif["Exif.SubImage1.NewSubfileType"] = uint32_t(1);
}

} // namespace

// Each case generates its own file with known thumbnails, opens it through a path, a byte array or
// a loaded container, and compares what the object lists with the sizes put in or with the
// engine's own list. The rest covers sources that can't be read, indexes out of range, and whether
// the object still works once its source has gone.
class PreviewsTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all cases and removed with the test object. Files stay until then, so cases that
    // use different names don't overwrite each other's files.
    QTemporaryDir dir;

    // A generated image file with the given embedded thumbnails (0 x 0: none).
    QString fixture(const QString& name, const char* format, QSize exifThumb, QSize subImageThumb)
    {
        const QString path = dir.filePath(name);
        // 320 x 240 is larger than every thumbnail used, so the size of the original can't be
        // mistaken for that of a preview.
        if (!writeImageFile(path, format, 320, 240))
            return QString();
        // A default QSize is -1 x -1, which counts as empty just as 0 x 0 does. Without thumbnails
        // the file is left as it was first written.
        if (exifThumb.isEmpty() && subImageThumb.isEmpty())
            return path;
        const bool edited = editWithEngine(path, [&](Exiv2::Image& image) {
            if (!exifThumb.isEmpty())
                setExifThumbnail(image, jpegOf(exifThumb.width(), exifThumb.height()));
            if (!subImageThumb.isEmpty())
                setSubImageThumbnail(image, jpegOf(subImageThumb.width(), subImageThumb.height()));
        });
        // An empty string reports failure, here and above, so callers have to check the path
        // before they use it.
        return edited ? path : QString();
    }

private Q_SLOTS:
    // If this fails, no case is run, so the cases can use the directory without checking it again.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // One row for each place a thumbnail is put: the Exif thumbnail of a JPEG and the first
    // sub-image directory of a TIFF.
    void listsTheEmbeddedPreview_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("exifThumb");
        QTest::addColumn<QSize>("subImageThumb");
        QTest::addColumn<QString>("fileMimeType");
        QTest::addColumn<QSize>("previewSize");

        QTest::newRow("JPEG, Exif thumbnail") << "JPEG" << QSize(80, 60) << QSize() << "image/jpeg" << QSize(80, 60);
        QTest::newRow("TIFF, sub-image thumbnail")
            << "TIFF" << QSize() << QSize(96, 72) << "image/tiff" << QSize(96, 72);
    }

    void listsTheEmbeddedPreview()
    {
        QFETCH(QString, format);
        QFETCH(QSize, exifThumb);
        QFETCH(QSize, subImageThumb);
        QFETCH(QString, fileMimeType);
        QFETCH(QSize, previewSize);

        // The row's name serves as the file name and has no extension, so the type can't be told
        // from the name.
        const QString path = fixture(QTest::currentDataTag(), format.toLatin1().constData(), exifThumb, subImageThumb);
        QVERIFY(!path.isEmpty());

        // Has to exist before the object, since loading, and with it any error message, happens in
        // the constructor.
        LogCapture log;
        PictavoPreviews previews(path);
        QVERIFY(log.criticals().isEmpty());
        QCOMPARE(previews.isEmpty(), false);
        QCOMPARE(previews.count(), 1);
        QCOMPARE(previews.originalSize(), QSize(320, 240));
        QCOMPARE(previews.originalMimeType(), fileMimeType);
        QCOMPARE(previews.mimeType(0), QStringLiteral("image/jpeg"));
        QCOMPARE(previews.fileExtension(0), QStringLiteral(".jpg"));
        QCOMPARE(QSize(previews.width(0), previews.height(0)), previewSize);

        const QByteArray bytes = previews.data(0);
        QCOMPARE(bytes.size(), previews.dataSize(0));
        // FF D8 starts every JPEG, so the data begins with the picture itself and not with bytes
        // of the file around it.
        QVERIFY(bytes.startsWith("\xFF\xD8"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(bytes, "JPEG"));
        QCOMPARE(decoded.size(), previewSize);
        QCOMPARE(previews.image(0).size(), previewSize);
    }

    void largestPreviewComesFirst()
    {
        // Two previews of different sizes: the engine lists the smaller first.
        const QString path = fixture(QStringLiteral("two.tif"), "TIFF", QSize(32, 24), QSize(160, 120));
        QVERIFY(!path.isEmpty());

        // The engine is asked directly, so the next lines confirm that the file really holds two
        // previews before the order is judged.
        Engine::ImagePtr image = readWithEngine(path);
        QVERIFY(image);
        Exiv2::PreviewManager manager(*image);
        const Exiv2::PreviewPropertiesList engineList = manager.getPreviewProperties();
        QCOMPARE(int(engineList.size()), 2);

        PictavoPreviews previews(path);
        QCOMPARE(previews.count(), 2);
        for (int i = 0; i < 2; ++i)
        {
            // The engine's list is read from its end: for i = 0 the index is 2 - 1 - 0 = 1, the
            // larger preview, and for i = 1 it is 0.
            const Exiv2::PreviewProperties& expected = engineList.at(engineList.size() - 1 - i);
            QCOMPARE(previews.width(i), int(expected.width_));
            QCOMPARE(previews.dataSize(i), int(expected.size_));
            QCOMPARE(previews.mimeType(i), QString::fromStdString(expected.mimeType_));
        }
        // Fixed sizes are checked as well, so the test doesn't depend only on the order in which
        // the engine lists them.
        QCOMPARE(QSize(previews.width(0), previews.height(0)), QSize(160, 120));
        QCOMPARE(previews.image(1).size(), QSize(32, 24));
    }

    // Having no previews is not an error: nothing critical is logged, and the size and type of the
    // original are still known.
    void fileWithoutPreviews()
    {
        const QString path = fixture(QStringLiteral("plain.jpg"), "JPEG", QSize(), QSize());
        QVERIFY(!path.isEmpty());

        LogCapture log;
        PictavoPreviews previews(path);
        QVERIFY(log.criticals().isEmpty());
        QVERIFY(previews.isEmpty());
        QCOMPARE(previews.count(), 0);
        QCOMPARE(previews.originalSize(), QSize(320, 240));
        QCOMPARE(previews.originalMimeType(), QStringLiteral("image/jpeg"));
    }

    // Covers both constructors; fromBytes picks the one to call, and the column for the other
    // stays empty.
    void unreadableSource_data()
    {
        QTest::addColumn<bool>("fromBytes");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("missing file") << false << dir.filePath(QStringLiteral("missing.jpg")) << QByteArray();
        // Opened as a local file name: no connection is tried, nothing hangs.
        QTest::newRow("remote URL") << false << QStringLiteral("http://127.0.0.1:9/photo.jpg") << QByteArray();
        QTest::newRow("empty bytes") << true << QString() << QByteArray();
        // The length 19 covers the text without its closing zero byte.
        QTest::newRow("garbage bytes") << true << QString() << QByteArray("not an image at all", 19);
    }

    void unreadableSource()
    {
        QFETCH(bool, fromBytes);
        QFETCH(QString, path);
        QFETCH(QByteArray, bytes);

        LogCapture log;
        // The constructor is chosen at run time and the object can't be copied, so it is held by
        // pointer.
        std::unique_ptr<PictavoPreviews> previews(fromBytes ? new PictavoPreviews(bytes) : new PictavoPreviews(path));
        QVERIFY(previews->isEmpty());
        QCOMPARE(previews->count(), 0);
        // -1 x -1 is the size of a default QSize and means unknown, which is not the same as an
        // empty 0 x 0 picture.
        QCOMPARE(previews->originalSize(), QSize(-1, -1));
        QVERIFY(previews->originalMimeType().isNull());
        QVERIFY(previews->data(0).isNull());

        const QStringList criticals = log.criticals();
        // Exactly one message for a failed load. The count is checked first because first() must
        // not be called on an empty list, and a failed QCOMPARE leaves the function.
        QCOMPARE(criticals.size(), 1);
        QVERIFY2(criticals.first().startsWith(QLatin1String("Cannot load metadata using Exiv2 ")),
                 qPrintable(criticals.first()));
    }

    void failureAfterOpeningKeepsTheImage()
    {
        // A JPEG start marker opens as a JPEG; the cut-off segment after it
        // fails the metadata read. The opened image still answers.
        LogCapture log;
        // The segment announces 7F FF, or 32767 bytes, but only the four letters follow, which
        // makes 10 bytes in all. The literal is split because the E would otherwise be read as
        // another hex digit of the escape before it.
        PictavoPreviews previews(QByteArray("\xFF\xD8\xFF\xE1\x7F\xFF"
                                            "Exif",
                                            10));
        QCOMPARE(log.criticals().size(), 1);
        QVERIFY2(log.criticals().at(0).startsWith(QLatin1String("Cannot load metadata using Exiv2 ")),
                 qPrintable(log.criticals().at(0)));
        QCOMPARE(previews.count(), 0);
        QCOMPARE(previews.originalMimeType(), QStringLiteral("image/jpeg"));
        // Only "not unknown" is asked for, because the data ends before any picture size is given.
        // This is the difference from a source that couldn't be opened at all.
        QVERIFY(previews.originalSize() != QSize(-1, -1));
    }

    void containerPreviewsMatchTheFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("exifThumb");
        QTest::addColumn<QSize>("subImageThumb");

        QTest::newRow("JPEG, Exif thumbnail") << "JPEG" << QSize(80, 60) << QSize();
        QTest::newRow("TIFF, two previews") << "TIFF" << QSize(32, 24) << QSize(160, 120);
        // A file without previews has to agree as well; the loop over the previews then runs zero
        // times and the other comparisons remain.
        QTest::newRow("PNG, none") << "PNG" << QSize() << QSize();
    }

    // From a loaded container the object lists what the path constructor
    // lists, and keeps working after the container has gone.
    void containerPreviewsMatchTheFile()
    {
        QFETCH(QString, format);
        QFETCH(QSize, exifThumb);
        QFETCH(QSize, subImageThumb);
        // The prefix keeps these files apart from those of listsTheEmbeddedPreview, which has a
        // row of the same name.
        const QString path = fixture(QStringLiteral("container-%1").arg(QTest::currentDataTag()),
                                     format.toLatin1().constData(), exifThumb, subImageThumb);
        QVERIFY(!path.isEmpty());

        PictavoPreviews expected(path);
        LogCapture log;
        std::unique_ptr<PictavoPreviews> fromContainer;
        {
            // The inner block destroys the container before anything is asked of the object built
            // from it.
            Pictavo container;
            QVERIFY(container.load(path));
            fromContainer.reset(new PictavoPreviews(container));
        }
        QVERIFY(log.criticals().isEmpty());
        // Comparing the counts first makes the indexes in the loop valid for both objects.
        QCOMPARE(fromContainer->count(), expected.count());
        QCOMPARE(fromContainer->originalSize(), QSize(320, 240));
        QCOMPARE(fromContainer->originalMimeType(), expected.originalMimeType());
        for (int i = 0; i < expected.count(); ++i)
        {
            QCOMPARE(QSize(fromContainer->width(i), fromContainer->height(i)),
                     QSize(expected.width(i), expected.height(i)));
            QCOMPARE(fromContainer->mimeType(i), expected.mimeType(i));
            QCOMPARE(fromContainer->dataSize(i), expected.dataSize(i));
            QCOMPARE(fromContainer->data(i), expected.data(i));
        }
    }

    // The container's metadata, as it is now, tells where the previews are;
    // a container without a file gives an empty object, silently.
    void containerMetadataIsUsed()
    {
        const QString path = fixture(QStringLiteral("container-edited.jpg"), "JPEG", QSize(80, 60), QSize());
        QVERIFY(!path.isEmpty());
        Pictavo container;
        QVERIFY(container.load(path));
        QCOMPARE(PictavoPreviews(container).count(), 1);
        // The thumbnail is removed in memory only, as the changes are not applied to the file. The
        // container therefore gives 0 previews while the path still gives 1.
        QVERIFY(container.removeExifThumbnail());
        QCOMPARE(PictavoPreviews(container).count(), 0);
        QCOMPARE(PictavoPreviews(path).count(), 1);

        LogCapture log;
        Pictavo fromMemory;
        // These are the bytes of a file that does have a preview, so the empty result comes from
        // the container having no file behind it, not from the picture.
        QVERIFY(fromMemory.loadFromData(TestSupport::fileBytes(path)));
        PictavoPreviews none(fromMemory);
        QVERIFY(none.isEmpty());
        QCOMPARE(none.originalSize(), QSize(-1, -1));
        QVERIFY(none.originalMimeType().isNull());
        QVERIFY(log.criticals().isEmpty());
    }

    void outOfRangeIndexesAreNeutral()
    {
        const QString path = fixture(QStringLiteral("range.jpg"), "JPEG", QSize(40, 30), QSize());
        QVERIFY(!path.isEmpty());

        LogCapture log;
        PictavoPreviews previews(path);
        QCOMPARE(previews.count(), 1);
        // One below the range, the first index past its end (1 here, with a single preview) and
        // one far beyond. Each has to give 0 or a null value and no critical message.
        for (int index : {-1, previews.count(), 1000})
        {
            QCOMPARE(previews.width(index), 0);
            QCOMPARE(previews.height(index), 0);
            QCOMPARE(previews.dataSize(index), 0);
            QVERIFY(previews.mimeType(index).isNull());
            QVERIFY(previews.fileExtension(index).isNull());
            QVERIFY(previews.data(index).isNull());
            QVERIFY(previews.image(index).isNull());
        }
        QVERIFY(log.criticals().isEmpty());
    }

    // The engine reads previews from the memory it was opened on long after
    // construction; the caller's array must not have to outlive the object.
    void bytesOutliveTheCallersArray()
    {
        const QString path = fixture(QStringLiteral("memory.tif"), "TIFF", QSize(), QSize(64, 48));
        QVERIFY(!path.isEmpty());

        std::unique_ptr<PictavoPreviews> previews;
        {
            // The array goes out of scope at the end of the block, before the preview is read. Qt
            // shares byte arrays by reference count, so keeping a QByteArray copy would be enough
            // here; the next case asks for more.
            const QByteArray fileBytes = TestSupport::fileBytes(path);
            QVERIFY(!fileBytes.isEmpty());
            previews.reset(new PictavoPreviews(fileBytes));
        }
        QCOMPARE(previews->count(), 1);
        QCOMPARE(previews->originalMimeType(), QStringLiteral("image/tiff"));
        QCOMPARE(previews->image(0).size(), QSize(64, 48));
    }

    void rawDataArrayMayBeFreed()
    {
        const QString path = fixture(QStringLiteral("raw.tif"), "TIFF", QSize(), QSize(48, 36));
        QVERIFY(!path.isEmpty());
        const QByteArray fileBytes = TestSupport::fileBytes(path);

        std::unique_ptr<PictavoPreviews> previews;
        {
            std::vector<char> memory(fileBytes.begin(), fileBytes.end());
            // fromRawData doesn't copy, and ordinary copies of such an array still point into the
            // vector. The object therefore needs bytes of its own for this to work.
            previews.reset(new PictavoPreviews(QByteArray::fromRawData(memory.data(), int(memory.size()))));
            // Freed memory often keeps its old content, which could hide a pointer left behind.
            // Overwriting it with zeros first makes a late read from the vector fail visibly.
            std::fill(memory.begin(), memory.end(), '\0');
        }
        QCOMPARE(previews->count(), 1);
        // Decoding needs the picture's bytes, not just the list made on construction, so this is
        // the step that would show they had been lost.
        QCOMPARE(previews->image(0).size(), QSize(48, 36));
    }
};

PICTAVO_TEST_MAIN(PreviewsTest)
#include "tst_previews.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Images that are not plain files: loading from a device (random access and
// sequential), saving into image bytes and into a device, read back by the
// outside readers; the refusals and failures with their errorString().

#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;

namespace
{

// Engine 0.28 reads back no IPTC from a PNG holding the UTF-8 marker and the
// caption "Crème brûlée" alone (ExifTool reads it); with this caption it does.
const QString caption = QString::fromUtf8("Crème brûlée, ÿ");
// Not plain ASCII, so a wrong encoding on the way through XMP would show.
const QString city = QString::fromUtf8("Zürich");

/// A sequential device that hands out @p bytes a few at a time and then
/// reports its end as a closed stream does (read gives -1), or fails after
/// @p failAfter bytes.
class Stream : public QIODevice
{
public:
    // A negative failAfter means that the stream never fails; 0 makes the very first read fail.
    explicit Stream(const QByteArray& bytes, qint64 failAfter = -1) : m_bytes(bytes), m_failAfter(failAfter) {}
    // A sequential device can't seek and doesn't know its full size, so a loader has to read on
    // until the end is reported.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        // The failure is tested before the end of the data, so a stream without bytes and with
        // failAfter 0 reports an error and not a plain end.
        if (m_failAfter >= 0 && m_position >= m_failAfter)
        {
            // loadFromDevice() is expected to pass this text on in its errorString().
            setErrorString(QStringLiteral("connection reset"));
            return -1;
        }
        // The end gives -1 just as a failure does, but sets no error text.
        if (m_position >= m_bytes.size())
            return -1;
        // At most 1000 bytes are handed out per call, so a reader has to put the image together
        // from pieces. With 2500 bytes the calls give 1000, 1000 and 500, and the next one gives
        // -1.
        const qint64 n = qMin<qint64>(qMin<qint64>(size, 1000), m_bytes.size() - m_position);
        memcpy(data, m_bytes.constData() + m_position, static_cast<size_t>(n));
        m_position += n;
        return n;
    }
    // QIODevice demands this method; the stream takes no data.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    // Negative for no failure, else the position from which reads fail.
    qint64 m_failAfter;
    qint64 m_position = 0;
};

/// A write-only device that takes @p room bytes, then refuses.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room) : m_room(room) {}
    bool isSequential() const override { return true; }
    // Holds what has been accepted so far; its size also tells how much room is left.
    QByteArray taken;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A write larger than the room is accepted in part. With room for 100 bytes, a first write
        // of 500 takes 100 and returns 100; the next finds no room and fails. The writer therefore
        // has to look at the returned count, not just for -1.
        const qint64 n = qMin(size, m_room - taken.size());
        if (n <= 0)
        {
            // saveToDeviceRefusals() looks for this text at the end of the message.
            setErrorString(QStringLiteral("no space left"));
            return -1;
        }
        taken.append(data, static_cast<int>(n));
        return n;
    }

private:
    qint64 m_room;
};

// ExifTool prints a JSON array with one object per file, and -G1 puts the group before each name,
// as in "IFD0:Artist". If the output can't be parsed, the result is an empty object, whose lookups
// give empty strings and so fail the comparisons.
QJsonObject exifTool(const QString& path)
{
    const QByteArray out = runProgram(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-G1"), path});
    return QJsonDocument::fromJson(out).array().at(0).toObject();
}

} // namespace

// The tests share a temporary directory and a counter for file names; containers and devices are
// their own. Images come from imageWithMetadata() or are made on the spot, go through a load or
// save in memory, and are read back by the container or by ExifTool.
class DevicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void loadFromDevice_data();
    void loadFromDevice();
    void loadFromDeviceRefusals_data();
    void loadFromDeviceRefusals();

    void savedImageReadsBack_data();
    void savedImageReadsBack();
    void givenBytesStayAsTheyWere();
    void saveFailures_data();
    void saveFailures();
    void familyTheFormatCannotHold();
    void rawImagesInMemory();
    void saveToDeviceRefusals_data();
    void saveToDeviceRefusals();

private:
    /// A @p format image ("JPEG", "PNG", "TIFF") with Exif, IPTC and XMP set
    /// by the raw engine.
    QByteArray imageWithMetadata(const char* format);

    // Removed with its files when the test object is destroyed.
    QTemporaryDir m_dir;
    // Counts up through the whole run, so that numbered files don't overwrite one another.
    int m_files = 0;
};

void DevicesTest::initTestCase()
{
    // Without the directory no fixture can be written. A failure here makes Qt Test skip the test
    // functions.
    QVERIFY(m_dir.isValid());
}

// Writes a bare image, adds the metadata through Exiv2 itself and returns the bytes of the file.
// An empty array means that one of the steps failed, so callers check for that before they go on.
QByteArray DevicesTest::imageWithMetadata(const char* format)
{
    const QString path = m_dir.filePath(QStringLiteral("fixture%1.%2").arg(++m_files).arg(QLatin1String(format)));
    if (!writeImageFile(path, format))
        return QByteArray();
    const bool edited = editWithEngine(path, [](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Artist"] = std::string("Ansel Adams");
        // Marks the IPTC text as UTF-8, which the caption on the next line is written in.
        image.iptcData()["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
        image.iptcData()["Iptc.Application2.Caption"] = caption.toUtf8().toStdString();
        image.xmpData()["Xmp.photoshop.City"] = city.toUtf8().toStdString();
    });
    return edited ? fileBytes(path) : QByteArray();
}

void DevicesTest::loadFromDevice_data()
{
    // The format is a byte array because the image helpers take it as a plain C string.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("device");

    // The plain strings given for the device become QStrings in Qt Test, which matches the type of
    // their column.
    for (const char* format : {"JPEG", "PNG", "TIFF"})
    {
        QTest::newRow(QByteArray(format).append(", buffer").constData()) << QByteArray(format) << "buffer";
        QTest::newRow(QByteArray(format).append(", sequential").constData()) << QByteArray(format) << "sequential";
    }
    QTest::newRow("JPEG, buffer past a header") << QByteArray("JPEG") << "offset";
    QTest::newRow("JPEG, file") << QByteArray("JPEG") << "file";
}

void DevicesTest::loadFromDevice()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, device);

    const QByteArray image = imageWithMetadata(format.constData());
    QVERIFY(!image.isEmpty());
    // Reading begins at the device's position: a header before the image
    // stays unread.
    const QByteArray header("HEADER");
    // Buffer, stream and file are all prepared, but one of them is opened and used; the row
    // decides which.
    QBuffer buffer;
    buffer.setData(device == QLatin1String("offset") ? header + image : image);
    Stream stream(image);
    const QString path = m_dir.filePath(QStringLiteral("device.") + QString::fromLatin1(format));
    QVERIFY(writeBytes(path, image));
    QFile file(path);
    // The casts give the branches a common type, as pointers to three different classes can't be
    // mixed in a conditional expression.
    QIODevice* source = device == QLatin1String("sequential") ? static_cast<QIODevice*>(&stream)
                        : device == QLatin1String("file")     ? static_cast<QIODevice*>(&file)
                                                              : static_cast<QIODevice*>(&buffer);
    QVERIFY(source->open(QIODevice::ReadOnly));
    // The position can be set only once the buffer is open. It ends up at 6, the first byte of the
    // image after "HEADER".
    if (device == QLatin1String("offset"))
        QVERIFY(buffer.seek(header.size()));

    Pictavo meta;
    // An old path is set on purpose: a container that never had one could not show that loading
    // clears it.
    meta.setFilePath(QStringLiteral("/photos/old.jpg"));
    QVERIFY2(meta.loadFromDevice(source), qPrintable(meta.errorString()));
    QVERIFY(meta.errorString().isEmpty());
    // One tag from each family shows that Exif, IPTC and XMP were all read, the last two with
    // their accents intact.
    QCOMPARE(meta.getExifTagString("Exif.Image.Artist"), QStringLiteral("Ansel Adams"));
    QCOMPARE(meta.getIptcTagString("Iptc.Application2.Caption"), caption);
    QCOMPARE(meta.getXmpTagString("Xmp.photoshop.City"), city);
    QCOMPARE(meta.getPixelSize(), QSize(64, 48));
    // Bytes from a device belong to no file: applyChanges() has nowhere to write.
    QVERIFY(meta.getFilePath().isNull());
    // The device still belongs to the caller, so loading must not close it.
    QVERIFY(source->isOpen());
}

void DevicesTest::loadFromDeviceRefusals_data()
{
    // The reason is the beginning of the expected message. For the row that is no image, the
    // engine's own words follow and are left open.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("reason");

    QTest::newRow("null") << "null"
                          << "Cannot load: no device was given";
    QTest::newRow("not open") << "closed"
                              << "Cannot load: the device is not open for reading";
    QTest::newRow("write-only") << "write-only"
                                << "Cannot load: the device is not open for reading";
    QTest::newRow("empty") << "empty"
                           << "Cannot load: the device gave no image data";
    QTest::newRow("stream fails") << "failing"
                                  << "Cannot load: reading the device failed: connection reset";
    QTest::newRow("not an image") << "garbage"
                                  << "Cannot load metadata using Exiv2: ";
}

void DevicesTest::loadFromDeviceRefusals()
{
    QFETCH(QString, device);
    QFETCH(QString, reason);

    // One buffer serves several rows: closed, write-only, empty and garbage. Its content has to be
    // set before it is opened, since QBuffer ignores setData() while open.
    QBuffer buffer;
    if (device == QLatin1String("garbage"))
        buffer.setData(QByteArray(200, 'x'));
    if (device != QLatin1String("closed"))
        QVERIFY(buffer.open(device == QLatin1String("write-only") ? QIODevice::WriteOnly : QIODevice::ReadOnly));
    // Fails at the first read, before a single byte is given.
    Stream failing(QByteArray(), 0);
    QVERIFY(failing.open(QIODevice::ReadOnly));
    QIODevice* source = device == QLatin1String("null")      ? nullptr
                        : device == QLatin1String("failing") ? static_cast<QIODevice*>(&failing)
                                                             : static_cast<QIODevice*>(&buffer);

    Pictavo meta;
    // Something to lose: the value must still be there after the failed load, whatever the reason
    // of the failure.
    QVERIFY(meta.setXmpTagString("Xmp.photoshop.City", city));
    LogCapture log;
    QVERIFY(!meta.loadFromDevice(source));
    QVERIFY2(meta.errorString().startsWith(reason), qPrintable(meta.errorString()));
    // Only the engine's failure is reported; a refusal changes nothing.
    QCOMPARE(log.criticals().size(), device == QLatin1String("garbage") ? 1 : 0);
    // This holds for the garbage row too, where the data was read and the engine then rejected it.
    QCOMPARE(meta.getXmpTagString("Xmp.photoshop.City"), city);
}

void DevicesTest::savedImageReadsBack_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("device");

    // Both ways of saving run through the same checks, so they have to give equally good images.
    for (const char* format : {"JPEG", "PNG", "TIFF"})
    {
        QTest::newRow(QByteArray(format).append(", bytes").constData()) << QByteArray(format) << false;
        QTest::newRow(QByteArray(format).append(", device").constData()) << QByteArray(format) << true;
    }
}

void DevicesTest::savedImageReadsBack()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, device);

    const QByteArray image = imageWithMetadata(format.constData());
    QVERIFY(!image.isEmpty());
    // Built from pointer and size, this is a real copy. A plain assignment would share its data
    // with the image, and a write into those bytes would change both and go unnoticed.
    const QByteArray before(image.constData(), image.size());
    Pictavo meta;
    QVERIFY(meta.loadFromData(image));
    // The caption from the fixture isn't touched by the edits below, so it also shows that saving
    // keeps what was not changed.
    const QString keyword = QString::fromUtf8("Øresund");
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("Imogen Cunningham")));
    QVERIFY(meta.setIptcKeywords({}, {keyword}));
    QVERIFY(meta.setXmpTagString("Xmp.xmp.Rating", QStringLiteral("4")));
    // Replaces the city of the fixture, while the rating above is new.
    QVERIFY(meta.setXmpTagString("Xmp.photoshop.City", QStringLiteral("Bern")));
    // An Exif directory that the write creates gets its required tags.
    QVERIFY(meta.setExifTagString("Exif.GPSInfo.GPSLatitudeRef", QStringLiteral("N")));

    QByteArray written;
    if (device)
    {
        // A sequential source makes the save collect the image in pieces, without seeking or
        // asking for a size.
        Stream source(image);
        QBuffer target;
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(target.open(QIODevice::WriteOnly));
        QVERIFY2(meta.saveToDevice(&source, &target), qPrintable(meta.errorString()));
        written = target.data();
    }
    else
    {
        // The container doesn't write over the image it was loaded from by itself; the caller
        // hands in the bytes to build on and gets new ones back.
        written = meta.saveToData(image);
    }
    QVERIFY2(!written.isEmpty(), qPrintable(meta.errorString()));
    // Both ways report the same target. The casts let QCOMPARE print the flags as numbers.
    QCOMPARE(int(meta.savedTargets()), int(Pictavo::SavedToImage));
    // The result is a new array; the bytes that were handed in must not change.
    QCOMPARE(image, before);

    const QString path = m_dir.filePath(QStringLiteral("written%1.%2").arg(++m_files).arg(QString::fromLatin1(format)));
    QVERIFY(writeBytes(path, written));
    const QJsonObject tags = exifTool(path);
    QCOMPARE(tags.value(QStringLiteral("IFD0:Artist")).toString(), QStringLiteral("Imogen Cunningham"));
    QCOMPARE(tags.value(QStringLiteral("IPTC:Keywords")).toString(), keyword);
    QCOMPARE(tags.value(QStringLiteral("IPTC:Caption-Abstract")).toString(), caption);
    // ExifTool gives the rating as a JSON number, for which toString() alone would return an empty
    // string. Going through QVariant turns it into "4".
    QCOMPARE(tags.value(QStringLiteral("XMP-xmp:Rating")).toVariant().toString(), QStringLiteral("4"));
    QCOMPARE(tags.value(QStringLiteral("XMP-photoshop:City")).toString(), QStringLiteral("Bern"));
    // The test set the latitude reference and no version, so this tag can come only from the save.
    QCOMPARE(tags.value(QStringLiteral("GPS:GPSVersionID")).toString(), QStringLiteral("2.3.0.0"));
    // The pixels are the image's own.
    QCOMPARE(QImage::fromData(written).convertToFormat(QImage::Format_RGB32),
             QImage::fromData(image).convertToFormat(QImage::Format_RGB32));
    // The container is not changed by a save.
    QCOMPARE(meta.getExifTagString("Exif.Image.Artist"), QStringLiteral("Imogen Cunningham"));
}

void DevicesTest::givenBytesStayAsTheyWere()
{
    // A value of the same size is written into a TIFF in place: the engine
    // must not do so in the caller's bytes, which other arrays may share.
    const QString path = m_dir.filePath(QStringLiteral("inplace.tif"));
    // A TIFF is needed here, with "abcd" as the old value: "wxyz" has the same length, so it fits
    // exactly into the old place.
    QVERIFY(writeImageFile(path, "TIFF"));
    QVERIFY(
        editWithEngine(path, [](Exiv2::Image& image) { image.exifData()["Exif.Image.Artist"] = std::string("abcd"); }));
    const QByteArray image = fileBytes(path);
    // A real copy again, so that a write into the caller's bytes can't change the reference as
    // well.
    const QByteArray copy(image.constData(), image.size());
    Pictavo meta;
    QVERIFY(meta.loadFromData(image));
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("wxyz")));
    const QByteArray written = meta.saveToData(image);
    QVERIFY2(!written.isEmpty(), qPrintable(meta.errorString()));
    QCOMPARE(image, copy);
    // The fixture is already in memory, so its file can be reused for the result.
    QVERIFY(writeBytes(path, written));
    QCOMPARE(exifTool(path).value(QStringLiteral("IFD0:Artist")).toString(), QStringLiteral("wxyz"));
}

void DevicesTest::saveFailures_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reason");
    // The number of critical log messages. It is 1 where Exiv2 or its XMP toolkit raises the
    // error, and 0 where the save is refused with a message of its own.
    QTest::addColumn<int>("criticals");

    QTest::newRow("no bytes") << "empty"
                              << "the image data: no image data given; nothing was saved" << 0;
    QTest::newRow("not an image") << "garbage"
                                  << "the image data: Cannot save metadata using Exiv2: " << 1;
    QTest::newRow("BMP holds no metadata") << "BMP"
                                           << "the image data: the format (image/x-ms-bmp) cannot hold metadata" << 0;
    // The name belongs to the first item of a list that doesn't exist. Setting the tag succeeds;
    // the toolkit objects when the XMP is encoded for the save.
    QTest::newRow("XMP the toolkit refuses") << "unencodable"
                                             << "XMP Toolkit error 102: Indexing applied to non-array" << 1;
}

void DevicesTest::saveFailures()
{
    QFETCH(QString, input);
    QFETCH(QString, reason);
    QFETCH(int, criticals);

    // Stays empty for the row without bytes.
    QByteArray image;
    if (input == QLatin1String("garbage"))
        image = QByteArray(300, 'x');
    else if (input == QLatin1String("BMP"))
        image = encodeImage(makeImage(), "BMP");
    else if (input == QLatin1String("unencodable"))
        image = imageWithMetadata("JPEG");

    Pictavo meta;
    // Set so that the check below has a path to find if the message named the wrong thing.
    meta.setFilePath(QStringLiteral("/photos/elsewhere.jpg"));
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("Ansel Adams")));
    if (input == QLatin1String("unencodable"))
        QVERIFY(meta.setXmpTagString("Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Name", QStringLiteral("Ann")));
    LogCapture log;
    // A failed save gives a null array, which callers can tell from an image without reading the
    // message.
    QVERIFY(meta.saveToData(image).isNull());
    QVERIFY2(meta.errorString().contains(reason), qPrintable(meta.errorString()));
    // The image is named as what it is, not as the container's path.
    QVERIFY2(!meta.errorString().contains(QLatin1String("/photos")), qPrintable(meta.errorString()));
    QCOMPARE(log.criticals().size(), criticals);
    QCOMPARE(int(meta.savedTargets()), int(Pictavo::SavedNowhere));

    // saveToDevice() fails alike and writes nothing.
    QBuffer source;
    source.setData(image);
    QBuffer target;
    QVERIFY(source.open(QIODevice::ReadOnly));
    QVERIFY(target.open(QIODevice::WriteOnly));
    QVERIFY(!meta.saveToDevice(&source, &target));
    // The wording isn't compared, as it can differ from that of saveToData(): an empty source
    // device has its own message, for one.
    QVERIFY(!meta.errorString().isEmpty());
    QCOMPARE(target.data().size(), 0);
}

void DevicesTest::familyTheFormatCannotHold()
{
    // A TIFF holds no file comment: saved without it, as a file save does.
    const QByteArray image = imageWithMetadata("TIFF");
    Pictavo meta;
    QVERIFY(meta.loadFromData(image));
    // The comment goes into the container without regard to the format; what the format can't hold
    // shows at the save.
    QVERIFY(meta.setComments("A comment"));
    const QByteArray written = meta.saveToData(image);
    QVERIFY(!written.isEmpty());
    // The save succeeds and still sets errorString(). Callers have to tell a failure by the empty
    // result, and a loss by the unsaved families.
    QCOMPARE(int(meta.unsavedFamilies()), int(Pictavo::CommentFamily));
    QCOMPARE(meta.errorString(),
             QStringLiteral("the image data: saved without the file comment: the format cannot hold it"));
    // Saving again from the same bytes gives the same image, so the family left out has no effect
    // on later saves.
    QVERIFY(meta.saveToData(image) == written);
}

void DevicesTest::rawImagesInMemory()
{
    // A TIFF-based RAW image told by its content (an ORF: a TIFF with its
    // own magic), which has no suffix to be refused by.
    QByteArray orf = imageWithMetadata("TIFF");
    // The two bytes changed below are right for a little-endian TIFF alone, so the byte order is
    // checked first. "II*" and a zero byte become "IIRO", the start of an Olympus file.
    QVERIFY(orf.startsWith("II*"));
    orf[2] = 'R';
    orf[3] = 'O';
    Pictavo meta;
    QVERIFY(meta.loadFromData(orf));
    QCOMPARE(meta.getMimeType(), QStringLiteral("image/x-olympus-orf"));
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("Imogen Cunningham")));
    // Writing to RAW images is off by default, and the content is enough to recognise one, even
    // without a file name.
    QVERIFY(meta.saveToData(orf).isNull());
    QVERIFY2(meta.errorString().contains(QLatin1String("writing to TIFF-based RAW images is disabled")),
             qPrintable(meta.errorString()));

    // The setting takes effect at once: the same container saves the same bytes without loading
    // them again.
    meta.setWriteRawFiles(true);
    const QByteArray written = meta.saveToData(orf);
    QVERIFY2(!written.isEmpty(), qPrintable(meta.errorString()));
    // A new container reads the result, so the name comes from the written bytes and not from the
    // edit.
    Pictavo back;
    QVERIFY(back.loadFromData(written));
    QCOMPARE(back.getExifTagString("Exif.Image.Artist"), QStringLiteral("Imogen Cunningham"));
}

void DevicesTest::saveToDeviceRefusals_data()
{
    QTest::addColumn<QString>("fault");
    // The beginning of the message. In the last row it stops before the total size, which depends
    // on the image that was encoded.
    QTest::addColumn<QString>("reason");

    QTest::newRow("no source") << "no source"
                               << "Cannot save: no device was given; nothing was saved";
    QTest::newRow("source not readable") << "source write-only"
                                         << "Cannot save: the device is not open for reading; nothing was saved";
    QTest::newRow("target not writable") << "target read-only"
                                         << "Cannot save: the target device is not open for writing; nothing was saved";
    QTest::newRow("one device") << "same"
                                << "Cannot save: the source and the target are the same device; nothing was saved";
    QTest::newRow("empty source") << "empty"
                                  << "Cannot save: the source device gave no image data; nothing was saved";
    QTest::newRow("target full") << "full"
                                 << "the image data: writing the new image to the device failed after 100 of ";
}

void DevicesTest::saveToDeviceRefusals()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);

    const QByteArray image = imageWithMetadata("JPEG");
    QBuffer source;
    source.setData(fault == QLatin1String("empty") ? QByteArray() : image);
    // The row with one device needs it open both ways. Otherwise a missing open mode would be the
    // fault, not the shared device.
    QVERIFY(source.open(fault == QLatin1String("source write-only") ? QIODevice::WriteOnly
                        : fault == QLatin1String("same")            ? QIODevice::ReadWrite
                                                                    : QIODevice::ReadOnly));
    QBuffer target;
    QVERIFY(target.open(fault == QLatin1String("target read-only") ? QIODevice::ReadOnly : QIODevice::WriteOnly));
    // Room for 100 bytes, fewer than the image needs, so the write starts and then fails midway.
    FullDevice full(100);
    QVERIFY(full.open(QIODevice::WriteOnly));
    // Each row has a single fault; what it doesn't name is set up to work, so the message can't
    // stem from something else.
    QIODevice* from = fault == QLatin1String("no source") ? nullptr : &source;
    QIODevice* to = fault == QLatin1String("same")   ? static_cast<QIODevice*>(&source)
                    : fault == QLatin1String("full") ? static_cast<QIODevice*>(&full)
                                                     : static_cast<QIODevice*>(&target);

    Pictavo meta;
    // An edit is pending, so the refusals can't be explained by there being nothing to save.
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("Imogen Cunningham")));
    QVERIFY(!meta.saveToDevice(from, to));
    QVERIFY2(meta.errorString().startsWith(reason), qPrintable(meta.errorString()));
    QCOMPARE(int(meta.savedTargets()), int(Pictavo::SavedNowhere));
    QCOMPARE(target.data().size(), 0);
    // The message ends with the device's own error text, so a caller learns why the target
    // stopped. Start and end are checked apart because the total size stands between them.
    if (fault == QLatin1String("full"))
        QVERIFY2(meta.errorString().endsWith(QLatin1String("bytes: no space left")), qPrintable(meta.errorString()));
}

// DevicesTest is declared in this source file as well, so its moc output is included below the
// class.
PICTAVO_TEST_MAIN(DevicesTest)
#include "tst_devices.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Filling a container: loading from a file, from memory or from a device, and
// the merge of an XMP sidecar over the image's own metadata. Which sidecar
// belongs to an image is said in core/sidecars.cpp.

#include "core/pictavo_p.h"
#include "core/xmptoolkit_p.h"
#include "properties/datetime_p.h"

#include <QFileInfo>
#include <QIODevice>

namespace PictavoIface
{

namespace
{

// Sidecar merge lists. "Mirror" keys take the sidecar's state exactly (erased
// when the sidecar lacks them); "copy" keys are taken only when present.
const char* const exifMirrorKeys[] = {
    "Exif.Image.ImageDescription",
    "Exif.Photo.UserComment",
    "Exif.Image.Copyright",
    "Exif.Image.Artist",
};
const char* const exifCopyKeys[] = {
    "Exif.Image.DateTime",       "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized",
    "Exif.Image.Orientation",    "Exif.Image.XResolution",      "Exif.Image.YResolution",
    "Exif.Image.ResolutionUnit", "Exif.Image.Software",         "Exif.Photo.RelatedSoundFile",
};
const char* const iptcMirrorKeys[] = {
    "Iptc.Application2.ObjectName",
    "Iptc.Application2.Urgency",
    "Iptc.Application2.Category",
    "Iptc.Application2.SuppCategory",
    "Iptc.Application2.Keywords",
    "Iptc.Application2.SubLocation",
    "Iptc.Application2.SpecialInstructions",
    "Iptc.Application2.Byline",
    "Iptc.Application2.BylineTitle",
    "Iptc.Application2.City",
    "Iptc.Application2.ProvinceState",
    "Iptc.Application2.CountryCode",
    "Iptc.Application2.CountryName",
    "Iptc.Application2.TransmissionReference",
    "Iptc.Application2.Headline",
    "Iptc.Application2.Credit",
    "Iptc.Application2.Source",
    "Iptc.Application2.Copyright",
    "Iptc.Application2.Caption",
    "Iptc.Application2.Writer",
};
const char* const iptcCopyKeys[] = {
    "Iptc.Application2.DateCreated",
    "Iptc.Application2.TimeCreated",
    "Iptc.Application2.DigitizationDate",
    "Iptc.Application2.DigitizationTime",
};

// Only the first datum with a key takes part, on both sides.
template <typename Data, typename Key, size_t N>
void mergeKeys(Data& target, const Data& source, const char* const (&keys)[N], bool mirror)
{
    for (const char* name : keys)
    {
        const Key key(name);
        const auto from = source.findKey(key);
        auto to = target.findKey(key);
        if (from == source.end())
        {
            if (mirror && to != target.end())
                target.erase(to);
        }
        else if (to != target.end())
        {
            *to = *from;
        }
        else
        {
            target.add(*from);
        }
    }
}

} // namespace

QString Pictavo::Private::readDevice(QIODevice* device, QByteArray& bytes)
{
    bytes.clear();
    if (!device)
        return QStringLiteral("no device was given");
    if (!device->isReadable())
        return QStringLiteral("the device is not open for reading");
    char buffer[65536];
    for (;;)
    {
        const qint64 n = device->read(buffer, sizeof buffer);
        if (n > 0)
        {
            // The engine holds an image in memory as a whole: the limit of
            // the files a save reads.
            if (bytes.size() > (1 << 30))
                return QStringLiteral("the device holds more than 1 GiB");
            bytes.append(buffer, static_cast<int>(n));
        }
        else if (n == 0)
        {
            // A file's end; a pipe or a socket may only have nothing yet.
            if (!device->isSequential() || !device->waitForReadyRead(30000))
                return QString();
        }
        else if (device->isSequential() && !bytes.isEmpty())
        {
            // A stream that closed after its data: its end.
            return QString();
        }
        else
        {
            const QString reason = device->errorString();
            return reason.isEmpty() ? QStringLiteral("reading the device failed")
                                    : QStringLiteral("reading the device failed: %1").arg(reason);
        }
    }
}

// Every caller drops the engine image right after, so its families are moved
// into the snapshot rather than copied.
void Pictavo::Private::takeFrom(Exiv2::Image& image)
{
    pixelSize = QSize(static_cast<int>(image.pixelWidth()), static_cast<int>(image.pixelHeight()));
    mimeType = QString::fromLatin1(image.mimeType().c_str());
    const std::string bytes = image.comment();
    // A standalone XMP file: its dates as it states them, not as the engine
    // converted them into this machine's zone.
    restateXmpDatesInExif(image);
    MetadataSnapshot& s = snapshot();
    s.comment = QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    s.exif = std::move(image.exifData());
    s.iptc = std::move(image.iptcData());
    s.xmp = std::move(image.xmpData());
    // The raw packet is kept only when it gave no properties: saving writes
    // a packet the toolkit could not parse back as it was.
    if (!s.xmp.empty())
        s.xmp.setPacket(std::string());
}

bool Pictavo::load(const QString& filePath) const
{
    d->errorString.clear();
    d->loadedSidecar.clear();
    if (filePath.isEmpty())
    {
        d->errorString = QStringLiteral("Cannot load: the file path is empty");
        return false;
    }

    d->filePath = filePath;

    bool result = d->guarded(QStringLiteral("Cannot load metadata from file "), false, [&] {
        Engine::ImagePtr image = Engine::openLocalFile(filePath);
        readImageMetadata(*image);
        d->takeFrom(*image);
        return true;
    });

    if (!d->useXMPSidecar4Reading)
        return result;

    const QFileInfo sidecarInfo = d->sidecarToRead(filePath);
    if (!sidecarInfo.exists() || !sidecarInfo.isReadable())
        return result;

    return d->guarded(QStringLiteral("Cannot load XMP sidecar"), result, [&] {
        Engine::ImagePtr sidecar = Engine::openLocalFile(sidecarInfo.filePath());
        readImageMetadata(*sidecar);
        // The sidecar's dates as it states them (with their offsets), not as
        // the engine converted them into this machine's zone.
        restateXmpDatesInExif(*sidecar);
        MetadataSnapshot& s = d->snapshot();
        s.xmp = sidecar->xmpData();
        if (!s.xmp.empty())
            s.xmp.setPacket(std::string());
        d->loadedSidecar = sidecarInfo.filePath();
        mergeKeys<Exiv2::ExifData, Exiv2::ExifKey>(s.exif, sidecar->exifData(), exifMirrorKeys, true);
        mergeKeys<Exiv2::ExifData, Exiv2::ExifKey>(s.exif, sidecar->exifData(), exifCopyKeys, false);
        mergeExifDateCompanions(s.exif, sidecar->exifData());
        mergeKeys<Exiv2::IptcData, Exiv2::IptcKey>(s.iptc, sidecar->iptcData(), iptcMirrorKeys, true);
        mergeKeys<Exiv2::IptcData, Exiv2::IptcKey>(s.iptc, sidecar->iptcData(), iptcCopyKeys, false);
        return true;
    });
}

bool Pictavo::loadFromData(const QByteArray& imageBytes) const
{
    d->errorString.clear();
    d->loadedSidecar.clear();
    if (imageBytes.isEmpty())
    {
        d->errorString = QStringLiteral("Cannot load: no image data given");
        return false;
    }

    return d->guarded(QStringLiteral("Cannot load metadata using Exiv2 "), false, [&] {
        Engine::ImagePtr image = Engine::openMemory(imageBytes);
        d->filePath = QString();
        readImageMetadata(*image);
        d->takeFrom(*image);
        return true;
    });
}

bool Pictavo::loadFromDevice(QIODevice* device) const
{
    d->errorString.clear();
    d->loadedSidecar.clear();
    QByteArray bytes;
    const QString cause = Private::readDevice(device, bytes);
    if (!cause.isNull() || bytes.isEmpty())
    {
        d->errorString = QStringLiteral("Cannot load: %1")
                             .arg(cause.isNull() ? QStringLiteral("the device gave no image data") : cause);
        return false;
    }
    return loadFromData(bytes);
}

} // namespace PictavoIface

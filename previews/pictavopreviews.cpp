// SPDX-License-Identifier: GPL-2.0-or-later
// The preview images embedded in a file or buffer, through the engine's
// preview manager.

#include <pictavo/pictavopreviews.h>

#include "core/pictavo_p.h"
#include "core/xmptoolkit_p.h"
#include "previews/decode_p.h"

#include <QDebug>

#include <memory>

namespace PictavoIface
{

namespace
{

// Formats whose previews the engine finds through the Exif and XMP data alone
// (and the file's bytes). Others (PSD, EPS, the BMFF family) list previews
// found while their structure is read, so they are read again.
const char* const previewsFromMetadata[] = {
    "image/jpeg",
    "image/tiff",
    "image/png",
    "image/webp",
    "image/x-canon-cr2",
    "image/x-nikon-nef",
    "image/x-sony-arw",
    "image/x-pentax-pef",
    "image/x-samsung-srw",
    "image/x-olympus-orf",
    "image/x-panasonic-rw2",
    "image/x-epson-erf",
    "image/x-kodak-dcr",
};

bool takesPreviewsFromMetadata(const std::string& mimeType)
{
    for (const char* listed : previewsFromMetadata)
        if (mimeType == listed)
            return true;
    return false;
}

} // namespace

class PictavoPreviews::PreviewsRecord
{
public:
    /// Runs the shared part of the path and bytes constructors on an opened image.
    void load(Engine::ImagePtr opened)
    {
        image = std::move(opened);
        readImageMetadata(*image);
        listPreviews();
    }

    /// The container's constructor: its file opened again, but its metadata
    /// taken from the container instead of being read and parsed once more.
    void loadFrom(Pictavo::Private& container)
    {
        const std::string mimeType = container.mimeType.toStdString();
        if (container.filePath.isEmpty() || !takesPreviewsFromMetadata(mimeType))
        {
            if (!container.filePath.isEmpty())
                load(Engine::openLocalFile(container.filePath));
            return;
        }
        image = Engine::openLocalFile(container.filePath);
        image->setExifData(container.exif());
        image->setXmpData(container.xmp());
        // The file at the path must still be the image the container read
        // (asked only now: a TIFF's type follows from its Exif data).
        if (image->mimeType() != mimeType)
        {
            load(Engine::openLocalFile(container.filePath));
            return;
        }
        size = container.pixelSize;
        listPreviews();
    }

    void listPreviews()
    {
        // Reading a preview's own size may parse the preview's metadata.
        const EngineXmpCallLock lock;
        manager.reset(new Exiv2::PreviewManager(*image));
        const Exiv2::PreviewPropertiesList list = manager->getPreviewProperties();
        // The engine lists the smallest first; callers want the largest first.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            properties.append(*it);
    }

    bool isValid(int index) const { return index >= 0 && index < properties.size(); }

    // Declared in the order of their lifetimes: the engine reads the bytes of
    // a memory image for as long as the image lives, and the manager refers
    // to the image, so members are destroyed manager first, bytes last.
    QByteArray bytes;
    Engine::ImagePtr image;
    std::unique_ptr<Exiv2::PreviewManager> manager;
    QList<Exiv2::PreviewProperties> properties;
    /// The main image's size as its container read it; invalid when the
    /// image was read here.
    QSize size{-1, -1};
};

namespace
{

const QString loadContext = QStringLiteral("Cannot load metadata using Exiv2 ");

} // namespace

PictavoPreviews::PictavoPreviews(const QString& filePath) : d(new PreviewsRecord)
{
    guardedStep(loadContext, [&] { d->load(Engine::openLocalFile(filePath)); });
}

PictavoPreviews::PictavoPreviews(const QByteArray& imageBytes) : d(new PreviewsRecord)
{
    // A deep copy, not a shared one: an array made with QByteArray::fromRawData
    // shares the caller's memory, which the caller may free while the engine
    // still reads previews from it.
    d->bytes = QByteArray(imageBytes.constData(), imageBytes.size());
    guardedStep(loadContext, [&] { d->load(Engine::openMemory(d->bytes)); });
}

PictavoPreviews::PictavoPreviews(const Pictavo& container) : d(new PreviewsRecord)
{
    guardedStep(loadContext, [&] { d->loadFrom(*container.d); });
}

PictavoPreviews::~PictavoPreviews()
{
    delete d;
}

bool PictavoPreviews::isEmpty()
{
    return d->properties.isEmpty();
}

int PictavoPreviews::count()
{
    return d->properties.size();
}

QSize PictavoPreviews::originalSize() const
{
    if (!d->image)
        return QSize(-1, -1);
    if (d->size.isValid())
        return d->size;
    return QSize(static_cast<int>(d->image->pixelWidth()), static_cast<int>(d->image->pixelHeight()));
}

QString PictavoPreviews::originalMimeType() const
{
    if (!d->image)
        return QString();
    return QString::fromLatin1(d->image->mimeType().c_str());
}

int PictavoPreviews::dataSize(int index)
{
    return d->isValid(index) ? static_cast<int>(d->properties.at(index).size_) : 0;
}

int PictavoPreviews::width(int index)
{
    return d->isValid(index) ? static_cast<int>(d->properties.at(index).width_) : 0;
}

int PictavoPreviews::height(int index)
{
    return d->isValid(index) ? static_cast<int>(d->properties.at(index).height_) : 0;
}

QString PictavoPreviews::mimeType(int index)
{
    return d->isValid(index) ? QString::fromLatin1(d->properties.at(index).mimeType_.c_str()) : QString();
}

QString PictavoPreviews::fileExtension(int index)
{
    return d->isValid(index) ? QString::fromLatin1(d->properties.at(index).extension_.c_str()) : QString();
}

QByteArray PictavoPreviews::data(int index)
{
    if (!d->isValid(index))
        return QByteArray();

    qCDebug(pictavoLog) << "index: " << index;
    qCDebug(pictavoLog) << "d->properties: " << d->properties.size();

    return guarded(loadContext, QByteArray(), [&] {
        const EngineXmpCallLock lock;
        const Exiv2::PreviewImage preview = d->manager->getPreviewImage(d->properties.at(index));
        return QByteArray(reinterpret_cast<const char*>(preview.pData()), static_cast<int>(preview.size()));
    });
}

QImage PictavoPreviews::image(int index)
{
    return guarded(QStringLiteral("Cannot decode preview image "), QImage(),
                   [&] { return decodeWithinLimit(data(index)); });
}

} // namespace PictavoIface

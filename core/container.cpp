// SPDX-License-Identifier: GPL-2.0-or-later
// The container: construction, copying, the shared snapshot and the settings.

#include "core/pictavo_p.h"

namespace PictavoIface
{

Pictavo::Private::Private() : data(new MetadataSnapshot)
{
    // Installed at every construction, so engine messages reach our category
    // even when the application set a handler of its own in between.
    Exiv2::LogMsg::setHandler(engineLogHandler);
}

void Pictavo::Private::noteFromFile(QtMsgType type) const
{
    if (!filePath.isEmpty())
    {
        if (type == QtDebugMsg)
            qCDebug(pictavoLog) << "From file " << filePath.toLatin1().constData();
        else
            qCCritical(pictavoLog) << "From file " << filePath.toLatin1().constData();
    }
}

void Pictavo::Private::setError(const QString& cause) const
{
    const QString file = errorFile();
    errorString = file.isEmpty() ? cause : file + QLatin1String(": ") + cause;
}

void Pictavo::Private::setCaughtError(const QString& context, QString what) const
{
    const QString prefix = errorFile() + QLatin1String(": ");
    if (!errorFile().isEmpty() && what.startsWith(prefix))
        what.remove(0, prefix.size());
    setError(context.trimmed() + QLatin1String(": ") + what);
}

QString Pictavo::Private::errorFile() const
{
    return fileBeingSaved.isEmpty() ? filePath : fileBeingSaved;
}

// ---- PictavoData ----

PictavoData::PictavoData() = default;
PictavoData::PictavoData(const PictavoData& other) = default;
PictavoData::~PictavoData() = default;
PictavoData& PictavoData::operator=(const PictavoData& other) = default;

// ---- Pictavo ----

Pictavo::Pictavo() : d(new Private) {}

Pictavo::Pictavo(const Pictavo& other) : d(new Private)
{
    *this = other;
}

Pictavo::Pictavo(const PictavoData& data) : d(new Private)
{
    setData(data);
}

Pictavo::Pictavo(const QString& filePath) : d(new Private)
{
    // Called during construction, so this class's load runs, never an override.
    Pictavo::load(filePath);
}

Pictavo::~Pictavo()
{
    delete d;
}

Pictavo& Pictavo::operator=(const Pictavo& other)
{
    // Pixel size and MIME type describe the last load of this container and
    // are not carried over.
    d->data = other.d->data;
    d->filePath = other.d->filePath;
    d->writeRawFiles = other.d->writeRawFiles;
    d->updateFileTimeStamp = other.d->updateFileTimeStamp;
    d->useXMPSidecar4Reading = other.d->useXMPSidecar4Reading;
    d->readBaseNameSidecar = other.d->readBaseNameSidecar;
    d->sidecarNameForWriting = other.d->sidecarNameForWriting;
    d->metadataWritingMode = other.d->metadataWritingMode;
    d->loadedSidecar = other.d->loadedSidecar;
    return *this;
}

PictavoData Pictavo::data() const
{
    PictavoData result;
    result.d = d->data;
    return result;
}

void Pictavo::setData(const PictavoData& data)
{
    // Metadata from elsewhere: a sidecar write keeps what it does not know.
    d->loadedSidecar.clear();
    if (data.d)
        d->data = data.d;
    else
        d->snapshot().clear(); // detaches first: other holders keep theirs
}

bool Pictavo::isEmpty() const
{
    return d->comment().isEmpty() && d->exif().empty() && d->iptc().empty() && d->xmp().empty();
}

QString Pictavo::getFilePath() const
{
    return d->filePath;
}

void Pictavo::setFilePath(const QString& path)
{
    d->filePath = path;
}

QSize Pictavo::getPixelSize() const
{
    return d->pixelSize;
}

QString Pictavo::getMimeType() const
{
    return d->mimeType;
}

void Pictavo::setWriteRawFiles(bool on)
{
    d->writeRawFiles = on;
}

bool Pictavo::writeRawFiles() const
{
    return d->writeRawFiles;
}

void Pictavo::setUseXMPSidecar4Reading(bool on)
{
    d->useXMPSidecar4Reading = on;
}

bool Pictavo::useXMPSidecar4Reading() const
{
    return d->useXMPSidecar4Reading;
}

void Pictavo::setMetadataWritingMode(int mode)
{
    d->metadataWritingMode = mode;
}

int Pictavo::metadataWritingMode() const
{
    return d->metadataWritingMode;
}

void Pictavo::setUpdateFileTimeStamp(bool on)
{
    d->updateFileTimeStamp = on;
}

bool Pictavo::updateFileTimeStamp() const
{
    return d->updateFileTimeStamp;
}

QString Pictavo::errorString() const
{
    return d->errorString;
}

Pictavo::SaveTargets Pictavo::savedTargets() const
{
    return SaveTargets(d->savedTargets);
}

Pictavo::MetadataFamilies Pictavo::unsavedFamilies() const
{
    return MetadataFamilies(d->unsavedFamilies);
}

bool Pictavo::setProgramId(bool) const
{
    return true;
}

} // namespace PictavoIface

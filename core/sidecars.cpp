// SPDX-License-Identifier: GPL-2.0-or-later
// Sidecar naming: the one place that says which sidecar belongs to an image,
// for loading and saving alike.

#include "core/pictavo_p.h"

#include <QFileInfo>

namespace PictavoIface
{

QString Pictavo::sidecarFilePathForFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    return path + QLatin1String(".xmp");
}

QString Pictavo::sidecarFilePath(const QString& path, SidecarName name)
{
    if (name != SidecarOfBaseName)
        return sidecarFilePathForFile(path);
    if (path.isEmpty())
        return QString();
    // The suffix is that of the file name only: a dot in a folder's name
    // does not count, nor the leading dot of a hidden file.
    const int nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A file whose suffix is "xmp" would be its own sidecar: a save would
    // replace the file with its sidecar.
    if (dot <= nameStart || path.mid(dot + 1).compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0)
        return sidecarFilePathForFile(path);
    return path.left(dot) + QLatin1String(".xmp");
}

QString Pictavo::sidecarPath(const QString& path)
{
    return sidecarFilePathForFile(path);
}

QUrl Pictavo::sidecarUrl(const QString& path)
{
    return QUrl::fromLocalFile(sidecarFilePathForFile(path));
}

QUrl Pictavo::sidecarUrl(const QUrl& url)
{
    QUrl result(url);
    result.setPath(sidecarFilePathForFile(url.path(QUrl::FullyDecoded)), QUrl::DecodedMode);
    return result;
}

bool Pictavo::hasSidecar(const QString& path)
{
    const QString sidecar = sidecarFilePathForFile(path);
    return !sidecar.isEmpty() && QFileInfo::exists(sidecar);
}

void Pictavo::setReadBaseNameSidecar(bool on)
{
    d->readBaseNameSidecar = on;
}

bool Pictavo::readBaseNameSidecar() const
{
    return d->readBaseNameSidecar;
}

void Pictavo::setSidecarNameForWriting(SidecarName name)
{
    d->sidecarNameForWriting = name;
}

Pictavo::SidecarName Pictavo::sidecarNameForWriting() const
{
    return d->sidecarNameForWriting;
}

QFileInfo Pictavo::Private::sidecarToRead(const QString& imagePath) const
{
    const QFileInfo own(sidecarFilePathForFile(imagePath));
    // The base name only stands in for a missing sidecar: where both exist,
    // the one named after this very file is the one that belongs to it.
    if (!readBaseNameSidecar || own.exists())
        return own;
    const QString baseName = sidecarFilePath(imagePath, SidecarOfBaseName);
    return baseName == own.filePath() ? own : QFileInfo(baseName);
}

QString Pictavo::Private::sidecarToWrite(const QString& imagePath) const
{
    return sidecarFilePath(imagePath, sidecarNameForWriting);
}

} // namespace PictavoIface

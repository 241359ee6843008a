// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Decoding the pictures that files carry (Exif thumbnails, the IPTC preview,
// embedded previews). Their bytes come from whoever made the file, and a few
// hundred bytes can declare a picture of 65535 x 65535 pixels, which Qt would
// try to allocate (17 GB) and fill. The size is therefore read from the
// header first and a picture beyond the limit is not decoded at all.

#include "core/pictavo_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QDebug>
#include <QImage>
#include <QImageReader>

namespace PictavoIface
{

/// The most pixels a decoded picture may have: 256 megapixels (16384 x 16384),
/// 1 GiB at Qt's four bytes per pixel. The largest previews real cameras
/// embed are full-size JPEGs of about 150 megapixels; thumbnails are far
/// smaller.
constexpr qint64 maxDecodedPixels = qint64(16384) * 16384;

/// @p bytes decoded by Qt; a null image for bytes Qt cannot read. A picture whose header declares more than maxDecodedPixels, or
/// no size at all, is refused before any pixel is allocated: a debug line
/// names the size, and the engine-style error thrown reaches the caller's
/// guard, which writes the report line and returns the neutral result.
inline QImage decodeWithinLimit(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return QImage();
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxDecodedPixels)
    {
        qCDebug(pictavoLog) << "Picture of" << size.width() << "x" << size.height()
                            << "pixels not decoded: beyond the limit of" << maxDecodedPixels << "pixels";
        throw Exiv2::Error(Exiv2::ErrorCode::kerInvalidMalloc);
    }
    return reader.read();
}

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace PictavoIface
{

/// @p image as a JPEG stream at Qt's default quality; empty when Qt cannot
/// encode it (for example beyond the JPEG format's largest dimensions).
inline QByteArray encodeJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", -1))
        return QByteArray();
    return bytes;
}

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Helpers of the Exif tests: a container that records its program-id hook,
// raw engine encoding and decoding of Exif blocks, and the expected report
// line of an engine error.

#include "testsupport.h"

#include <QList>
#include <QString>

namespace ExifFixtures
{

using TestSupport::HookedPictavo;

/// @p exif encoded by the raw engine, big-endian, without the "Exif" header.
inline QByteArray encodeRaw(const Exiv2::ExifData& exif)
{
    Exiv2::Blob blob;
    PictavoIface::Engine::encodeExif(blob, Exiv2::bigEndian, exif);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size()));
}

/// A block decoded by the raw engine.
inline Exiv2::ExifData decodeRaw(const QByteArray& bytes)
{
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                              static_cast<uint32_t>(bytes.size()));
    return exif;
}

/// The report line the guard writes for an engine error of @p code.
inline QString engineReport(const QString& context, Exiv2::ErrorCode code)
{
    return context + QLatin1String("  (Error # ")
           + QString::fromStdString(PictavoIface::Engine::generalMessage(Exiv2::Error(code))) + QLatin1String(" )");
}

} // namespace ExifFixtures

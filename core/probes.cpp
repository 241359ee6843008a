// SPDX-License-Identifier: GPL-2.0-or-later
// Write capability probes: whether the engine can write a family into a file's
// format, asked of the opened file without reading its metadata.

#include "core/pictavo_p.h"

namespace PictavoIface
{

namespace
{

// The message of each probe holds its own "(Error #"; the engine's text and
// ")" follow it.
bool probeWritable(const QString& filePath, Exiv2::MetadataId family, const char* message)
{
    return guarded(
        QString::fromLatin1(message), false,
        [&] {
            const Engine::ImagePtr image = Engine::openLocalFile(filePath);
            return Engine::isWritable(*image, family);
        },
        reportEngineErrorAfterMessage);
}

} // namespace

bool Pictavo::canWriteComment(const QString& filePath)
{
    return probeWritable(filePath, Exiv2::mdComment, "Cannot check Comment access mode using Exiv2 (Error #");
}

bool Pictavo::canWriteExif(const QString& filePath)
{
    return probeWritable(filePath, Exiv2::mdExif, "Cannot check Exif access mode using Exiv2 (Error #");
}

bool Pictavo::canWriteIptc(const QString& filePath)
{
    return probeWritable(filePath, Exiv2::mdIptc, "Cannot check Iptc access mode using Exiv2 (Error #");
}

bool Pictavo::canWriteXmp(const QString& filePath)
{
    return probeWritable(filePath, Exiv2::mdXmp, "Cannot check Xmp access mode using Exiv2 (Error #");
}

bool Pictavo::supportMetadataWritting(const QString& mime)
{
    static const char* const writableTypes[] = {
        "image/jpeg", "image/tiff", "image/png", "image/jp2", "image/x-raw", "image/pgf",
    };
    for (const char* type : writableTypes)
        if (mime == QLatin1String(type))
            return true;
    return false;
}

} // namespace PictavoIface

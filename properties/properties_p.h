#pragma once

// Helpers shared by the composite property readers.

#include "core/enginecompat_p.h"
#include "core/text_p.h"

#include <QString>

#include <cstdint>
#include <string>

namespace PictavoIface
{

/// The stored text of the first XMP property with @p key (the engine's plain
/// toString()), decoded as UTF-8; null when there is none. The composite
/// readers take numbers from it: the engine's printed form turns some of
/// them into words ("Xmp.tiff.Orientation" 6 prints "right, top",
/// "Xmp.exif.ColorSpace" 1 prints "sRGB").
inline QString xmpStoredText(const Exiv2::XmpData& xmp, const char* key)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end())
        return QString();
    const Exiv2::Value& value = it->value();
    return decodeXmpText(value.toString());
}

/// Component 0 of the first Exif datum with @p key as an unsigned 32-bit
/// integer; false, @p value untouched, when the datum is absent or holds no
/// component.
inline bool exifFirstComponent(const Exiv2::ExifData& exif, const char* key, uint32_t& value)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return false;
    value = Engine::toUint32(it->value(), 0);
    return true;
}

} // namespace PictavoIface

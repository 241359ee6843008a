#pragma once

// Helpers shared by the composite property readers.

#include <exiv2/exiv2.hpp>

#include <QString>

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
    return QString::fromUtf8(value.toString().c_str());
}

} // namespace PictavoIface

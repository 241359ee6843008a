// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Helpers shared by the composite property readers and writers.

#include "core/enginecompat_p.h"
#include "core/text_p.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace PictavoIface
{

/// The first Exif datum with @p key, as a look-up by key finds it, or null.
/// The engine's look-up builds the key text of every datum it passes; this
/// compares IFD and tag numbers, taken from @p key once per thread. @p key
/// must be a text of static storage (the readers' own key tables).
inline const Exiv2::Exifdatum* findExifDatum(const Exiv2::ExifData& exif, const char* key)
{
    struct Tag
    {
        const char* key;
        int ifd;
        uint16_t tag;
    };
    thread_local std::vector<Tag> tags;
    const Tag* known = nullptr;
    for (const Tag& tag : tags)
        if (tag.key == key)
        {
            known = &tag;
            break;
        }
    if (!known)
    {
        const Exiv2::ExifKey parsed(key);
        tags.push_back({key, static_cast<int>(parsed.ifdId()), parsed.tag()});
        known = &tags.back();
    }
    for (const Exiv2::Exifdatum& datum : exif)
        if (datum.tag() == known->tag && static_cast<int>(datum.ifdId()) == known->ifd)
            return &datum;
    return nullptr;
}

/// The first XMP datum with @p key ("Xmp.<prefix>.<property>" of a namespace
/// the engine knows), as a look-up by key finds it, or null: compared by
/// prefix and property name, without the key text of every datum.
inline const Exiv2::Xmpdatum* findXmpDatum(const Exiv2::XmpData& xmp, const char* key)
{
    const char* prefix = key + 4; // after "Xmp."
    const char* dot = std::strchr(prefix, '.');
    if (std::strncmp(key, "Xmp.", 4) != 0 || !dot)
    {
        const auto it = xmp.findKey(Exiv2::XmpKey(key)); // the engine's own verdict on the key
        return it == xmp.end() ? nullptr : &*it;
    }
    const size_t prefixLength = static_cast<size_t>(dot - prefix);
    for (const Exiv2::Xmpdatum& datum : xmp)
    {
        const std::string group = datum.groupName();
        if (group.size() == prefixLength && group.compare(0, prefixLength, prefix, prefixLength) == 0
            && datum.tagName() == dot + 1)
            return &datum;
    }
    return nullptr;
}

/// The stored text of the first XMP property with @p key (the engine's plain
/// toString()), decoded as UTF-8; null when there is none. The composite
/// readers take numbers from it: the engine's printed form turns some of
/// them into words ("Xmp.tiff.Orientation" 6 prints "right, top",
/// "Xmp.exif.ColorSpace" 1 prints "sRGB").
inline QString xmpStoredText(const Exiv2::XmpData& xmp, const char* key)
{
    const Exiv2::Xmpdatum* it = findXmpDatum(xmp, key);
    if (!it)
        return QString();
    const Exiv2::Value& value = it->value();
    return decodeXmpText(value.toString());
}

/// Component 0 of Exif datum @p datum as the unsigned 32-bit number Exif
/// stores (Engine::toUint32); false, @p value untouched, when there is no
/// datum or it holds no component.
inline bool exifFirstComponent(const Exiv2::Exifdatum* datum, uint32_t& value)
{
    if (!datum || datum->count() == 0)
        return false;
    value = Engine::toUint32(datum->value(), 0);
    return true;
}

/// exifFirstComponent() of the first Exif datum with @p key.
inline bool exifFirstComponent(const Exiv2::ExifData& exif, const char* key, uint32_t& value)
{
    return exifFirstComponent(findExifDatum(exif, key), value);
}

/// Removes every datum of @p data with @p key, in one pass: IPTC repeats
/// datasets, and the engine's add repeats any key.
template <typename Data>
void eraseAllWithKey(Data& data, const char* key)
{
    const std::string wanted(key);
    for (auto it = data.begin(); it != data.end();)
        it = it->key() == wanted ? data.erase(it) : std::next(it);
}

/// Makes @p key one simple XMP text property, whatever kind of value it held
/// (assigning to an array would append to it).
inline void replaceXmpText(Exiv2::XmpData& xmp, const char* key, const std::string& text)
{
    eraseAllWithKey(xmp, key);
    const Exiv2::XmpTextValue value(text);
    xmp.add(Exiv2::XmpKey(key), &value);
}

} // namespace PictavoIface

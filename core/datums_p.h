// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Assigning text to a datum by key, for the families whose datums read text by
// their value type (Exif and IPTC).

#include "core/enginecompat_p.h"

#include <exiv2/exiv2.hpp>

#include <string>

namespace PictavoIface
{

/// Sets the datum of @p key (appended when absent) to @p text read by the
/// datum's value type. Text the engine cannot read for that type (a word for
/// a rational, letters for a number) leaves the data as it was and is an
/// engine error naming the key, the text and the type. Empty text is left to
/// the engine (a new datum gets no components).
template <typename Data, typename Key>
void readIntoDatum(Data& data, const std::string& key, const std::string& text)
{
    const bool existed = data.findKey(Key(key)) != data.end();
    auto& datum = data[key];
    if (datum.setValue(text) == 0 || text.empty())
        return;
    const Exiv2::TypeId type = datum.typeId();
    if (!existed)
        data.erase(data.findKey(Key(key)));
    throw Engine::valueNotRead(key, text, type);
}

} // namespace PictavoIface

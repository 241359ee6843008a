// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The printable data lists of the Exif, IPTC and XMP families share one shape:
// every datum in key order as key and printed value, line feeds as blanks, an
// optional filter on the key's group. Only the texts and the treatment of a
// key met more than once differ between the families.

#include <pictavo/pictavo.h>

#include "core/text_p.h"

#include <QStringList>

#include <exiv2/exiv2.hpp>

#include <string>

namespace PictavoIface
{

/// What a data list does with a key met more than once.
enum class RepeatedKey
{
    LastWins, ///< the datum met last is listed
    Joined ///< the values are joined with ", " in the order met
};

/// Lists the engine data @p data (Exif, IPTC or XMP) by key.
/// @p keyText gives the listed key from the engine's key string, @p valueText
/// the printed value of a datum (given with that key string). A datum is
/// listed when @p groupFilter is empty, or when its key's group (second
/// dot-separated part) is in it (exact, case-sensitive) and @p invertFilter is
/// false, or is not in it and @p invertFilter is true.
///
/// The data is read in place, in the container's order. The map orders the
/// keys; the datums of one key are met in their stored order, which is the
/// order a stable sort by key leaves them in. So the list is the one a sorted
/// copy would give, without the copy and without a sort whose comparisons
/// build two key strings each (and the engine's own sorts of IPTC and XMP
/// data are not stable: they shuffle the datums of one key).
template <typename Data, typename KeyText, typename ValueText>
Pictavo::TagValueMap tagsDataList(const Data& data, const QStringList& groupFilter, bool invertFilter,
                                  RepeatedKey repeated, KeyText&& keyText, ValueText&& valueText)
{
    Pictavo::TagValueMap map;
    for (const auto& datum : data)
    {
        const std::string engineKey = datum.key();
        const QString key = keyText(engineKey);
        const QString value = replacingLineBreaks(valueText(datum, engineKey));

        if (!groupFilter.isEmpty()
            && groupFilter.contains(key.section(QLatin1Char('.'), 1, 1), Qt::CaseSensitive) == invertFilter)
            continue;

        if (repeated == RepeatedKey::LastWins)
        {
            map.insert(key, value);
            continue;
        }
        const auto listed = map.find(key);
        if (listed == map.end())
            map.insert(key, value);
        else
            *listed += QLatin1String(", ") + value;
    }
    return map;
}

} // namespace PictavoIface

#pragma once

// The printable data lists of the Exif, IPTC and XMP families share one shape:
// every datum in key order as key and printed value, line feeds as blanks, an
// optional filter on the key's group. Only the texts and the treatment of a
// key met more than once differ between the families.

#include <pictavo/pictavo.h>

#include <QStringList>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace PictavoIface
{

/// What a data list does with a key met more than once.
enum class RepeatedKey
{
    LastWins, ///< the datum met last is listed
    Joined    ///< the values are joined with ", " in the order met
};

/// Lists the engine data @p data (Exif, IPTC or XMP) in key order.
/// @p keyText gives the listed key from the engine's key string, @p valueText
/// the printed value of a datum (given with that key string). A datum is listed when @p groupFilter is
/// empty, or when its key's group (second dot-separated part) is in it
/// (exact, case-sensitive) and @p invertFilter is false, or is not in it and
/// @p invertFilter is true.
///
/// The datums are put in order through pointers, so the container keeps its
/// own order without being copied. The sort is stable: the datums of one key
/// stay in their stored order (the engine's own sorts of IPTC and XMP data
/// are not stable and shuffle them once there are more than a few datums).
template <typename Data, typename KeyText, typename ValueText>
Pictavo::TagValueMap tagsDataList(const Data& data, const QStringList& groupFilter, bool invertFilter,
                                  RepeatedKey repeated, KeyText&& keyText, ValueText&& valueText)
{
    using Datum = std::decay_t<decltype(*data.begin())>;
    struct Entry
    {
        std::string key;
        const Datum* datum;
    };
    std::vector<Entry> sorted;
    for (const Datum& datum : data)
        sorted.push_back(Entry{datum.key(), &datum});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& lhs, const Entry& rhs) { return lhs.key < rhs.key; });

    Pictavo::TagValueMap map;
    for (const Entry& entry : sorted)
    {
        const QString key = keyText(entry.key);
        QString value = valueText(*entry.datum, entry.key);
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));

        if (!groupFilter.isEmpty()
            && groupFilter.contains(key.section(QLatin1Char('.'), 1, 1), Qt::CaseSensitive) == invertFilter)
            continue;

        const auto listed = map.find(key);
        if (listed == map.end() || repeated == RepeatedKey::LastWins)
            map.insert(key, value);
        else
            *listed += QLatin1String(", ") + value;
    }
    return map;
}

} // namespace PictavoIface

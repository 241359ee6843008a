#pragma once

// The printable data lists of the Exif, IPTC and XMP families share one shape:
// every datum in key order as key and printed value, line feeds as blanks, an
// optional filter on the key's group. Only the texts and the treatment of a
// key met more than once differ between the families.

#include <pictavo/pictavo.h>

#include <QStringList>

#include <exiv2/exiv2.hpp>

#include <sstream>
#include <string>

namespace PictavoIface
{

/// The printed value of @p datum, as Metadatum::print(@p metadata) gives it.
/// print() builds a new stream for every value, which costs more than the
/// printing of most values; this writes through one stream per thread, put
/// back before each value into the state of a new one. The engine's print
/// functions change the flags, the precision, the field width and the fill
/// character of the stream, nothing else. The text is the thread's until its
/// next call.
inline const std::string& printedValue(const Exiv2::Metadatum& datum, const Exiv2::ExifData* metadata = nullptr)
{
    struct Printer
    {
        std::ostringstream stream;
        const std::ios_base::fmtflags flags = stream.flags();
        const std::streamsize precision = stream.precision();
        const char fill = stream.fill();
        std::string text;
    };
    thread_local Printer printer;
    std::ostringstream& stream = printer.stream;
    stream.str(std::string());
    stream.clear();
    stream.flags(printer.flags);
    stream.precision(printer.precision);
    stream.width(0);
    stream.fill(printer.fill);
    datum.write(stream, metadata);
    printer.text = stream.str();
    return printer.text;
}

/// What a data list does with a key met more than once.
enum class RepeatedKey
{
    LastWins, ///< the datum met last is listed
    Joined    ///< the values are joined with ", " in the order met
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
        QString value = valueText(datum, engineKey);
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));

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

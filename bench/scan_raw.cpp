// SPDX-License-Identifier: GPL-2.0-or-later
// The scan through the raw engine, written as a careful application would:
// one image object, every family read in place and walked once (the datums a
// property needs are picked out by IFD and tag, XMP prefix and property name,
// IPTC record and dataset, with no key text parsed per property), one reused
// stream for the printed values, engine strings until the record needs Qt's.
// It follows the library's documented reading rules, so the two sides produce
// the same record.

#include "scan.h"

#include "core/enginecompat_p.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace Bench
{

namespace
{

namespace Engine = PictavoIface::Engine;

// Numbers in XMP text, parsed as the library's Qt parsers do (blanks around
// them, an optional sign, the C locale; 0 for anything else), without
// building a QString for the plain ASCII fields of the usual case.
bool isAsciiSpace(char c)
{
    // Besides the blank this takes the five codes 9 to 13: tab, line feed, vertical tab, form feed
    // and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Chooses between the hand-written number parsers and Qt. One byte of 0x80 or more may belong to a
// Unicode blank or digit, which the byte-wise code can't judge.
bool isAscii(const char* begin, const char* end)
{
    for (const char* p = begin; p != end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

// Narrows the range through its two reference arguments and copies nothing. The begin != end test
// comes first in both loops, so a range of blanks only ends up empty and end[-1] is not read past
// its start.
void trim(const char*& begin, const char*& end)
{
    while (begin != end && isAsciiSpace(*begin))
        ++begin;
    while (begin != end && isAsciiSpace(end[-1]))
        --end;
}

// Reads the half-open range [begin, end), which need not end in a NUL, so coordinate fields can be
// parsed where they lie. Text that is no number gives 0 and not an error, so a caller can't tell
// "0" from "x"; parseWhole is the variant that can.
long fieldLong(const char* begin, const char* end)
{
    if (!isAscii(begin, end))
        return QString::fromUtf8(begin, static_cast<int>(end - begin)).toLong(nullptr, 10);
    trim(begin, end);
    const bool negative = begin != end && *begin == '-';
    if (begin != end && (*begin == '-' || *begin == '+'))
        ++begin;
    if (begin == end)
        return 0;
    // The negative side reaches one further than the positive one, so the limit on the digits
    // depends on the sign.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    unsigned long long magnitude = 0;
    for (; begin != end; ++begin)
    {
        if (*begin < '0' || *begin > '9')
            return 0;
        magnitude = magnitude * 10 + static_cast<unsigned>(*begin - '0');
        if (magnitude > limit)
            return 0;
    }
    return negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
}

double fieldDouble(const char* begin, const char* end)
{
    const char* b = begin;
    const char* e = end;
    trim(b, e);
    // std::from_chars takes no leading plus, so one is skipped here. With a second sign after it
    // the plus stays: "+-5" would otherwise pass as -5, whereas now from_chars refuses it and Qt
    // decides.
    if (b != e && *b == '+' && e - b > 1 && b[1] != '+' && b[1] != '-')
        ++b;
    bool plain = b != e;
    // Lets through only characters of a plain decimal number, because from_chars would also accept
    // words such as "inf" and "nan", which are left to Qt. An empty field is not plain either.
    for (const char* p = b; plain && p != e; ++p)
        plain = (*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '-' || *p == '+';
    double value = 0;
    if (plain)
    {
        const auto result = std::from_chars(b, e, value);
        // The whole field must be used up. For "1.5-2" from_chars stops at the minus with 1.5,
        // which must not count as the result. The fallback below starts again from the untrimmed
        // range.
        if (result.ec == std::errc() && result.ptr == e)
            return value;
    }
    // Words ("inf"), other characters, malformed numbers and overflow: rare,
    // left to Qt itself.
    return QString::fromUtf8(begin, static_cast<int>(end - begin)).toDouble();
}

// XMP coordinate text: the direction is its last character, upper-cased
// ("S" and "W" are negative); before it two comma-separated fields
// (degrees, decimal minutes) or three whole numbers (degrees, minutes,
// seconds).
bool parseCoordinate(const char* text, double& value)
{
    // Sets value only on success, so a caller can try another source after a false. "51,30,36N"
    // gives 51 + 30/60 + 36/3600 = 51.51, and "51,30.5S" gives -(51 + 30.5/60), about -51.5083.
    const size_t length = std::strlen(text);
    if (length == 0)
        return false;
    const unsigned char last = static_cast<unsigned char>(text[length - 1]);
    if (last >= 0x80)
    {
        // A non-ASCII direction: its upper case is decided by Qt.
        const QString decoded = QString::fromUtf8(text);
        // Upper-casing can lead back to ASCII: the long s (U+017F) becomes "S" and so counts as
        // south.
        const QChar letter = decoded.back().toUpper();
        const QByteArray fields = decoded.left(decoded.size() - 1).toUtf8();
        double magnitude = 0;
        // The direction is swapped for a plain N, so the inner call returns the value without a
        // sign and can't come back to this branch. The sign is applied afterwards from the real
        // letter.
        if (!parseCoordinate((fields + 'N').constData(), magnitude))
            return false;
        value = letter == QLatin1Char('S') || letter == QLatin1Char('W') ? -magnitude : magnitude;
        return true;
    }
    const char letter = static_cast<char>(std::toupper(last));
    // Here end points at the direction character, which keeps it out of the last field.
    const char* end = text + length - 1;
    // Field i runs from starts[i] to the comma before starts[i + 1].
    const char* starts[4] = {text, nullptr, nullptr, nullptr};
    int fields = 1;
    for (const char* p = text; p != end; ++p)
    {
        if (*p != ',')
            continue;
        // A third comma would mean a fourth field. Refusing it also keeps the index into starts at
        // 3 or below.
        if (fields == 3)
            return false;
        starts[fields++] = p + 1;
    }
    // Acts as if a comma stood at end, so the rule "up to one before the next start" holds for the
    // last field too. With three fields this fills starts[3], the last element.
    starts[fields] = end + 1;
    auto whole = [&](int i) { return fieldLong(starts[i], starts[i + 1] - 1); };
    double degrees = 0;
    if (fields == 3)
        degrees = whole(0) + whole(1) / 60.0 + whole(2) / 3600.0;
    else if (fields == 2)
        degrees = whole(0) + fieldDouble(starts[1], end) / 60.0;
    else
        return false;
    // Any direction other than S or W leaves the value positive; the letter is not checked
    // further.
    value = letter == 'S' || letter == 'W' ? -degrees : degrees;
    return true;
}

// The first byte of a datum's data as the library reads it (big-endian
// copy); false when it holds none.
bool firstDataByte(const Exiv2::Exifdatum& datum, char& first)
{
    // The size is needed before the copy, since copy() is given only a pointer and the buffer must
    // already hold all the bytes. Up to 16 bytes fit on the stack; larger data goes to the vector.
    const size_t size = datum.size();
    if (size == 0)
        return false;
    Exiv2::byte small[16];
    std::vector<Exiv2::byte> large(size > sizeof small ? size : 0);
    Exiv2::byte* bytes = large.empty() ? small : large.data();
    // The byte order matters for types wider than a byte: a 16-bit 1 is copied as 0, 1, so the
    // first byte is 0.
    datum.copy(bytes, Exiv2::bigEndian);
    first = static_cast<char>(bytes[0]);
    return true;
}

// A whole number in XMP text as QString::toLong / toInt read it (blanks
// around it, an optional sign, base 10; false for anything else or beyond
// the range).
bool parseWhole(const std::string& text, long long minimum, long long maximum, long long& value)
{
    const char* begin = text.c_str();
    const char* end = begin + std::strlen(begin); // up to the first NUL, as the library decodes
    if (!isAscii(begin, end))
    {
        bool ok = false;
        // This path writes value even when it then returns false, so callers may use value only
        // after a true.
        value = QString::fromUtf8(begin, static_cast<int>(end - begin)).toLongLong(&ok, 10);
        return ok && value >= minimum && value <= maximum;
    }
    trim(begin, end);
    const bool negative = begin != end && *begin == '-';
    if (begin != end && (*begin == '-' || *begin == '+'))
        ++begin;
    if (begin == end)
        return false;
    unsigned long long magnitude = 0;
    // Computes the size of minimum without negating it directly, which would overflow for
    // LLONG_MIN. For INT_MIN it is -(-2147483648 + 1) + 1 = 2147483648, one more than the limit
    // for positive numbers.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(-(minimum + 1)) + 1 : static_cast<unsigned long long>(maximum);
    for (; begin != end; ++begin)
    {
        if (*begin < '0' || *begin > '9')
            return false;
        magnitude = magnitude * 10 + static_cast<unsigned>(*begin - '0');
        if (magnitude > limit)
            return false;
    }
    // The subtraction is done unsigned, where wrapping is defined, so the lowest value needs no
    // signed negation: for "-5", 0 - 5 wraps and converts back to -5.
    value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// ---- the datums the composite properties read, found in one walk ----

enum ExifSlot
{
    // The order is shared with the name table in exifTags(), so a new slot needs its name at the
    // same position. Each width or X slot must be directly followed by its height or Y slot,
    // because readDimensions takes slot + 1 as the partner.
    ExifDateOriginal,
    ExifDateDigitized,
    ExifDateTime,
    ExifOrientation,
    ExifMinolta7D,
    ExifMinolta5D,
    ExifPixelX,
    ExifPixelY,
    ExifWidth,
    ExifLength,
    ExifAltitudeRef,
    ExifAltitude,
    ExifLatitudeRef,
    ExifLatitude,
    ExifLongitudeRef,
    ExifLongitude,
    ExifUserComment,
    ExifDescription,
    ExifSlotCount
};

// The order is shared with xmpNames. The slots from XmpDateOriginal to XmpVideoDigitized are also
// the order in which readDateTime tries the dates, so moving one changes which date wins. As with
// Exif, the height follows its width.
enum XmpSlot
{
    XmpDateOriginal,
    XmpDateDigitized,
    XmpPhotoshopDate,
    XmpCreateDate,
    XmpTiffDateTime,
    XmpModifyDate,
    XmpMetadataDate,
    XmpVideoDateOriginal,
    XmpVideoDateUtc,
    XmpVideoModification,
    XmpVideoDigitized,
    XmpOrientation,
    XmpWidth,
    XmpLength,
    XmpPixelX,
    XmpPixelY,
    XmpAltitudeRef,
    XmpAltitude,
    XmpLatitude,
    XmpLongitude,
    XmpSubject,
    XmpSlotCount
};

// Date and time alternate, and readDateTime steps through them two at a time. The order must match
// the tag table in walkIptc.
enum IptcSlot
{
    IptcDate,
    IptcTime,
    IptcDigitizationDate,
    IptcDigitizationTime,
    IptcSlotCount
};

// Both parts are needed to identify a datum, since the same tag number can mean different things
// in different IFDs.
struct ExifTag
{
    int ifd;
    uint16_t tag;
};

// The (IFD, tag) of each Exif slot, taken from the engine's keys once.
const std::vector<ExifTag>& exifTags()
{
    // A local static is initialised once even when several threads arrive together, and afterwards
    // it is only read, so parallel scans can share it without a lock.
    static const std::vector<ExifTag> tags = [] {
        // One name for each slot, in the order of ExifSlot. A missing entry would still compile
        // and leave a null pointer for the key constructor.
        const char* const names[ExifSlotCount] = {
            "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime",
            "Exif.Image.Orientation",      "Exif.MinoltaCs7D.Rotation",    "Exif.MinoltaCs5D.Rotation",
            "Exif.Photo.PixelXDimension",  "Exif.Photo.PixelYDimension",   "Exif.Image.ImageWidth",
            "Exif.Image.ImageLength",      "Exif.GPSInfo.GPSAltitudeRef",  "Exif.GPSInfo.GPSAltitude",
            "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude",     "Exif.GPSInfo.GPSLongitudeRef",
            "Exif.GPSInfo.GPSLongitude",   "Exif.Photo.UserComment",       "Exif.Image.ImageDescription"};
        std::vector<ExifTag> result;
        for (const char* name : names)
        {
            const Exiv2::ExifKey key(name);
            result.push_back({static_cast<int>(key.ifdId()), key.tag()});
        }
        return result;
    }();
    return tags;
}

// Prefix and property are kept apart because walkXmp compares them with the datum's group name and
// tag name, without building a full key.
struct XmpName
{
    const char* prefix;
    const char* property;
};

// The position in this table is the XmpSlot value, so entries can't be reordered on their own.
const XmpName xmpNames[XmpSlotCount] = {
    {"exif", "DateTimeOriginal"},  {"exif", "DateTimeDigitized"},  {"photoshop", "DateCreated"},
    {"xmp", "CreateDate"},         {"tiff", "DateTime"},           {"xmp", "ModifyDate"},
    {"xmp", "MetadataDate"},       {"video", "DateTimeOriginal"},  {"video", "DateUTC"},
    {"video", "ModificationDate"}, {"video", "DateTimeDigitized"}, {"tiff", "Orientation"},
    {"tiff", "ImageWidth"},        {"tiff", "ImageLength"},        {"exif", "PixelXDimension"},
    {"exif", "PixelYDimension"},   {"exif", "GPSAltitudeRef"},     {"exif", "GPSAltitude"},
    {"exif", "GPSLatitude"},       {"exif", "GPSLongitude"},       {"dc", "subject"}};

/// The first datum of each slot, as a look-up by key finds it.
struct Found
{
    // These pointers refer to data inside the engine's containers and own nothing. The containers
    // must outlive this object and stay unmodified while it is in use. A null pointer means that
    // the datum is absent.
    const Exiv2::Exifdatum* exif[ExifSlotCount] = {};
    const Exiv2::Xmpdatum* xmp[XmpSlotCount] = {};
    const Exiv2::Iptcdatum* iptc[IptcSlotCount] = {};
    bool hasExif = false;
};

// The check for an empty slot makes the first of several equal datums win, so the datums have to
// be passed in container order.
void noteExif(Found& found, const Exiv2::Exifdatum& datum)
{
    const int ifd = static_cast<int>(datum.ifdId());
    const uint16_t tag = datum.tag();
    const std::vector<ExifTag>& tags = exifTags();
    for (int slot = 0; slot < ExifSlotCount; ++slot)
        if (tags[static_cast<size_t>(slot)].tag == tag && tags[static_cast<size_t>(slot)].ifd == ifd
            && !found.exif[slot])
            found.exif[slot] = &datum;
}

void walkXmp(Found& found, const Exiv2::XmpData& xmp)
{
    for (const auto& datum : xmp)
    {
        // Both names are fetched once for each datum, outside the slot loop, as each fetch yields
        // a string.
        const std::string prefix = datum.groupName();
        const std::string property = datum.tagName();
        for (int slot = 0; slot < XmpSlotCount; ++slot)
            if (!found.xmp[slot] && prefix == xmpNames[slot].prefix && property == xmpNames[slot].property)
                found.xmp[slot] = &datum;
    }
}

/// Walks the IPTC data once: the date slots, and the keywords when asked for.
void walkIptc(Found& found, const Exiv2::IptcData& iptc, QStringList* keywords)
{
    using Sets = Exiv2::IptcDataSets;
    const uint16_t tags[IptcSlotCount] = {Sets::DateCreated, Sets::TimeCreated, Sets::DigitizationDate,
                                          Sets::DigitizationTime};
    for (const auto& datum : iptc)
    {
        // Dataset numbers are unique only within a record, so another record could otherwise match
        // by number alone.
        if (datum.record() != Sets::application2)
            continue;
        const uint16_t tag = datum.tag();
        if (tag == Sets::Keywords)
        {
            // Keywords repeat, one datum for each, so they are all appended in their order in the
            // file and don't use the "first one wins" slots.
            if (keywords)
                *keywords << QString::fromUtf8(datum.toString().c_str());
            continue;
        }
        for (int slot = 0; slot < IptcSlotCount; ++slot)
            if (tag == tags[slot] && !found.iptc[slot])
                found.iptc[slot] = &datum;
    }
}

// Serves the single-property readers in RawRead. scanRaw calls the walks itself, because it
// collects the Exif list and the keywords in the same pass.
Found findAll(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc)
{
    Found found;
    found.hasExif = !exif.empty();
    for (const auto& datum : exif)
        noteExif(found, datum);
    walkXmp(found, xmp);
    walkIptc(found, iptc, nullptr);
    return found;
}

// ---- the composite properties ----

QDateTime parseDate(const std::string& text)
{
    // Text that can't be read gives an invalid QDateTime, which readDateTime passes over.
    return QDateTime::fromString(QString::fromLatin1(text.c_str()), Qt::ISODate);
}

// Exif comes before XMP and XMP before IPTC. A datum that is present but doesn't parse doesn't end
// the search; the next one is tried.
QDateTime readDateTime(const Found& f)
{
    for (int slot : {ExifDateOriginal, ExifDateDigitized, ExifDateTime})
        if (f.exif[slot])
        {
            const QDateTime value = parseDate(f.exif[slot]->toString());
            if (value.isValid())
                return value;
        }
    for (int slot = XmpDateOriginal; slot <= XmpVideoDigitized; ++slot)
        if (f.xmp[slot])
        {
            const QDateTime value = parseDate(f.xmp[slot]->toString());
            if (value.isValid())
                return value;
        }
    for (int slot = IptcDate; slot < IptcSlotCount; slot += 2)
    {
        // An IPTC date is used only together with its time datum; with one of them absent, the
        // next pair is tried.
        if (!f.iptc[slot] || !f.iptc[slot + 1])
            continue;
        const QDateTime value(
            QDate::fromString(QString::fromLatin1(f.iptc[slot]->toString().c_str()), Qt::ISODate),
            QTime::fromString(QString::fromLatin1(f.iptc[slot + 1]->toString().c_str()), Qt::ISODate));
        if (value.isValid())
            return value;
    }
    return QDateTime();
}

// Takes the first component. An absent or empty datum returns false and leaves value alone, which
// lets callers chain their sources in conditions.
bool exifUnsigned(const Exiv2::Exifdatum* datum, long& value)
{
    if (!datum || datum->count() == 0)
        return false;
    value = static_cast<long>(Engine::toUint32(datum->value(), 0));
    return true;
}

bool xmpWhole(const Exiv2::Xmpdatum* datum, long long minimum, long long maximum, long long& value)
{
    return datum && parseWhole(datum->toString(), minimum, maximum, value);
}

int readOrientation(const Found& f)
{
    long long number = 0;
    // XMP goes first, but text that is not a whole number falls through to the Exif tags.
    if (xmpWhole(f.xmp[XmpOrientation], LLONG_MIN, LLONG_MAX, number))
        return static_cast<int>(number);
    long value = 0;
    // A filled Minolta rotation settles the matter: 76 becomes 6, 82 becomes 8 and any other value
    // 1, so the standard orientation tag is read only when both are absent or empty.
    for (int slot : {ExifMinolta7D, ExifMinolta5D})
        if (exifUnsigned(f.exif[slot], value))
            return value == 76 ? 6 : value == 82 ? 8 : 1;
    if (exifUnsigned(f.exif[ExifOrientation], value))
        return static_cast<int>(value);
    return 0;
}

QSize readDimensions(const Found& f)
{
    long width = 0, height = 0;
    // Both numbers must come from the same pair; a width is not combined with the height of
    // another source. Exif tries the pixel dimensions first, while XMP below starts with the image
    // width and length.
    for (int slot : {ExifPixelX, ExifWidth})
        if (exifUnsigned(f.exif[slot], width) && exifUnsigned(f.exif[slot + 1], height))
            return QSize(static_cast<int>(width), static_cast<int>(height));
    for (int slot : {XmpWidth, XmpPixelX})
    {
        long long w = 0, h = 0;
        // The int range is checked while parsing, so the casts below lose nothing.
        const bool hasWidth = xmpWhole(f.xmp[slot], INT_MIN, INT_MAX, w);
        const bool hasHeight = xmpWhole(f.xmp[slot + 1], INT_MIN, INT_MAX, h);
        if (hasWidth && hasHeight)
            return QSize(static_cast<int>(w), static_cast<int>(h));
    }
    // QSize(-1, -1) is what Qt treats as an invalid size, which differs from a real 0 x 0.
    return QSize(-1, -1);
}

bool exifCoordinate(const Exiv2::Exifdatum* ref, const Exiv2::Exifdatum* datum, char negative, double& value)
{
    char letter = 0;
    // Without a reference there is no coordinate, even if the three numbers are present, because
    // its sign would be unknown.
    if (!ref || !firstDataByte(*ref, letter))
        return false;
    if (!datum || datum->count() != 3)
        return false;
    double result = 0;
    for (int i = 0; i < 3; ++i)
    {
        Exiv2::Rational r = Engine::toRational(datum->value(), i);
        // A zero denominator rejects the coordinate, except for seconds written as 0/0, which
        // count as zero: 48/1, 5130/100, 0/0 gives 48 + 51.3/60 = 48.855.
        if (r.second == 0 && !(i == 2 && r.first == 0))
            return false;
        if (r.second == 0)
            r.second = 1;
        const double part = static_cast<double>(r.first) / r.second;
        // Minutes or seconds of exactly -1 add nothing to the sum; degrees are taken as they are.
        result += i == 0 ? part : (part == -1 ? 0 : part / (i == 1 ? 60.0 : 3600.0));
    }
    value = letter == negative ? -result : result;
    return true;
}

// The return value speaks for latitude and longitude only. The altitude is set in either case, and
// latitude may already be written when longitude fails.
bool readGps(const Found& f, ScanRecord& record)
{
    // Altitude: the XMP fraction "n/d" when it and its reference are there,
    // else the Exif rational; 0 when absent or of a zero denominator.
    record.altitude = 0;
    const Exiv2::Xmpdatum* xr = f.xmp[XmpAltitudeRef];
    const Exiv2::Xmpdatum* xa = xr ? f.xmp[XmpAltitude] : nullptr;
    const std::string refText = xr ? xr->toString() : std::string();
    const std::string altText = xa ? xa->toString() : std::string();
    // Once both XMP texts are non-empty the Exif altitude is not consulted, even if the fraction
    // turns out unusable; the altitude then stays 0.
    if (*refText.c_str() && *altText.c_str())
    {
        const char* text = altText.c_str();
        const char* end = text + std::strlen(text);
        const char* slash = std::find(text, end, '/');
        // A second slash ends the denominator, so "100/2/3" is read as 100/2 = 50. Without any
        // slash the denominator becomes 0 and no altitude is set.
        const char* denominatorEnd = slash == end ? end : std::find(slash + 1, end, '/');
        const double num = fieldDouble(text, slash);
        const double den = slash == end ? 0 : fieldDouble(slash + 1, denominatorEnd);
        if (den != 0)
            record.altitude = std::strcmp(refText.c_str(), "1") == 0 ? -(num / den) : num / den;
    }
    else
    {
        char below = 0;
        const Exiv2::Exifdatum* er = f.exif[ExifAltitudeRef];
        const Exiv2::Exifdatum* ea = f.exif[ExifAltitude];
        // The Exif reference is compared as the byte value 1, not as the character '1' used in
        // XMP.
        if (er && firstDataByte(*er, below) && ea && ea->count() > 0)
        {
            const Exiv2::Rational r = Engine::toRational(ea->value(), 0);
            if (r.second != 0)
            {
                const double altitude = static_cast<double>(r.first) / static_cast<double>(r.second);
                record.altitude = below == 1 ? -altitude : altitude;
            }
        }
    }

    // Each axis falls back from XMP to Exif on its own, so latitude and longitude may come from
    // different sources.
    auto coordinate = [&](int xmpSlot, int refSlot, int exifSlot, char negative, double& value) {
        const Exiv2::Xmpdatum* it = f.xmp[xmpSlot];
        if (it && parseCoordinate(it->toString().c_str(), value))
            return true;
        return exifCoordinate(f.exif[refSlot], f.exif[exifSlot], negative, value);
    };
    return coordinate(XmpLatitude, ExifLatitudeRef, ExifLatitude, 'S', record.latitude)
           && coordinate(XmpLongitude, ExifLongitudeRef, ExifLongitude, 'W', record.longitude);
}

QStringList readXmpKeywords(const Found& f)
{
    QStringList keywords;
    const Exiv2::Xmpdatum* it = f.xmp[XmpSubject];
    // Only an unordered XMP array is read; a subject stored as another type gives no keywords.
    if (!it || it->typeId() != Exiv2::xmpBag)
        return keywords;
    const long count = it->count();
    for (long i = 0; i < count; ++i)
        keywords << QString::fromUtf8(it->toString(i).c_str());
    return keywords;
}

// Text bytes: UTF-8 when they hold at least one well-formed multi-byte
// character and only text characters below 128, else the local encoding.
QString decodeTextBytes(const char* text)
{
    if (!*text)
        return QString();
    int multiByte = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;)
    {
        const unsigned char c = *p;
        if (c < 128)
        {
            // The accepted control characters are 7 to 10, 12, 13 and 27. Any other one, or 127,
            // settles on the local encoding at once.
            if (!((c >= 32 && c <= 126) || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 27))
                return QString::fromLocal8Bit(text);
            ++p;
            continue;
        }
        // The number of leading one bits tells how many bytes must follow, including the old five-
        // and six-byte forms. A stray continuation byte, 0xfe or 0xff gives -1. For C3 A9 one byte
        // follows and one character is counted.
        int follow = (c & 0xe0) == 0xc0   ? 1
                     : (c & 0xf0) == 0xe0 ? 2
                     : (c & 0xf8) == 0xf0 ? 3
                     : (c & 0xfc) == 0xf8 ? 4
                     : (c & 0xfe) == 0xfc ? 5
                                          : -1;
        if (follow < 0)
            return QString::fromLocal8Bit(text);
        ++p;
        bool complete = true;
        for (; follow > 0; --follow, ++p)
        {
            // A character cut off by the end of the text is not counted but doesn't rule out UTF-8
            // either. "caf" followed by a lone E9 therefore counts none and goes to the local
            // encoding.
            if (!*p)
            {
                complete = false;
                break;
            }
            if ((*p & 0xc0) != 0x80)
                return QString::fromLocal8Bit(text);
        }
        if (complete)
            ++multiByte;
    }
    return multiByte > 0 ? QString::fromUtf8(text) : QString::fromLocal8Bit(text);
}

QString decodeComment(const Exiv2::Exifdatum& datum)
{
    const std::string value = datum.toString();
    std::string charset;
    const char* text = value.c_str();
    if (value.size() > 8 && value.compare(0, 8, "charset=") == 0)
    {
        const size_t space = value.find(' ');
        if (space != std::string::npos)
        {
            // The quotes stay in the name, which is why the comparisons below include them. For
            // charset="Ascii" Hello the space is at index 15, the name is the 7 characters from
            // index 8, and the text starts at 16.
            charset = value.substr(8, space - 8);
            text = value.c_str() + space + 1;
        }
    }
    if (charset == "\"Unicode\"")
        return QString::fromUtf8(text);
    if (charset == "\"Ascii\"")
        return QString::fromLatin1(text);
    return decodeTextBytes(text); // "Jis" does not occur in the data set
}

QString readCaption(const Found& f)
{
    if (!f.hasExif)
        return QString();
    if (f.exif[ExifUserComment])
    {
        const QString text = decodeComment(*f.exif[ExifUserComment]);
        // Trimming only decides whether the comment is blank; the text is returned with its
        // blanks. A blank comment gives way to the image description.
        if (!text.trimmed().isEmpty())
            return text;
    }
    if (!f.exif[ExifDescription])
        return QString();
    const QString text = decodeComment(*f.exif[ExifDescription]);
    const QString trimmed = text.trimmed();
    // These fixed texts count as no caption. The test applies to the description only, not to the
    // user comment above.
    if (trimmed.isEmpty() || trimmed == QLatin1String("SONY DSC") || trimmed == QLatin1String("OLYMPUS DIGITAL CAMERA")
        || trimmed == QLatin1String("MINOLTA DIGITAL CAMERA"))
        return QString();
    return text;
}

/// One stream for every printed value, reset before each: some print
/// functions leave their precision or flags set.
class Printer
{
public:
    // The returned reference is to a member that the next call overwrites, so the caller has to
    // use or copy the text before printing again.
    const std::string& print(const Exiv2::Exifdatum& datum)
    {
        stream_.str(std::string());
        // Emptying the text doesn't clear error flags; a failure left by one datum would silence
        // the stream for all later ones.
        stream_.clear();
        stream_.flags(flags_);
        stream_.precision(precision_);
        stream_.width(0);
        stream_.fill(' ');
        datum.write(stream_, nullptr);
        text_ = stream_.str();
        return text_;
    }

private:
    // The stream must be declared before the two constants, since members are initialised in
    // declaration order and both read their defaults from it.
    std::ostringstream stream_;
    const std::ios_base::fmtflags flags_ = stream_.flags();
    const std::streamsize precision_ = stream_.precision();
    std::string text_;
};

/// The Exif walk of the scan: the slots and the data list in one pass.
void walkExif(Found& found, const Exiv2::ExifData& exif, QMap<QString, QString>* list)
{
    static const Exiv2::ExifKey commentKey("Exif.Photo.UserComment");
    static const Exiv2::ExifKey dngKey("Exif.Image.0x935c");
    static const int commentIfd = static_cast<int>(commentKey.ifdId());
    static const int dngIfd = static_cast<int>(dngKey.ifdId());
    // The printer is changed by each call, so every thread gets its own, which it keeps from file
    // to file. The keys above are constant and can be shared.
    thread_local Printer printer;
    found.hasExif = !exif.empty();
    for (const auto& datum : exif)
    {
        noteExif(found, datum);
        if (!list)
            continue;
        const int ifd = static_cast<int>(datum.ifdId());
        const uint16_t tag = datum.tag();
        QString value;
        if (ifd == commentIfd && tag == commentKey.tag())
            value = decodeComment(datum);
        else if (ifd == dngIfd && tag == dngKey.tag())
            value = QString::number(static_cast<qlonglong>(datum.size()));
        else
            value = QString::fromLocal8Bit(printer.print(datum).c_str());
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Inserting replaces an earlier entry, so the last of several datums with the same key
        // stays in the list, whereas the slots keep the first.
        list->insert(QString::fromLatin1(datum.key().c_str()), value);
    }
}

} // namespace

namespace RawRead
{
QDateTime dateTime(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc)
{
    return readDateTime(findAll(exif, xmp, iptc));
}
int orientation(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    // An empty IPTC set is enough here, as the orientation reader looks at Exif and XMP slots
    // only.
    return readOrientation(findAll(exif, xmp, Exiv2::IptcData()));
}
QSize dimensions(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    return readDimensions(findAll(exif, xmp, Exiv2::IptcData()));
}
bool gps(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, ScanRecord& record)
{
    return readGps(findAll(exif, xmp, Exiv2::IptcData()), record);
}
} // namespace RawRead

bool scanRaw(const QString& path, ScanRecord& record)
{
    try
    {
        // The image has to live until the last reader below is done, because found points into its
        // metadata.
        Engine::ImagePtr image = Engine::openLocalFile(path);
        image->readMetadata();
        Found found;
        // All three walks run before any reader. A null list or keyword pointer turns off only the
        // collecting; the slots are filled regardless.
        walkExif(found, image->exifData(), Items::exifList ? &record.exifList : nullptr);
        walkXmp(found, image->xmpData());
        walkIptc(found, image->iptcData(), Items::iptcKeywords ? &record.iptcKeywords : nullptr);
        if (Items::dateTime)
            record.dateTime = readDateTime(found);
        if (Items::orientation)
            record.orientation = readOrientation(found);
        if (Items::dimensions)
            record.dimensions = readDimensions(found);
        if (Items::gps)
            record.hasGps = readGps(found, record);
        if (Items::xmpKeywords)
            record.xmpKeywords = readXmpKeywords(found);
        if (Items::caption)
            record.caption = readCaption(found);
        return true;
    }
    catch (const std::exception&)
    {
        // The record may be partly filled by now, so its contents count only after a true.
        return false;
    }
}

quint64 checksum(const ScanRecord& r)
{
    quint64 h = 1469598103934665603ULL;
    auto mix = [&h](quint64 v) {
        // Feeds the number in byte by byte, lowest first. Multiplying after each XOR makes the
        // result depend on the order of the values, so both sides must be mixed in the same
        // sequence.
        for (int i = 0; i < 8; ++i)
        {
            h ^= (v >> (i * 8)) & 0xff;
            h *= 1099511628211ULL;
        }
    };
    auto text = [&](const QString& s) {
        for (const QChar c : s)
        {
            h ^= c.unicode();
            h *= 1099511628211ULL;
        }
        // The length closes each string, so "ab", "c" and "a", "bc" give different input although
        // their characters are the same.
        mix(static_cast<quint64>(s.size()));
    };
    mix(r.dateTime.isValid() ? static_cast<quint64>(r.dateTime.toMSecsSinceEpoch()) : 0);
    mix(static_cast<quint64>(r.orientation));
    // Width goes into the upper 32 bits and height into the lower. The quint32 cast keeps a height
    // of -1 from spreading its sign bits over the width.
    mix(static_cast<quint64>(r.dimensions.width()) << 32 ^ static_cast<quint32>(r.dimensions.height()));
    mix(r.hasGps);
    // Without a position none of the three numbers is mixed in, so an altitude found on its own
    // doesn't affect the result.
    if (r.hasGps)
    {
        // Rounding to five decimals hides tiny floating-point differences: 51.507351 becomes
        // 5150735. The altitude is compared in hundredths.
        mix(static_cast<quint64>(std::llround(r.latitude * 1e5)));
        mix(static_cast<quint64>(std::llround(r.longitude * 1e5)));
        mix(static_cast<quint64>(std::llround(r.altitude * 100)));
    }
    for (const QString& s : r.iptcKeywords)
        text(s);
    for (const QString& s : r.xmpKeywords)
        text(s);
    text(r.caption);
    // QMap iterates in key order, so the order in which the entries were inserted has no
    // influence.
    for (auto it = r.exifList.cbegin(); it != r.exifList.cend(); ++it)
    {
        text(it.key());
        text(it.value());
    }
    return h;
}

QStringList dataSetFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList files;
    // Name filters ignore case by default, so "*.JPG" also finds "a.jpg". Sorting by name gives
    // repeated runs the same file order, and a folder that doesn't exist gives an empty list.
    const QStringList names = dir.entryList({QStringLiteral("*.JPG"), QStringLiteral("*.tif"), QStringLiteral("*.png")},
                                            QDir::Files, QDir::Name);
    for (const QString& name : names)
        files << dir.filePath(name);
    return files;
}

} // namespace Bench

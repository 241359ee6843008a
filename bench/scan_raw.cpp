// The scan through the raw engine, written as a careful application would:
// one image object, every family read in place, engine keys built once, no
// copies of the metadata. It follows the library's documented reading rules,
// so the two sides produce the same record.

#include "scan.h"

#include "core/enginecompat_p.h"

#include <QDir>

#include <algorithm>
#include <cctype>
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

template <typename Key>
struct Keys
{
    explicit Keys(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            keys.emplace_back(name);
    }
    std::vector<Key> keys;
};

QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.c_str()); // up to the first NUL, as the library reads
}

QDateTime parseDate(const std::string& text)
{
    return QDateTime::fromString(latin1(text), Qt::ISODate);
}

QDateTime readDateTime(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc)
{
    static const Keys<Exiv2::ExifKey> exifKeys{
        "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"};
    static const Keys<Exiv2::XmpKey> xmpKeys{
        "Xmp.exif.DateTimeOriginal", "Xmp.exif.DateTimeDigitized", "Xmp.photoshop.DateCreated",
        "Xmp.xmp.CreateDate", "Xmp.tiff.DateTime", "Xmp.xmp.ModifyDate", "Xmp.xmp.MetadataDate",
        "Xmp.video.DateTimeOriginal", "Xmp.video.DateUTC", "Xmp.video.ModificationDate",
        "Xmp.video.DateTimeDigitized"};
    static const Keys<Exiv2::IptcKey> iptcKeys{
        "Iptc.Application2.DateCreated", "Iptc.Application2.TimeCreated",
        "Iptc.Application2.DigitizationDate", "Iptc.Application2.DigitizationTime"};
    for (const auto& key : exifKeys.keys)
    {
        const auto it = exif.findKey(key);
        if (it != exif.end())
        {
            const QDateTime value = parseDate(it->toString());
            if (value.isValid())
                return value;
        }
    }
    for (const auto& key : xmpKeys.keys)
    {
        const auto it = xmp.findKey(key);
        if (it != xmp.end())
        {
            const QDateTime value = parseDate(it->toString());
            if (value.isValid())
                return value;
        }
    }
    for (size_t i = 0; i < iptcKeys.keys.size(); i += 2)
    {
        const auto date = iptc.findKey(iptcKeys.keys[i]);
        const auto time = iptc.findKey(iptcKeys.keys[i + 1]);
        if (date == iptc.end() || time == iptc.end())
            continue;
        const QDateTime value(QDate::fromString(latin1(date->toString()), Qt::ISODate),
                              QTime::fromString(latin1(time->toString()), Qt::ISODate));
        if (value.isValid())
            return value;
    }
    return QDateTime();
}

// The stored text of an XMP property, decoded as the library decodes it;
// null when there is none.
QString xmpText(const Exiv2::XmpData& xmp, const Exiv2::XmpKey& key)
{
    const auto it = xmp.findKey(key);
    return it == xmp.end() ? QString() : QString::fromUtf8(it->toString().c_str());
}

bool exifUnsigned(const Exiv2::ExifData& exif, const Exiv2::ExifKey& key, long& value)
{
    const auto it = exif.findKey(key);
    if (it == exif.end() || it->count() == 0)
        return false;
    value = static_cast<long>(Engine::toUint32(it->value(), 0));
    return true;
}

int readOrientation(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    static const Exiv2::XmpKey xmpKey("Xmp.tiff.Orientation");
    static const Keys<Exiv2::ExifKey> minolta{"Exif.MinoltaCs7D.Rotation", "Exif.MinoltaCs5D.Rotation"};
    static const Exiv2::ExifKey exifKey("Exif.Image.Orientation");
    bool isNumber = false;
    long value = xmpText(xmp, xmpKey).toLong(&isNumber, 10);
    if (isNumber)
        return static_cast<int>(value);
    for (const auto& key : minolta.keys)
        if (exifUnsigned(exif, key, value))
            return value == 76 ? 6 : value == 82 ? 8 : 1;
    if (exifUnsigned(exif, exifKey, value))
        return static_cast<int>(value);
    return 0;
}

QSize readDimensions(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    static const Keys<Exiv2::ExifKey> exifKeys{"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension",
                                               "Exif.Image.ImageWidth", "Exif.Image.ImageLength"};
    static const Keys<Exiv2::XmpKey> xmpKeys{"Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength",
                                             "Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension"};
    long width = 0, height = 0;
    for (size_t i = 0; i < 4; i += 2)
        if (exifUnsigned(exif, exifKeys.keys[i], width) && exifUnsigned(exif, exifKeys.keys[i + 1], height))
            return QSize(static_cast<int>(width), static_cast<int>(height));
    for (size_t i = 0; i < 4; i += 2)
    {
        bool hasWidth = false, hasHeight = false;
        const int w = xmpText(xmp, xmpKeys.keys[i]).toInt(&hasWidth, 10);
        const int h = xmpText(xmp, xmpKeys.keys[i + 1]).toInt(&hasHeight, 10);
        if (hasWidth && hasHeight)
            return QSize(w, h);
    }
    return QSize(-1, -1);
}

// Numbers in XMP text, parsed as the library's Qt parsers do (blanks around
// them, an optional sign, the C locale; 0 for anything else), without
// building a QString for the plain ASCII fields of the usual case.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isAscii(const char* begin, const char* end)
{
    for (const char* p = begin; p != end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

void trim(const char*& begin, const char*& end)
{
    while (begin != end && isAsciiSpace(*begin))
        ++begin;
    while (begin != end && isAsciiSpace(end[-1]))
        --end;
}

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
    if (b != e && *b == '+' && e - b > 1 && b[1] != '+' && b[1] != '-')
        ++b;
    bool plain = b != e;
    for (const char* p = b; plain && p != e; ++p)
        plain = (*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '-' || *p == '+';
    double value = 0;
    if (plain)
    {
        const auto result = std::from_chars(b, e, value);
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
    const size_t length = std::strlen(text);
    if (length == 0)
        return false;
    const unsigned char last = static_cast<unsigned char>(text[length - 1]);
    if (last >= 0x80)
    {
        // A non-ASCII direction: its upper case is decided by Qt.
        const QString decoded = QString::fromUtf8(text);
        const QChar letter = decoded.back().toUpper();
        const QByteArray fields = decoded.left(decoded.size() - 1).toUtf8();
        double magnitude = 0;
        if (!parseCoordinate((fields + 'N').constData(), magnitude))
            return false;
        value = letter == QLatin1Char('S') || letter == QLatin1Char('W') ? -magnitude : magnitude;
        return true;
    }
    const char letter = static_cast<char>(std::toupper(last));
    const char* end = text + length - 1;
    // Field i runs from starts[i] to the comma before starts[i + 1].
    const char* starts[4] = {text, nullptr, nullptr, nullptr};
    int fields = 1;
    for (const char* p = text; p != end; ++p)
    {
        if (*p != ',')
            continue;
        if (fields == 3)
            return false;
        starts[fields++] = p + 1;
    }
    starts[fields] = end + 1;
    auto whole = [&](int i) { return fieldLong(starts[i], starts[i + 1] - 1); };
    double degrees = 0;
    if (fields == 3)
        degrees = whole(0) + whole(1) / 60.0 + whole(2) / 3600.0;
    else if (fields == 2)
        degrees = whole(0) + fieldDouble(starts[1], end) / 60.0;
    else
        return false;
    value = letter == 'S' || letter == 'W' ? -degrees : degrees;
    return true;
}

// The first byte of a datum's data as the library reads it (big-endian
// copy); false when it holds none.
bool firstDataByte(const Exiv2::Exifdatum& datum, char& first)
{
    const size_t size = datum.size();
    if (size == 0)
        return false;
    Exiv2::byte small[16];
    std::vector<Exiv2::byte> large(size > sizeof small ? size : 0);
    Exiv2::byte* bytes = large.empty() ? small : large.data();
    datum.copy(bytes, Exiv2::bigEndian);
    first = static_cast<char>(bytes[0]);
    return true;
}

bool exifCoordinate(const Exiv2::ExifData& exif, const Exiv2::ExifKey& refKey, const Exiv2::ExifKey& key,
                    char negative, double& value)
{
    const auto ref = exif.findKey(refKey);
    char letter = 0;
    if (ref == exif.end() || !firstDataByte(*ref, letter))
        return false;
    const auto it = exif.findKey(key);
    if (it == exif.end() || it->count() != 3)
        return false;
    double result = 0;
    for (int i = 0; i < 3; ++i)
    {
        Exiv2::Rational r = Engine::toRational(it->value(), i);
        if (r.second == 0 && !(i == 2 && r.first == 0))
            return false;
        if (r.second == 0)
            r.second = 1;
        const double part = static_cast<double>(r.first) / r.second;
        result += i == 0 ? part : (part == -1 ? 0 : part / (i == 1 ? 60.0 : 3600.0));
    }
    value = letter == negative ? -result : result;
    return true;
}

bool readGps(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, ScanRecord& record)
{
    static const Exiv2::XmpKey altRef("Xmp.exif.GPSAltitudeRef"), alt("Xmp.exif.GPSAltitude"),
        lat("Xmp.exif.GPSLatitude"), lon("Xmp.exif.GPSLongitude");
    static const Exiv2::ExifKey exifAltRef("Exif.GPSInfo.GPSAltitudeRef"), exifAlt("Exif.GPSInfo.GPSAltitude"),
        latRef("Exif.GPSInfo.GPSLatitudeRef"), exifLat("Exif.GPSInfo.GPSLatitude"),
        lonRef("Exif.GPSInfo.GPSLongitudeRef"), exifLon("Exif.GPSInfo.GPSLongitude");

    // Altitude: the XMP fraction "n/d" when it and its reference are there,
    // else the Exif rational; 0 when absent or of a zero denominator.
    record.altitude = 0;
    const auto xr = xmp.findKey(altRef);
    const auto xa = xr != xmp.end() ? xmp.findKey(alt) : xmp.end();
    const std::string refText = xr != xmp.end() ? xr->toString() : std::string();
    const std::string altText = xa != xmp.end() ? xa->toString() : std::string();
    if (*refText.c_str() && *altText.c_str())
    {
        const char* text = altText.c_str();
        const char* end = text + std::strlen(text);
        const char* slash = std::find(text, end, '/');
        const char* denominatorEnd = slash == end ? end : std::find(slash + 1, end, '/');
        const double num = fieldDouble(text, slash);
        const double den = slash == end ? 0 : fieldDouble(slash + 1, denominatorEnd);
        if (den != 0)
            record.altitude = std::strcmp(refText.c_str(), "1") == 0 ? -(num / den) : num / den;
    }
    else
    {
        const auto er = exif.findKey(exifAltRef);
        char below = 0;
        if (er != exif.end() && firstDataByte(*er, below))
        {
            const auto ea = exif.findKey(exifAlt);
            if (ea != exif.end() && ea->count() > 0)
            {
                const Exiv2::Rational r = Engine::toRational(ea->value(), 0);
                if (r.second != 0)
                {
                    const double altitude = static_cast<double>(r.first) / static_cast<double>(r.second);
                    record.altitude = below == 1 ? -altitude : altitude;
                }
            }
        }
    }

    auto coordinate = [&](const Exiv2::XmpKey& key, const Exiv2::ExifKey& ref, const Exiv2::ExifKey& exifKey,
                          char negative, double& value) {
        const auto it = xmp.findKey(key);
        if (it != xmp.end() && parseCoordinate(it->toString().c_str(), value))
            return true;
        return exifCoordinate(exif, ref, exifKey, negative, value);
    };
    return coordinate(lat, latRef, exifLat, 'S', record.latitude)
        && coordinate(lon, lonRef, exifLon, 'W', record.longitude);
}

QStringList readIptcKeywords(const Exiv2::IptcData& iptc)
{
    QStringList keywords;
    for (const auto& datum : iptc)
        if (datum.record() == Exiv2::IptcDataSets::application2 && datum.tag() == Exiv2::IptcDataSets::Keywords)
            keywords << QString::fromUtf8(datum.toString().c_str());
    return keywords;
}

QStringList readXmpKeywords(const Exiv2::XmpData& xmp)
{
    static const Exiv2::XmpKey key("Xmp.dc.subject");
    QStringList keywords;
    const auto it = xmp.findKey(key);
    if (it == xmp.end() || it->typeId() != Exiv2::xmpBag)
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
            if (!((c >= 32 && c <= 126) || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 27))
                return QString::fromLocal8Bit(text);
            ++p;
            continue;
        }
        int follow = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3
                   : (c & 0xfc) == 0xf8 ? 4 : (c & 0xfe) == 0xfc ? 5 : -1;
        if (follow < 0)
            return QString::fromLocal8Bit(text);
        ++p;
        bool complete = true;
        for (; follow > 0; --follow, ++p)
        {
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

QString readCaption(const Exiv2::ExifData& exif)
{
    static const Exiv2::ExifKey userComment("Exif.Photo.UserComment");
    static const Exiv2::ExifKey description("Exif.Image.ImageDescription");
    if (exif.empty())
        return QString();
    auto it = exif.findKey(userComment);
    if (it != exif.end())
    {
        const QString text = decodeComment(*it);
        if (!text.trimmed().isEmpty())
            return text;
    }
    it = exif.findKey(description);
    if (it == exif.end())
        return QString();
    const QString text = decodeComment(*it);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("SONY DSC")
        || trimmed == QLatin1String("OLYMPUS DIGITAL CAMERA") || trimmed == QLatin1String("MINOLTA DIGITAL CAMERA"))
        return QString();
    return text;
}

QMap<QString, QString> readExifList(const Exiv2::ExifData& exif)
{
    QMap<QString, QString> list;
    for (const auto& datum : exif)
    {
        const QString key = QString::fromLatin1(datum.key().c_str());
        QString value;
        if (datum.groupName() == "Photo" && datum.tag() == 0x9286)
        {
            value = decodeComment(datum);
        }
        else if (datum.groupName() == "Image" && datum.tag() == 0x935c)
        {
            value = QString::number(static_cast<qlonglong>(datum.size()));
        }
        else
        {
            std::ostringstream os; // fresh: some print functions leave their precision set
            os << datum;
            value = QString::fromLocal8Bit(os.str().c_str());
        }
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        list.insert(key, value);
    }
    return list;
}

} // namespace

namespace RawRead
{
QDateTime dateTime(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc)
{
    return readDateTime(exif, xmp, iptc);
}
int orientation(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    return readOrientation(exif, xmp);
}
QSize dimensions(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    return readDimensions(exif, xmp);
}
bool gps(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, ScanRecord& record)
{
    return readGps(exif, xmp, record);
}
} // namespace RawRead

bool scanRaw(const QString& path, ScanRecord& record)
{
    try
    {
        Engine::ImagePtr image = Engine::openLocalFile(path);
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const Exiv2::IptcData& iptc = image->iptcData();
        const Exiv2::XmpData& xmp = image->xmpData();
        if (Items::dateTime)
            record.dateTime = readDateTime(exif, xmp, iptc);
        if (Items::orientation)
            record.orientation = readOrientation(exif, xmp);
        if (Items::dimensions)
            record.dimensions = readDimensions(exif, xmp);
        if (Items::gps)
            record.hasGps = readGps(exif, xmp, record);
        if (Items::iptcKeywords)
            record.iptcKeywords = readIptcKeywords(iptc);
        if (Items::xmpKeywords)
            record.xmpKeywords = readXmpKeywords(xmp);
        if (Items::caption)
            record.caption = readCaption(exif);
        if (Items::exifList)
            record.exifList = readExifList(exif);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

quint64 checksum(const ScanRecord& r)
{
    quint64 h = 1469598103934665603ULL;
    auto mix = [&h](quint64 v) {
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
        mix(static_cast<quint64>(s.size()));
    };
    mix(r.dateTime.isValid() ? static_cast<quint64>(r.dateTime.toMSecsSinceEpoch()) : 0);
    mix(static_cast<quint64>(r.orientation));
    mix(static_cast<quint64>(r.dimensions.width()) << 32 ^ static_cast<quint32>(r.dimensions.height()));
    mix(r.hasGps);
    if (r.hasGps)
    {
        mix(static_cast<quint64>(std::llround(r.latitude * 1e5)));
        mix(static_cast<quint64>(std::llround(r.longitude * 1e5)));
        mix(static_cast<quint64>(std::llround(r.altitude * 100)));
    }
    for (const QString& s : r.iptcKeywords)
        text(s);
    for (const QString& s : r.xmpKeywords)
        text(s);
    text(r.caption);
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
    const QStringList names = dir.entryList({QStringLiteral("*.JPG"), QStringLiteral("*.tif"), QStringLiteral("*.png")},
                                            QDir::Files, QDir::Name);
    for (const QString& name : names)
        files << dir.filePath(name);
    return files;
}

} // namespace Bench

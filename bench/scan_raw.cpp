// The scan through the raw engine, written as a careful application would:
// one image object, every family read in place, engine keys built once, no
// copies of the metadata. It follows the library's documented reading rules,
// so the two sides produce the same record.

#include "scan.h"

#include "core/enginecompat_p.h"

#include <QDir>

#include <cmath>
#include <cstring>
#include <sstream>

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

bool xmpInteger(const Exiv2::XmpData& xmp, const Exiv2::XmpKey& key, long& value)
{
    const auto it = xmp.findKey(key);
    if (it == xmp.end())
        return false;
    bool ok = false;
    value = QString::fromUtf8(it->toString().c_str()).replace(QLatin1Char('\n'), QLatin1Char(' ')).toLong(&ok, 10);
    return ok;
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
    long value = 0;
    if (xmpInteger(xmp, xmpKey, value))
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
        if (xmpInteger(xmp, xmpKeys.keys[i], width) && xmpInteger(xmp, xmpKeys.keys[i + 1], height))
            return QSize(static_cast<int>(width), static_cast<int>(height));
    return QSize(-1, -1);
}

// XMP coordinate text: "D,M,SK" or "D,M.mK".
bool parseCoordinate(const std::string& text, double& value)
{
    if (text.size() < 4)
        return false;
    const char letter = text.back();
    double parts[3] = {0, 0, 0};
    int n = 0;
    const char* p = text.c_str();
    const char* end = p + text.size() - 1;
    while (p < end && n < 3)
    {
        char* next = nullptr;
        parts[n++] = std::strtod(p, &next);
        if (next == p)
            return false;
        p = next;
        if (p < end && *p == ',')
            ++p;
    }
    if (n < 2 || p != end)
        return false;
    value = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    if (letter == 'S' || letter == 'W')
        value = -value;
    return letter == 'N' || letter == 'S' || letter == 'E' || letter == 'W';
}

bool exifCoordinate(const Exiv2::ExifData& exif, const Exiv2::ExifKey& refKey, const Exiv2::ExifKey& key,
                    double& value)
{
    const auto ref = exif.findKey(refKey);
    const auto it = exif.findKey(key);
    if (ref == exif.end() || ref->size() == 0 || it == exif.end() || it->count() != 3)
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
    const std::string letter = ref->toString();
    value = !letter.empty() && (letter[0] == 'S' || letter[0] == 'W') ? -result : result;
    return true;
}

bool readGps(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, ScanRecord& record)
{
    static const Exiv2::XmpKey altRef("Xmp.exif.GPSAltitudeRef"), alt("Xmp.exif.GPSAltitude"),
        lat("Xmp.exif.GPSLatitude"), lon("Xmp.exif.GPSLongitude");
    static const Exiv2::ExifKey exifAltRef("Exif.GPSInfo.GPSAltitudeRef"), exifAlt("Exif.GPSInfo.GPSAltitude"),
        latRef("Exif.GPSInfo.GPSLatitudeRef"), exifLat("Exif.GPSInfo.GPSLatitude"),
        lonRef("Exif.GPSInfo.GPSLongitudeRef"), exifLon("Exif.GPSInfo.GPSLongitude");

    record.altitude = 0;
    const auto xr = xmp.findKey(altRef);
    const auto xa = xmp.findKey(alt);
    const std::string refText = xr != xmp.end() ? xr->toString() : std::string();
    const std::string altText = xa != xmp.end() ? xa->toString() : std::string();
    if (!refText.empty() && !altText.empty())
    {
        const size_t slash = altText.find('/');
        const double num = std::strtod(altText.c_str(), nullptr);
        const double den = slash == std::string::npos ? 0 : std::strtod(altText.c_str() + slash + 1, nullptr);
        if (den != 0)
            record.altitude = refText == "1" ? -num / den : num / den;
    }
    else
    {
        const auto er = exif.findKey(exifAltRef);
        const auto ea = exif.findKey(exifAlt);
        if (er != exif.end() && er->size() > 0 && ea != exif.end() && ea->count() > 0)
        {
            const Exiv2::Rational r = Engine::toRational(ea->value(), 0);
            if (r.second != 0)
                record.altitude = (Engine::toInt64(er->value(), 0) == 1 ? -1.0 : 1.0) * r.first / r.second;
        }
    }

    auto coordinate = [&](const Exiv2::XmpKey& key, const Exiv2::ExifKey& ref, const Exiv2::ExifKey& exifKey,
                          double& value) {
        const auto it = xmp.findKey(key);
        if (it != xmp.end() && parseCoordinate(it->toString(), value))
            return true;
        return exifCoordinate(exif, ref, exifKey, value);
    };
    return coordinate(lat, latRef, exifLat, record.latitude)
        && coordinate(lon, lonRef, exifLon, record.longitude);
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

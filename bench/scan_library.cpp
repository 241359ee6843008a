// The scan through the library's public interface, as a photo manager calls it.

#include "scan.h"

#include <pictavo/pictavo.h>

namespace Bench
{

using PictavoIface::Pictavo;

namespace
{

QDateTime readDateTime(const Pictavo& meta)
{
    for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"})
    {
        const QDateTime value = QDateTime::fromString(meta.getExifTagString(key), Qt::ISODate);
        if (value.isValid())
            return value;
    }
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.exif.DateTimeDigitized", "Xmp.photoshop.DateCreated",
                            "Xmp.xmp.CreateDate", "Xmp.tiff.DateTime", "Xmp.xmp.ModifyDate",
                            "Xmp.xmp.MetadataDate", "Xmp.video.DateTimeOriginal", "Xmp.video.DateUTC",
                            "Xmp.video.ModificationDate", "Xmp.video.DateTimeDigitized"})
    {
        const QDateTime value = QDateTime::fromString(meta.getXmpTagString(key), Qt::ISODate);
        if (value.isValid())
            return value;
    }
    return QDateTime();
}

bool xmpInteger(const Pictavo& meta, const char* key, long& value)
{
    bool ok = false;
    value = meta.getXmpTagString(key, true).toLong(&ok, 10);
    return ok;
}

int readOrientation(const Pictavo& meta)
{
    long value = 0;
    if (xmpInteger(meta, "Xmp.tiff.Orientation", value))
        return static_cast<int>(value);
    for (const char* key : {"Exif.MinoltaCs7D.Rotation", "Exif.MinoltaCs5D.Rotation"})
        if (meta.getExifTagLong(key, value))
            return value == 76 ? 6 : value == 82 ? 8 : 1;
    if (meta.getExifTagLong("Exif.Image.Orientation", value))
        return static_cast<int>(value);
    return 0;
}

QSize readDimensions(const Pictavo& meta)
{
    long width = 0, height = 0;
    if (meta.getExifTagLong("Exif.Photo.PixelXDimension", width)
        && meta.getExifTagLong("Exif.Photo.PixelYDimension", height))
        return QSize(static_cast<int>(width), static_cast<int>(height));
    if (meta.getExifTagLong("Exif.Image.ImageWidth", width) && meta.getExifTagLong("Exif.Image.ImageLength", height))
        return QSize(static_cast<int>(width), static_cast<int>(height));
    if (xmpInteger(meta, "Xmp.tiff.ImageWidth", width) && xmpInteger(meta, "Xmp.tiff.ImageLength", height))
        return QSize(static_cast<int>(width), static_cast<int>(height));
    if (xmpInteger(meta, "Xmp.exif.PixelXDimension", width) && xmpInteger(meta, "Xmp.exif.PixelYDimension", height))
        return QSize(static_cast<int>(width), static_cast<int>(height));
    return QSize(-1, -1);
}

bool exifCoordinate(const Pictavo& meta, const char* refKey, const char* key, double& value)
{
    const QByteArray ref = meta.getExifTagData(refKey);
    if (ref.isEmpty())
        return false;
    double result = 0;
    for (int i = 0; i < 3; ++i)
    {
        long num = 0, den = 0;
        if (!meta.getExifTagRational(key, num, den, i))
            return false;
        if (den == 0 && !(i == 2 && num == 0))
            return false;
        const double part = den == 0 ? 0.0 : static_cast<double>(num) / den;
        result += i == 0 ? part : (part == -1 ? 0 : part / (i == 1 ? 60.0 : 3600.0));
    }
    value = ref.at(0) == 'S' || ref.at(0) == 'W' ? -result : result;
    return true;
}

bool readGps(const Pictavo& meta, ScanRecord& record)
{
    record.altitude = 0;
    const QString ref = meta.getXmpTagString("Xmp.exif.GPSAltitudeRef", true);
    const QString alt = ref.isEmpty() ? QString() : meta.getXmpTagString("Xmp.exif.GPSAltitude", true);
    if (!ref.isEmpty() && !alt.isEmpty())
    {
        const double num = alt.section(QLatin1Char('/'), 0, 0).toDouble();
        const double den = alt.section(QLatin1Char('/'), 1, 1).toDouble();
        if (den != 0)
            record.altitude = ref == QLatin1String("1") ? -num / den : num / den;
    }
    else
    {
        const QByteArray exifRef = meta.getExifTagData("Exif.GPSInfo.GPSAltitudeRef");
        long num = 0, den = 0;
        if (!exifRef.isEmpty() && meta.getExifTagRational("Exif.GPSInfo.GPSAltitude", num, den) && den != 0)
            record.altitude = (exifRef.at(0) == 1 ? -1.0 : 1.0) * num / den;
    }
    auto coordinate = [&](const char* key, const char* refKey, const char* exifKey, double& value) {
        if (Pictavo::convertFromGPSCoordinateString(meta.getXmpTagString(key, true), &value))
            return true;
        return exifCoordinate(meta, refKey, exifKey, value);
    };
    return coordinate("Xmp.exif.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude",
                      record.latitude)
        && coordinate("Xmp.exif.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude",
                      record.longitude);
}

} // namespace

bool scanLibrary(const QString& path, ScanRecord& record)
{
    Pictavo meta;
    if (!meta.load(path))
        return false;
    if (Items::dateTime)
        record.dateTime = readDateTime(meta);
    if (Items::orientation)
        record.orientation = readOrientation(meta);
    if (Items::dimensions)
        record.dimensions = readDimensions(meta);
    if (Items::gps)
        record.hasGps = readGps(meta, record);
    if (Items::iptcKeywords)
        record.iptcKeywords = meta.getIptcKeywords();
    if (Items::xmpKeywords)
        record.xmpKeywords = meta.getXmpKeywords();
    if (Items::caption)
        record.caption = meta.getExifComment();
    if (Items::exifList)
        record.exifList = meta.getExifTagsDataList();
    return true;
}

} // namespace Bench

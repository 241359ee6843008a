// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The scan job of a photo manager importing a collection: for each file, load
// it and read the date and time, orientation, dimensions, GPS position, IPTC
// and XMP keywords, the caption and the Exif data list. Done once through the
// library and once through the raw engine; both fill the same record, so that
// one checksum shows they read the same things.

#include <QDateTime>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace Exiv2
{
class ExifData;
class IptcData;
class XmpData;
} // namespace Exiv2

namespace Bench
{

/// What the scan reads of one file.
struct ScanRecord
{
    QDateTime dateTime;
    int orientation = 0;
    QSize dimensions{-1, -1};
    bool hasGps = false;
    double altitude = 0, latitude = 0, longitude = 0;
    QStringList iptcKeywords;
    QStringList xmpKeywords;
    QString caption;
    QMap<QString, QString> exifList;
};

/// The parts of the scan. A part is read by both sides or by neither, so the
/// two always do the same work.
namespace Items
{
constexpr bool dateTime = true;
constexpr bool orientation = true;
constexpr bool dimensions = true;
constexpr bool gps = true;
constexpr bool iptcKeywords = true;
constexpr bool xmpKeywords = true;
constexpr bool caption = true;
constexpr bool exifList = true;
} // namespace Items

/// Reads @p path through the library. False when it could not be loaded.
bool scanLibrary(const QString& path, ScanRecord& record);
/// Reads @p path through the raw engine, with the same rules.
bool scanRaw(const QString& path, ScanRecord& record);

/// The raw side's readers of the composite properties, for the
/// per-operation benchmarks.
namespace RawRead
{
QDateTime dateTime(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc);
int orientation(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp);
QSize dimensions(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp);
/// Fills the altitude, latitude and longitude of @p record; true when both
/// coordinates were found.
bool gps(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, ScanRecord& record);
} // namespace RawRead

/// A 64-bit digest of a record (positions rounded to 1e-5 degrees and 1 cm).
quint64 checksum(const ScanRecord& record);

/// The image files of the data set folder, sorted by name.
QStringList dataSetFiles(const QString& folder);

} // namespace Bench

// SPDX-License-Identifier: GPL-2.0-or-later
// The scan through the library's public interface, as a photo manager calls it:
// one composite getter per property, then the keyword lists, the caption and
// the Exif data list.

#include "scan.h"

#include <pictavo/pictavo.h>

namespace Bench
{

using PictavoIface::Pictavo;

bool scanLibrary(const QString& path, ScanRecord& record)
{
    Pictavo meta;
    if (!meta.load(path))
        return false;
    if (Items::dateTime)
        record.dateTime = meta.getImageDateTime();
    if (Items::orientation)
        record.orientation = meta.getImageOrientation();
    if (Items::dimensions)
        record.dimensions = meta.getImageDimensions();
    if (Items::gps)
        record.hasGps = meta.getGPSInfo(record.altitude, record.latitude, record.longitude);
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

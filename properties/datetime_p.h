// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// What loading needs of the date and time rules: the Exif dates the engine
// makes of an XMP file's dates.

#include "core/enginecompat_p.h"

namespace PictavoIface
{

/// When @p image is an XMP file (a sidecar or a standalone packet), puts the
/// XMP's own dates back into the Exif dates the engine presents for them
/// ("Exif.Image.DateTime" from "Xmp.xmp.ModifyDate",
/// "Exif.Photo.DateTimeOriginal" from "Xmp.photoshop.DateCreated",
/// "Exif.Photo.DateTimeDigitized" from "Xmp.xmp.CreateDate"). The engine
/// converts a zoned XMP date into this machine's local time, which drops the
/// zone and makes what a file says depend on where it is read. Each such Exif
/// date takes the wall-clock time the XMP states, its sub-second tag the XMP's
/// fraction and its offset tag the XMP's zone (each removed when the XMP
/// states none). Dates Qt cannot read are left as the engine made them; any
/// other image is left alone.
void restateXmpDatesInExif(Exiv2::Image& image);

/// For each Exif date that @p source holds, the tags completing it (its
/// sub-second and offset tags) take the state they have in @p source in
/// @p target: copied when present, removed when absent, so that a date
/// merged from a sidecar never pairs with the offset of the one it replaced.
void mergeExifDateCompanions(Exiv2::ExifData& target, const Exiv2::ExifData& source);

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The Exif comment decoder shared by the comment, Exif and XMP accessors;
// the text rules it follows are in core/text_p.h.

#include "core/text_p.h"

#include <exiv2/exiv2.hpp>

#include <QString>

namespace PictavoIface
{

/// The text of an Exif comment value ("Exif.Photo.UserComment"), decoded by
/// the character set named in its "charset=" prefix. Null (and a report) on
/// failure.
QString decodeExifComment(const Exiv2::Exifdatum& datum);

/// True for the description texts cameras write on their own ("SONY DSC",
/// "OLYMPUS DIGITAL CAMERA"...), given trimmed: they describe no picture.
bool isCameraDefaultDescription(const QString& trimmed);

} // namespace PictavoIface

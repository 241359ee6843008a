#pragma once

// Text decoders shared by the comment, Exif and XMP accessors.

#include <exiv2/exiv2.hpp>

#include <QByteArray>
#include <QString>

namespace PictavoIface
{

/// Bytes as text: UTF-8 when they hold at least one well-formed multi-byte
/// sequence and only text characters below 128, else the local 8-bit
/// encoding. Stops at the first NUL; null for no bytes.
QString decodeTextBytes(const QByteArray& bytes);

/// The text of an Exif comment value ("Exif.Photo.UserComment"), decoded by
/// the character set named in its "charset=" prefix. Null (and a report) on
/// failure.
QString decodeExifComment(const Exiv2::Exifdatum& datum);

/// True for the description texts cameras write on their own ("SONY DSC",
/// "OLYMPUS DIGITAL CAMERA"...), given trimmed: they describe no picture.
bool isCameraDefaultDescription(const QString& trimmed);

} // namespace PictavoIface

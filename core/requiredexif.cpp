// SPDX-License-Identifier: GPL-2.0-or-later
// The tags the Exif standard requires of each directory, added when a write
// creates that directory, with the values other writers give them. A
// directory the file already had is left as it is, even where it lacks some
// of them: what a camera or another program stored there is not second-guessed.

#include "core/consistency_p.h"
#include "core/enginecompat_p.h"

#include <string>

namespace PictavoIface
{

namespace
{

/// Adds the datum @p key with @p value unless the data holds one already.
void addMissing(Exiv2::ExifData& exif, const char* key, const Exiv2::Value& value)
{
    const Exiv2::ExifKey exifKey(key);
    if (exif.findKey(exifKey) == exif.end())
        exif.add(exifKey, &value);
}

/// An undefined value of the given bytes (version texts, component codes).
Exiv2::DataValue bytes(const char* data, int size)
{
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(reinterpret_cast<const Exiv2::byte*>(data), size);
    return value;
}

Exiv2::URationalValue rational(uint32_t numerator)
{
    Exiv2::URationalValue value;
    value.value_.push_back(Exiv2::URational(numerator, 1));
    return value;
}

Exiv2::UShortValue shortValue(uint16_t number)
{
    return Exiv2::UShortValue(number);
}

/// 72 dots per inch, the resolution the Exif standard gives as its default.
void addResolution(Exiv2::ExifData& exif, const char* group)
{
    const std::string prefix = std::string("Exif.") + group + '.';
    addMissing(exif, (prefix + "XResolution").c_str(), rational(72));
    addMissing(exif, (prefix + "YResolution").c_str(), rational(72));
    addMissing(exif, (prefix + "ResolutionUnit").c_str(), shortValue(2));
}

} // namespace

ExifDirectories exifDirectoriesOf(const Exiv2::ExifData& exif)
{
    ExifDirectories directories;
    // Any Exif at all is written with a main directory.
    directories.image = !exif.empty();
    for (const Exiv2::Exifdatum& datum : exif)
    {
        const std::string group = datum.groupName();
        directories.photo = directories.photo || group == "Photo" || group == "Iop";
        directories.thumbnail = directories.thumbnail || group == "Thumbnail";
        directories.gps = directories.gps || group == "GPSInfo";
    }
    return directories;
}

void addRequiredExifTags(Exiv2::Image& image, const ExifDirectories& existing)
{
    // A sidecar holds Exif as XMP properties, a CRW as CIFF records: neither
    // has Exif directories.
    const std::string mimeType = image.mimeType();
    if (mimeType == "application/rdf+xml" || mimeType == "image/x-canon-crw"
        || !Engine::isWritable(image, Exiv2::mdExif))
        return;

    Exiv2::ExifData& exif = image.exifData();
    const ExifDirectories written = exifDirectoriesOf(exif);
    // The tags that describe compressed pixel data are required of JPEG
    // files only: TIFF readers reject them, and other formats carry no such
    // requirement.
    const bool jpeg = mimeType == "image/jpeg";

    if (written.image && !existing.image)
    {
        addResolution(exif, "Image");
        if (jpeg)
            addMissing(exif, "Exif.Image.YCbCrPositioning", shortValue(1)); // centred
    }
    if (written.photo && !existing.photo)
    {
        addMissing(exif, "Exif.Photo.ExifVersion", bytes("0232", 4));
        addMissing(exif, "Exif.Photo.FlashpixVersion", bytes("0100", 4));
        // Nothing is known of the colours: "uncalibrated", not a claim of sRGB.
        addMissing(exif, "Exif.Photo.ColorSpace", shortValue(0xffff));
        if (jpeg)
        {
            addMissing(exif, "Exif.Photo.ComponentsConfiguration", bytes("\x01\x02\x03\x00", 4)); // Y Cb Cr
            const auto width = static_cast<uint32_t>(image.pixelWidth());
            const auto height = static_cast<uint32_t>(image.pixelHeight());
            if (width > 0 && height > 0)
            {
                addMissing(exif, "Exif.Photo.PixelXDimension", Exiv2::ULongValue(width));
                addMissing(exif, "Exif.Photo.PixelYDimension", Exiv2::ULongValue(height));
            }
        }
    }
    if (written.thumbnail && !existing.thumbnail)
        addResolution(exif, "Thumbnail");
    if (written.gps && !existing.gps)
    {
        Exiv2::DataValue version(Exiv2::unsignedByte);
        version.read("2 3 0 0");
        addMissing(exif, "Exif.GPSInfo.GPSVersionID", version);
    }
}

} // namespace PictavoIface

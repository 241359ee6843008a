// SPDX-License-Identifier: GPL-2.0-or-later
// The Exif thumbnail and the TIFF sub-image thumbnail, kept in the container's
// Exif data until saving writes them.

#include "core/pictavo_p.h"
#include "previews/decode_p.h"
#include "previews/jpeg_p.h"
#include "properties/properties_p.h"

#include <pictavo/rotationmatrix.h>

#include <QDebug>

namespace PictavoIface
{

// Gives a null image when there is no Exif data or nothing could be decoded. The guarded step's
// own result is dropped, so a null image is the only sign of failure a caller gets.
QImage Pictavo::getExifThumbnail(bool turnUpright) const
{
    QImage thumbnail;
    d->guardedStep(QStringLiteral("Cannot get Exif Thumbnail using Exiv2 "), [&] {
        const Exiv2::ExifData& exif = d->exif();
        if (exif.empty())
            return;

        thumbnail = decodeWithinLimit(Engine::toByteArray(Exiv2::ExifThumbC(exif).copy()));
        if (!turnUpright || thumbnail.isNull())
            return;

        // The thumbnail's own orientation wins over the main image's.
        auto datum = exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.Orientation"));
        // The main image's tag is consulted only when the thumbnail's tag is absent; one that is
        // present but unreadable leaves the thumbnail unturned.
        if (datum == exif.end())
            datum = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        uint32_t orientation = 0;
        if (datum == exif.end() || !exifFirstComponent(&*datum, orientation))
            return;

        qCDebug(pictavoLog) << "Exif Thumbnail Orientation: " << orientation;
        // Codes beyond the known eight need no turn (and are no enumerator).
        if (orientation <= OrientationLeftBottom)
            rotateExifQImage(thumbnail, static_cast<ImageOrientation>(orientation));
    });
    return thumbnail;
}

// Turns the image in place; false means it was left as it was because the orientation needs no
// turn.
bool Pictavo::rotateExifQImage(QImage& image, ImageOrientation orientation) const
{
    if (orientation < OrientationTopRight)
        return false;
    // Exif orientations are quarter turns and mirrorings, which move whole pixels, so smoothing
    // would gain nothing.
    image = image.transformed(RotationMatrix::toTransform(orientation), Qt::FastTransformation);
    return true;
}

bool Pictavo::setExifThumbnail(const QImage& thumbnail, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    if (thumbnail.isNull())
        return removeExifThumbnail();

    // Encoded before the Exif data is touched, so a failed encoding keeps the old thumbnail.
    const QByteArray jpeg = encodeJpeg(thumbnail);
    if (jpeg.isEmpty())
        return false;
    return d->guardedStep(QStringLiteral("Cannot set Exif Thumbnail using Exiv2 "), [&] {
        Exiv2::ExifThumb(d->exif()).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()),
                                                     jpeg.size());
    });
}

bool Pictavo::removeExifThumbnail() const
{
    return d->guardedStep(QStringLiteral("Cannot remove Exif Thumbnail using Exiv2 "),
                          [&] { Exiv2::ExifThumb(d->exif()).erase(); });
}

bool Pictavo::setTiffThumbnail(const QImage& thumbnail, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    // Runs ahead of the checks below, so the Exif thumbnail is gone even when they make this call
    // return false.
    removeExifThumbnail();

    return d->guarded(QStringLiteral("Cannot set TIFF Thumbnail using Exiv2 "), false, [&] {
        Exiv2::ExifData& exif = d->exif();

        // A sub-image directory only makes sense beside a main image.
        const auto marker = exif.findKey(Exiv2::ExifKey("Exif.Image.NewSubfileType"));
        uint32_t subfileType = 0;
        // The tag must hold exactly one value, 0, which is TIFF's mark for a full-resolution
        // image. The throw ends in the false handed to guarded.
        if (marker == exif.end() || marker->count() != 1 || !exifFirstComponent(&*marker, subfileType)
            || subfileType != 0)
            throw Exiv2::Error(Exiv2::ErrorCode::kerErrorMessage,
                               "Exif.Image.NewSubfileType missing or not set as main image");

        // The whole group goes, so no tag of an older sub-image is left describing the new JPEG.
        // Erasing yields the next position, hence the step forward only in the other branch.
        for (auto it = exif.begin(); it != exif.end();)
        {
            if (it->groupName() == "SubImage1")
                it = exif.erase(it);
            else
                ++it;
        }

        if (thumbnail.isNull())
            return false;
        const QByteArray jpeg = encodeJpeg(thumbnail);
        if (jpeg.isEmpty())
            return false;

        // The offset is a placeholder carrying the bytes: the engine places
        // them and writes the real offset when it writes the file.
        Exiv2::ULongValue offset;
        offset.read("0");
        // Has to precede the assignment to the Exif key, which stores a copy of the value together
        // with its data area.
        offset.setDataArea(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), jpeg.size());
        exif["Exif.SubImage1.JPEGInterchangeFormat"] = offset;
        exif["Exif.SubImage1.JPEGInterchangeFormatLength"] = static_cast<uint32_t>(jpeg.size());
        // The casts choose the stored TIFF type, here a SHORT and LONG for the length and subfile
        // type. In TIFF, 6 is the JPEG compression that goes with the JPEGInterchangeFormat tags.
        exif["Exif.SubImage1.Compression"] = static_cast<uint16_t>(6);
        // 1 marks a reduced-resolution image, against the 0 required of the main one.
        exif["Exif.SubImage1.NewSubfileType"] = static_cast<uint32_t>(1);
        return true;
    });
}

} // namespace PictavoIface

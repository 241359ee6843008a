// SPDX-License-Identifier: GPL-2.0-or-later
// The image orientation: read from the first of XMP, two camera maker-note
// tags and the Exif main image; written to Exif and XMP at once, with the
// maker-note rotations that would contradict it removed and the Exif
// thumbnail's orientation carried along.

#include "core/pictavo_p.h"
#include "properties/properties_p.h"

#include <pictavo/rotationmatrix.h>

#include <QDebug>

namespace PictavoIface
{

namespace
{

const char* const makerNoteRotationKeys[] = {"Exif.MinoltaCs7D.Rotation", "Exif.MinoltaCs5D.Rotation"};

/// The maker notes record only the two turns; anything else is upright.
Pictavo::ImageOrientation fromMakerNoteRotation(uint32_t code)
{
    switch (code)
    {
        case 76:
            return Pictavo::OrientationRightTop;
        case 82:
            return Pictavo::OrientationLeftBottom;
        default:
            return Pictavo::OrientationTopLeft;
    }
}

void noteSource(const char* key, long value)
{
    qCDebug(pictavoLog).nospace() << "Orientation => " << key << " => " << value;
}

/// The orientation whose matrix undoes that of @p orientation: the two
/// quarter turns undo each other, every other orientation undoes itself.
Pictavo::ImageOrientation inverseOf(Pictavo::ImageOrientation orientation)
{
    switch (orientation)
    {
        case Pictavo::OrientationRightTop:
            return Pictavo::OrientationLeftBottom;
        case Pictavo::OrientationLeftBottom:
            return Pictavo::OrientationRightTop;
        default:
            return orientation;
    }
}

} // namespace

Pictavo::ImageOrientation Pictavo::getImageOrientation() const
{
    return d->guarded(QStringLiteral("Cannot parse Exif Orientation tag using Exiv2 "), OrientationUnspecified, [&] {
        // The stored text: the printed form of this property is words
        // ("right, top").
        bool isNumber = false;
        const long xmpValue = xmpStoredText(d->xmp(), "Xmp.tiff.Orientation").toLong(&isNumber, 10);
        if (isNumber)
        {
            noteSource("Xmp.tiff.Orientation", xmpValue);
            return static_cast<ImageOrientation>(xmpValue);
        }

        const Exiv2::ExifData& exif = d->exif();
        uint32_t code = 0;
        for (const char* key : makerNoteRotationKeys)
        {
            if (exifFirstComponent(exif, key, code))
            {
                noteSource(key, static_cast<long>(code));
                return fromMakerNoteRotation(code);
            }
        }

        if (exifFirstComponent(exif, "Exif.Image.Orientation", code))
        {
            noteSource("Exif.Image.Orientation", static_cast<long>(code));
            return static_cast<ImageOrientation>(code);
        }
        return OrientationUnspecified;
    });
}

bool Pictavo::setImageOrientation(ImageOrientation orientation, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    if (static_cast<unsigned int>(orientation) > OrientationLeftBottom)
    {
        qCDebug(pictavoLog) << "Image orientation value is not correct!";
        return false;
    }

    return d->guardedStep(QStringLiteral("Cannot set Exif Orientation tag using Exiv2 "), [&] {
        // The orientation being replaced, as the getter reports it: the
        // thumbnail is turned by the change from it to the new one.
        uint32_t thumbnail = 0;
        const bool hasThumbnailOrientation = exifFirstComponent(d->exif(), "Exif.Thumbnail.Orientation", thumbnail);
        const ImageOrientation old = hasThumbnailOrientation ? getImageOrientation() : OrientationUnspecified;

        const uint16_t value = static_cast<uint16_t>(orientation);
        d->exif()["Exif.Image.Orientation"] = value;
        qCDebug(pictavoLog).nospace() << "Exif.Image.Orientation tag set to: " << value;

        setXmpTagString("Xmp.tiff.Orientation", QString::number(value), false);

        Exiv2::ExifData& exif = d->exif();
        for (const char* key : makerNoteRotationKeys)
        {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it != exif.end())
            {
                qCDebug(pictavoLog).nospace() << "Removing " << key << " tag";
                exif.erase(it);
            }
        }

        // The thumbnail keeps its own orientation, turned by the change the
        // image went through: first upright by its own code, then back to
        // the stored image by the old one, then shown by the new one. So a
        // thumbnail that agreed with the image keeps agreeing, and setting
        // the same orientation twice changes nothing. A code outside 2 to 8
        // stands for no turn.
        if (hasThumbnailOrientation)
        {
            RotationMatrix matrix(orientation);
            matrix *= inverseOf(old);
            matrix *= static_cast<ImageOrientation>(thumbnail);
            exif["Exif.Thumbnail.Orientation"] = static_cast<uint16_t>(matrix.exifOrientation());
        }
    });
}

} // namespace PictavoIface

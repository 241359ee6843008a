// SPDX-License-Identifier: GPL-2.0-or-later
// The star rating and the colour label. The rating is kept on three scales:
// XMP's own (-1 rejected, 0 unrated, 1 to 5 stars), the Exif stars (0 to 5)
// and the percent scale of the Exif percent tag and Microsoft's photo schema,
// which Windows reads and writes.

#include "core/pictavo_p.h"
#include "properties/properties_p.h"

#include <cmath>

namespace PictavoIface
{

namespace
{

const char xmpRatingKey[] = "Xmp.xmp.Rating";
const char exifRatingKey[] = "Exif.Image.Rating";
const char exifPercentKey[] = "Exif.Image.RatingPercent";
const char microsoftRatingKey[] = "Xmp.MicrosoftPhoto.Rating";
const char labelKey[] = "Xmp.xmp.Label";

/// The percent Windows writes for a number of stars (a rejected picture
/// has no stars there).
uint16_t percentOfStars(int stars)
{
    static const uint16_t percents[] = {0, 1, 25, 50, 75, 99};
    return stars <= 0 ? 0 : percents[stars];
}

/// The stars Windows shows for a percent.
int starsOfPercent(long percent)
{
    if (percent <= 0)
        return 0;
    if (percent <= 12)
        return 1;
    if (percent <= 37)
        return 2;
    if (percent <= 62)
        return 3;
    if (percent <= 87)
        return 4;
    return 5;
}

/// A whole number 0 to @p maximum from stored XMP text; false otherwise.
bool xmpWhole(const Exiv2::XmpData& xmp, const char* key, long maximum, long& value)
{
    bool isNumber = false;
    value = xmpStoredText(xmp, key).trimmed().toLong(&isNumber, 10);
    return isNumber && value >= 0 && value <= maximum;
}

} // namespace

int Pictavo::getImageRating() const
{
    return d->guarded(QStringLiteral("Cannot get image rating using Exiv2 "), int(RatingUnset), [&] {
        const Exiv2::XmpData& xmp = d->xmp();
        // A real number in the XMP basic schema; programs write whole ones.
        bool isNumber = false;
        const double xmpRating = xmpStoredText(xmp, xmpRatingKey).trimmed().toDouble(&isNumber);
        if (isNumber && std::isfinite(xmpRating) && xmpRating >= -1.0 && xmpRating <= 5.0)
            return static_cast<int>(std::lround(xmpRating));

        const Exiv2::ExifData& exif = d->exif();
        uint32_t stars = 0;
        if (exifFirstComponent(exif, exifRatingKey, stars) && stars <= 5)
            return static_cast<int>(stars);
        uint32_t percent = 0;
        if (exifFirstComponent(exif, exifPercentKey, percent) && percent <= 100)
            return starsOfPercent(static_cast<long>(percent));

        long microsoftPercent = 0;
        if (xmpWhole(xmp, microsoftRatingKey, 100, microsoftPercent))
            return starsOfPercent(microsoftPercent);
        return int(RatingUnset);
    });
}

bool Pictavo::setImageRating(int rating, bool withProgramId) const
{
    if (rating < RatingRejected || rating > RatingMaximum)
        return false;
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set image rating using Exiv2 "), [&] {
        const uint16_t stars = static_cast<uint16_t>(rating < 0 ? 0 : rating);
        const uint16_t percent = percentOfStars(rating);

        Exiv2::ExifData& exif = d->exif();
        exif[exifRatingKey] = stars;
        exif[exifPercentKey] = percent;

        replaceXmpText(d->xmp(), xmpRatingKey, std::to_string(rating));
        replaceXmpText(d->xmp(), microsoftRatingKey, std::to_string(percent));
    });
}

QString Pictavo::getImageColorLabel() const
{
    return d->guarded(QStringLiteral("Cannot get image color label using Exiv2 "), QString(),
                      [&] { return xmpStoredText(d->xmp(), labelKey); });
}

bool Pictavo::setImageColorLabel(const QString& label, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set image color label using Exiv2 "), [&] {
        if (label.isEmpty())
            eraseAllWithKey(d->xmp(), labelKey);
        else
            replaceXmpText(d->xmp(), labelKey, utf8Text(label));
    });
}

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

namespace PictavoIface
{

/**
 * One region of a picture, such as a face or a pet, as the region lists of
 * XMP hold it (the MWG region schema, and Microsoft's People schema when
 * reading).
 *
 * The frame: @c area is normalised to the image as stored, the pixel rows
 * and columns before the Exif orientation is applied. (0, 0) is the stored
 * image's top left corner and (1, 1) its bottom right one, so x runs along
 * the stored width and y along the stored height. Changing the orientation
 * tag does not move the pixels, so it leaves a region right as it is; to draw
 * a region on the upright picture, map it with the orientation's
 * RotationMatrix like the pixels. The MWG schema stores the centre of the
 * area and Microsoft's the top left corner; both are turned into this one
 * rectangle when read, and the centre is written back.
 */
struct PictavoRegion
{
    QRectF area; ///< normalised to the stored image, see above
    QString type; ///< "Face", "Pet", "Focus", "BarCode"; empty when none is recorded
    QString name; ///< the person or pet shown; may be empty
    QString description; ///< free text; may be empty

    bool operator==(const PictavoRegion& other) const
    {
        return area == other.area && type == other.type && name == other.name && description == other.description;
    }
    bool operator!=(const PictavoRegion& other) const { return !(*this == other); }
};

/// The regions of a picture in their stored order.
typedef QList<PictavoRegion> PictavoRegionList;

} // namespace PictavoIface

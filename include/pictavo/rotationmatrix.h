// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <pictavo/pictavo.h>
#include <pictavo/pictavo_export.h>
#include <pictavo/pictavoqt.h>

#include <QList>
#include <QTransform>

namespace PictavoIface
{

/**
 * A lossless orientation change of an image (mirrorings and turns by multiples
 * of 90 degrees) as an integer 2x2 matrix that composes by multiplication.
 *
 * The elements follow QTransform's convention: a point given as a row (x, y),
 * with y pointing down, goes to (x*m11 + y*m21, x*m12 + y*m22), so a clockwise
 * turn is clockwise on screen. Any four integers are a valid state; only the
 * eight orientation matrices have a known orientation. A plain value: copied
 * and assigned by value, no operation can fail.
 */
class PICTAVO_EXPORT RotationMatrix
{
public:
    /// Elementary actions. 3 and 4 are not members; they and every other value
    /// outside the enumeration stand for no action (the identity).
    enum TransformationAction : int
    {
        NoAction = 0, ///< (1, 0, 0, 1)
        MirrorLeftRight = 1, ///< (-1, 0, 0, 1)
        MirrorTopBottom = 2, ///< (1, 0, 0, -1)
        Turn90Clockwise = 5, ///< (0, 1, -1, 0)
        Turn180 = 6, ///< (-1, 0, 0, -1)
        Turn270Clockwise = 7 ///< (0, -1, 1, 0)
    };

    /// The identity.
    RotationMatrix();
    /// The matrix of @p action; the identity for a value outside the enumeration.
    RotationMatrix(TransformationAction action);
    /// The matrix that brings an image stored with @p orientation upright; the
    /// identity for 0, 1 and every value outside 2 to 8.
    RotationMatrix(Pictavo::ImageOrientation orientation);
    /// The given elements, by rows.
    RotationMatrix(int m11, int m12, int m21, int m22);

    /// Replaces all four elements, by rows.
    void set(int m11, int m12, int m21, int m22);
    /// True exactly when this is the identity (1, 0, 0, 1).
    bool isNoTransform() const;

    /// Replaces this matrix A by other * A: @p other's change is applied to a
    /// point before the one already held. The products wrap around in 32-bit
    /// arithmetic. Returns this object.
    RotationMatrix& operator*=(const RotationMatrix& other);
    /// The same as *= RotationMatrix(action).
    RotationMatrix& operator*=(TransformationAction action);
    /// *= with each action in list order, first element first; an empty list
    /// changes nothing.
    RotationMatrix& operator*=(QList<TransformationAction> actions);
    /// The same as *= RotationMatrix(orientation).
    RotationMatrix& operator*=(Pictavo::ImageOrientation orientation);

    /// True when all four elements are equal.
    bool operator==(const RotationMatrix& other) const;
    bool operator!=(const RotationMatrix& other) const;

    /// The actions that make up this matrix, in the order in which they are
    /// done to the image (transpose: turn 90 degrees clockwise, then mirror
    /// left-right). Empty for the identity and for every matrix that is not
    /// one of the eight orientation matrices.
    QList<TransformationAction> transformations() const;
    /// The orientation whose matrix this is: OrientationTopLeft for the
    /// identity, OrientationUnspecified for any matrix that is not one of the
    /// eight orientation matrices.
    Pictavo::ImageOrientation exifOrientation() const;

    /// toTransform(exifOrientation()).
    QTransform toTransform() const;
    /// The Qt transform that brings an image stored with @p orientation
    /// upright: its linear part is the orientation's matrix, with no
    /// translation. The identity for 0, 1 and values outside 2 to 8.
    static QTransform toTransform(Pictavo::ImageOrientation orientation);

    // QMatrix is obsolete in Qt 5.15; these two serve callers that still use it.
    // With Qt 6, which has no QMatrix, the type is QTransform (pictavoqt.h).
    /// toMatrix(exifOrientation()).
    QMatrix toMatrix() const;
    /// The affine part of toTransform(@p orientation), as QTransform::toAffine() gives it.
    static QMatrix toMatrix(Pictavo::ImageOrientation orientation);

private:
    // Exactly four elements, by rows; no other state.
    int m11;
    int m12;
    int m21;
    int m22;
};

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
// The orientation algebra: integer 2x2 matrices for mirrorings and quarter
// turns, their action lists, Exif orientation codes and Qt transforms.

#include <pictavo/rotationmatrix.h>

#include "core/qtcompat_p.h"

namespace PictavoIface
{

namespace
{

struct Elements
{
    int m11, m12, m21, m22;
};

constexpr Elements identity = {1, 0, 0, 1};

// Actions 1 to 7; 3 and 4 are no actions.
constexpr Elements actionMatrices[] = {
    {-1, 0, 0, 1}, // MirrorLeftRight
    {1, 0, 0, -1}, // MirrorTopBottom
    {1, 0, 0, 1}, // (3)
    {1, 0, 0, 1}, // (4)
    {0, 1, -1, 0}, // Turn90Clockwise
    {-1, 0, 0, -1}, // Turn180
    {0, -1, 1, 0}, // Turn270Clockwise
};

// Orientations 2 to 8.
constexpr Elements orientationMatrices[] = {
    {-1, 0, 0, 1}, // OrientationTopRight: mirror left-right
    {-1, 0, 0, -1}, // OrientationBottomRight: turn 180
    {1, 0, 0, -1}, // OrientationBottomLeft: mirror top-bottom
    {0, 1, 1, 0}, // OrientationLeftTop: transpose
    {0, 1, -1, 0}, // OrientationRightTop: turn 90 clockwise
    {0, -1, -1, 0}, // OrientationRightBottom: transverse
    {0, -1, 1, 0}, // OrientationLeftBottom: turn 270 clockwise
};

template <size_t N>
constexpr Elements lookUp(const Elements (&table)[N], int value, int first)
{
    return value >= first && value < first + int(N) ? table[value - first] : identity;
}

// a*b + c*d with the wrap-around of 32-bit hardware arithmetic: any four ints
// are a valid matrix, so products may overflow, and signed overflow must not
// be left undefined.
int dot(int a, int b, int c, int d)
{
    return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)
                            + static_cast<unsigned>(c) * static_cast<unsigned>(d));
}

} // namespace

RotationMatrix::RotationMatrix() : RotationMatrix(1, 0, 0, 1) {}

RotationMatrix::RotationMatrix(TransformationAction action)
{
    const Elements e = lookUp(actionMatrices, action, 1);
    set(e.m11, e.m12, e.m21, e.m22);
}

RotationMatrix::RotationMatrix(Pictavo::ImageOrientation orientation)
{
    const Elements e = lookUp(orientationMatrices, orientation, 2);
    set(e.m11, e.m12, e.m21, e.m22);
}

RotationMatrix::RotationMatrix(int a11, int a12, int a21, int a22) : m11(a11), m12(a12), m21(a21), m22(a22) {}

void RotationMatrix::set(int a11, int a12, int a21, int a22)
{
    m11 = a11;
    m12 = a12;
    m21 = a21;
    m22 = a22;
}

bool RotationMatrix::isNoTransform() const
{
    return *this == RotationMatrix();
}

RotationMatrix& RotationMatrix::operator*=(const RotationMatrix& b)
{
    set(dot(b.m11, m11, b.m12, m21), dot(b.m11, m12, b.m12, m22), dot(b.m21, m11, b.m22, m21),
        dot(b.m21, m12, b.m22, m22));
    return *this;
}

RotationMatrix& RotationMatrix::operator*=(TransformationAction action)
{
    return *this *= RotationMatrix(action);
}

RotationMatrix& RotationMatrix::operator*=(QList<TransformationAction> actions)
{
    for (const TransformationAction action : qAsConst(actions))
        *this *= action;
    return *this;
}

RotationMatrix& RotationMatrix::operator*=(Pictavo::ImageOrientation orientation)
{
    return *this *= RotationMatrix(orientation);
}

bool RotationMatrix::operator==(const RotationMatrix& other) const
{
    return m11 == other.m11 && m12 == other.m12 && m21 == other.m21 && m22 == other.m22;
}

bool RotationMatrix::operator!=(const RotationMatrix& other) const
{
    return !(*this == other);
}

QList<RotationMatrix::TransformationAction> RotationMatrix::transformations() const
{
    // The two orientations that are not a single action are done as a quarter
    // turn followed by a mirroring, the same order as toTransform() uses.
    switch (exifOrientation())
    {
        case Pictavo::OrientationTopRight:
            return {MirrorLeftRight};
        case Pictavo::OrientationBottomRight:
            return {Turn180};
        case Pictavo::OrientationBottomLeft:
            return {MirrorTopBottom};
        case Pictavo::OrientationLeftTop:
            return {Turn90Clockwise, MirrorLeftRight};
        case Pictavo::OrientationRightTop:
            return {Turn90Clockwise};
        case Pictavo::OrientationRightBottom:
            return {Turn90Clockwise, MirrorTopBottom};
        case Pictavo::OrientationLeftBottom:
            return {Turn270Clockwise};
        default:
            return {};
    }
}

Pictavo::ImageOrientation RotationMatrix::exifOrientation() const
{
    if (isNoTransform())
        return Pictavo::OrientationTopLeft;
    for (int code = Pictavo::OrientationTopRight; code <= Pictavo::OrientationLeftBottom; ++code)
    {
        const auto orientation = static_cast<Pictavo::ImageOrientation>(code);
        if (RotationMatrix(orientation) == *this)
            return orientation;
    }
    return Pictavo::OrientationUnspecified;
}

QTransform RotationMatrix::toTransform() const
{
    return toTransform(exifOrientation());
}

QTransform RotationMatrix::toTransform(Pictavo::ImageOrientation orientation)
{
    // Qt applies the call made last to a point first: scale-then-rotate turns
    // the image first and mirrors it afterwards.
    QTransform transform;
    switch (orientation)
    {
        case Pictavo::OrientationTopRight:
            transform.scale(-1, 1);
            break;
        case Pictavo::OrientationBottomRight:
            transform.rotate(180);
            break;
        case Pictavo::OrientationBottomLeft:
            transform.scale(1, -1);
            break;
        case Pictavo::OrientationLeftTop:
            transform.scale(-1, 1);
            transform.rotate(90);
            break;
        case Pictavo::OrientationRightTop:
            transform.rotate(90);
            break;
        case Pictavo::OrientationRightBottom:
            transform.scale(1, -1);
            transform.rotate(90);
            break;
        case Pictavo::OrientationLeftBottom:
            transform.rotate(270);
            break;
        default:
            break;
    }
    return transform;
}

QMatrix RotationMatrix::toMatrix() const
{
    return toMatrix(exifOrientation());
}

QMatrix RotationMatrix::toMatrix(Pictavo::ImageOrientation orientation)
{
    return QtCompat::affinePart(toTransform(orientation));
}

} // namespace PictavoIface

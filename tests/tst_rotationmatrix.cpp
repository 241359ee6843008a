// SPDX-License-Identifier: GPL-2.0-or-later
// The orientation algebra: matrices of actions and orientations, composition,
// decomposition into actions, and the Qt transforms that turn images upright.

#include "testsupport.h"

#include "core/qtcompat_p.h"

#include <pictavo/rotationmatrix.h>

#include <QImage>
#include <QTransform>

#include <climits>
#include <cstring>
#include <type_traits>

using PictavoIface::Pictavo;
using PictavoIface::RotationMatrix;

using Action = RotationMatrix::TransformationAction;
using Orientation = Pictavo::ImageOrientation;
using Actions = QList<Action>;

// The tests build RotationMatrix values from actions, orientations and raw elements and compare
// them with tables of expected integers and with QTransform. elements() is the base of the
// comparisons: it reads the four ints by rows, and transformOf() carries them into Qt's type
// without using the class's own conversion. Slots ending in _data fill rows that the slot of the
// same name fetches, which is why the three types are declared as metatypes. No state is shared
// between slots. Two orders of composition appear, the product made by *= and the order in which
// actions are done to an image, and the tests keep them apart.
Q_DECLARE_METATYPE(RotationMatrix)
Q_DECLARE_METATYPE(Actions)
Q_DECLARE_METATYPE(Orientation)

namespace
{

// The class has no element getters; its state is four ints by rows and nothing
// else, so the elements are read straight from the object.
static_assert(std::is_standard_layout<RotationMatrix>::value, "plain value");
// Together with the standard layout check this guards elements(): a further member would change
// the size and a virtual function would break the layout, so either stops the build before wrong
// bytes are read.
static_assert(sizeof(RotationMatrix) == 4 * sizeof(int), "exactly four ints");

QList<int> elements(const RotationMatrix& matrix)
{
    int e[4];
    // Copying the bytes gets at the private state without a getter. The order is first row, then
    // second row, so RotationMatrix(2, -3, 4, 5) gives {2, -3, 4, 5}.
    std::memcpy(e, &matrix, sizeof e);
    return {e[0], e[1], e[2], e[3]};
}

// Lists the elements in the same row order as elements(), so the two results compare directly. The
// conversion to int loses nothing for the orientation matrices, whose elements are 0, 1 or -1.
QList<int> linearPart(const QTransform& t)
{
    return {int(t.m11()), int(t.m12()), int(t.m21()), int(t.m22())};
}

// Goes through the raw elements and not through toTransform(), so a test can check the class
// against Qt without relying on the conversion under test. The translation is zero.
QTransform transformOf(const RotationMatrix& matrix)
{
    const QList<int> e = elements(matrix);
    return QTransform(e[0], e[1], e[2], e[3], 0, 0);
}

// Lets tables and loops name orientations by number, including values outside 0 to 8, which the
// class must take as the identity.
Orientation orientation(int code)
{
    return static_cast<Orientation>(code);
}

Action action(int code)
{
    return static_cast<Action>(code);
}

} // namespace

namespace PictavoIface
{
// Qt Test finds this by argument-dependent lookup when a QCOMPARE fails, so it has to stay in the
// namespace of the class. The caller frees the returned text. A quarter turn prints as (0, 1, -1,
// 0).
char* toString(const RotationMatrix& matrix)
{
    const QList<int> e = elements(matrix);
    return QTest::toString(QStringLiteral("(%1, %2, %3, %4)").arg(e[0]).arg(e[1]).arg(e[2]).arg(e[3]));
}
} // namespace PictavoIface

class RotationMatrixTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructors_data();
    void constructors();
    void setReplacesAllElements();
    void decomposition_data();
    void decomposition();
    void qtTransforms_data();
    void qtTransforms();
    void uprightImage_data();
    void uprightImage();
    void composition_data();
    void composition();
    void operandForms();
    void actionLists();
    void compositionMatchesQtOrder();
};

void RotationMatrixTest::constructors_data()
{
    QTest::addColumn<RotationMatrix>("matrix");
    QTest::addColumn<QList<int>>("expected");

    const QList<int> identity = {1, 0, 0, 1};
    QTest::newRow("default") << RotationMatrix() << identity;
    QTest::newRow("elements") << RotationMatrix(2, -3, 4, 5) << QList<int>{2, -3, 4, 5};

    // The codes 1, 2, 5, 6 and 7 have a matrix of their own; the gaps 3 and 4 and the values
    // beyond 7 or below 0 must give the identity, up to the extremes of int.
    const struct
    {
        int code;
        QList<int> matrix;
    } actions[] = {
        {0, identity}, {1, {-1, 0, 0, 1}}, {2, {1, 0, 0, -1}},  {3, identity},
        {4, identity}, {5, {0, 1, -1, 0}}, {6, {-1, 0, 0, -1}}, {7, {0, -1, 1, 0}},
        {8, identity}, {-1, identity},     {INT_MIN, identity}, {INT_MAX, identity},
    };
    for (const auto& row : actions)
        QTest::addRow("action %d", row.code) << RotationMatrix(action(row.code)) << row.matrix;

    // The same number means different things in the two tables: 5 is (0, 1, -1, 0) as an action
    // but (0, 1, 1, 0) as an orientation. The casts in the loops choose the constructor, so they
    // must not be mixed up.
    const struct
    {
        int code;
        QList<int> matrix;
    } orientations[] = {
        {0, identity},      {1, identity},     {2, {-1, 0, 0, 1}}, {3, {-1, 0, 0, -1}},
        {4, {1, 0, 0, -1}}, {5, {0, 1, 1, 0}}, {6, {0, 1, -1, 0}}, {7, {0, -1, -1, 0}},
        {8, {0, -1, 1, 0}}, {9, identity},     {-1, identity},     {INT_MIN, identity},
    };
    for (const auto& row : orientations)
        QTest::addRow("orientation %d", row.code) << RotationMatrix(orientation(row.code)) << row.matrix;
}

void RotationMatrixTest::constructors()
{
    QFETCH(RotationMatrix, matrix);
    QFETCH(QList<int>, expected);

    QCOMPARE(elements(matrix), expected);
    // An equal matrix built from the elements tests both comparison operators. The two matrices at
    // the end differ from it in the first or the last element alone, which catches a comparison
    // that stops early or starts late.
    const RotationMatrix same(expected[0], expected[1], expected[2], expected[3]);
    QVERIFY(matrix == same);
    QVERIFY(!(matrix != same));
    QCOMPARE(matrix.isNoTransform(), expected == QList<int>({1, 0, 0, 1}));
    QVERIFY(matrix != RotationMatrix(expected[0] + 1, expected[1], expected[2], expected[3]));
    QVERIFY(matrix != RotationMatrix(expected[0], expected[1], expected[2], expected[3] + 1));
}

void RotationMatrixTest::setReplacesAllElements()
{
    // Starts from a matrix that is not the identity and sets four different numbers, so an element
    // left over or put in the wrong place shows.
    RotationMatrix matrix(Pictavo::OrientationLeftTop);
    matrix.set(7, 8, 9, 10);
    QCOMPARE(elements(matrix), QList<int>({7, 8, 9, 10}));
    matrix.set(1, 0, 0, 1);
    QVERIFY(matrix.isNoTransform());
}

void RotationMatrixTest::decomposition_data()
{
    QTest::addColumn<RotationMatrix>("matrix");
    QTest::addColumn<Orientation>("orientation");
    QTest::addColumn<Actions>("actions");

    QTest::newRow("0 unspecified") << RotationMatrix(Pictavo::OrientationUnspecified) << Pictavo::OrientationTopLeft
                                   << Actions();
    QTest::newRow("1 top left") << RotationMatrix(Pictavo::OrientationTopLeft) << Pictavo::OrientationTopLeft
                                << Actions();
    QTest::newRow("2 top right") << RotationMatrix(Pictavo::OrientationTopRight) << Pictavo::OrientationTopRight
                                 << Actions{RotationMatrix::MirrorLeftRight};
    QTest::newRow("3 bottom right") << RotationMatrix(Pictavo::OrientationBottomRight)
                                    << Pictavo::OrientationBottomRight << Actions{RotationMatrix::Turn180};
    QTest::newRow("4 bottom left") << RotationMatrix(Pictavo::OrientationBottomLeft) << Pictavo::OrientationBottomLeft
                                   << Actions{RotationMatrix::MirrorTopBottom};
    // Orientations 5 and 7 are the ones that need two actions. For 5, the turn takes (1, 0) to (0,
    // 1), which the left-right mirror leaves alone, and (0, 1) to (-1, 0), which it flips to (1,
    // 0); the rows are (0, 1) and (1, 0), the matrix of orientation 5.
    QTest::newRow("5 left top") << RotationMatrix(Pictavo::OrientationLeftTop) << Pictavo::OrientationLeftTop
                                << Actions{RotationMatrix::Turn90Clockwise, RotationMatrix::MirrorLeftRight};
    QTest::newRow("6 right top") << RotationMatrix(Pictavo::OrientationRightTop) << Pictavo::OrientationRightTop
                                 << Actions{RotationMatrix::Turn90Clockwise};
    QTest::newRow("7 right bottom") << RotationMatrix(Pictavo::OrientationRightBottom)
                                    << Pictavo::OrientationRightBottom
                                    << Actions{RotationMatrix::Turn90Clockwise, RotationMatrix::MirrorTopBottom};
    QTest::newRow("8 left bottom") << RotationMatrix(Pictavo::OrientationLeftBottom) << Pictavo::OrientationLeftBottom
                                   << Actions{RotationMatrix::Turn270Clockwise};
    QTest::newRow("9 out of range") << RotationMatrix(orientation(9)) << Pictavo::OrientationTopLeft << Actions();
    // From here on the matrices are none of the eight orientations, and the class answers with the
    // unspecified orientation and no actions. The last row differs from orientation 5 in one
    // element, so a partial comparison would mistake it.
    QTest::newRow("scale 2") << RotationMatrix(2, 0, 0, 2) << Pictavo::OrientationUnspecified << Actions();
    QTest::newRow("zero") << RotationMatrix(0, 0, 0, 0) << Pictavo::OrientationUnspecified << Actions();
    QTest::newRow("shear") << RotationMatrix(1, 1, 0, 1) << Pictavo::OrientationUnspecified << Actions();
    QTest::newRow("negated transpose sign")
        << RotationMatrix(0, 1, 1, 1) << Pictavo::OrientationUnspecified << Actions();
}

void RotationMatrixTest::decomposition()
{
    QFETCH(RotationMatrix, matrix);
    QFETCH(Orientation, orientation);
    QFETCH(Actions, actions);

    QCOMPARE(matrix.exifOrientation(), orientation);
    QCOMPARE(matrix.transformations(), actions);

    // For a matrix that is no orientation, toTransform() gives the identity although the matrix is
    // not one. The checks further down do not hold then: for scale 2 the empty list leaves the
    // product at the identity, while the raw elements hold 2. Hence the early return.
    if (orientation == Pictavo::OrientationUnspecified)
    {
        QVERIFY(!matrix.isNoTransform());
        QVERIFY(matrix.toTransform().isIdentity());
        return;
    }
    // The lists name the actions in the order they are done to the image:
    // applying them one after the other to a point equals applying the matrix.
    QTransform done;
    // Qt maps points as row vectors, so in a product the left factor acts first. Each next action
    // is therefore multiplied on from the right.
    for (const Action a : actions)
        done = done * transformOf(RotationMatrix(a));
    QCOMPARE(done, transformOf(matrix));
    // Building from the reported orientation gives the matrix back. This also holds for the row
    // with code 0, which is reported as top left, because both codes stand for the identity.
    QCOMPARE(RotationMatrix(orientation), matrix);
}

void RotationMatrixTest::qtTransforms_data()
{
    QTest::addColumn<int>("code");
    // Runs from one below to one above the range, so the static and the member conversions are
    // also compared for codes that fall back to the identity.
    for (int code = -1; code <= 9; ++code)
        QTest::addRow("%d", code) << code;
}

void RotationMatrixTest::qtTransforms()
{
    QFETCH(int, code);
    const Orientation o = orientation(code);
    const RotationMatrix matrix(o);

    const QTransform transform = RotationMatrix::toTransform(o);
    QCOMPARE(linearPart(transform), elements(matrix));
    QCOMPARE(transform.dx(), 0.0);
    QCOMPARE(transform.dy(), 0.0);
    QVERIFY(transform.isAffine());
    QCOMPARE(matrix.toTransform(), transform);
    // The point (1, 0) picks out the first row of the matrix. For code 6 it maps to (0, 1): the
    // stored row, which ran to the right, runs downwards in the upright picture.
    QCOMPARE(transform.map(QPoint(1, 0)), QPoint(elements(matrix)[0], elements(matrix)[1]));

    const auto affine = RotationMatrix::toMatrix(o);
    // The affine form must agree with the full transform, and the static and the member function
    // with each other. The full transform is first reduced by affinePart() so that the two can be
    // compared.
    QCOMPARE(affine, QtCompat::affinePart(transform));
    QCOMPARE(matrix.toMatrix(), affine);
    QCOMPARE(affine.map(QPoint(1, 0)), transform.map(QPoint(1, 0)));
}

// Where the stored image's first pixel, and the last pixel of its first row,
// must lie once the transform has made the picture upright, from the position
// words of the orientation (first row at ..., first column at ...).
enum Corner
{
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

void RotationMatrixTest::uprightImage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("firstPixel");
    QTest::addColumn<int>("endOfFirstRow");

    QTest::newRow("1 top left") << 1 << int(TopLeft) << int(TopRight);
    QTest::newRow("2 top right") << 2 << int(TopRight) << int(TopLeft);
    QTest::newRow("3 bottom right") << 3 << int(BottomRight) << int(BottomLeft);
    QTest::newRow("4 bottom left") << 4 << int(BottomLeft) << int(BottomRight);
    QTest::newRow("5 left top") << 5 << int(TopLeft) << int(BottomLeft);
    // For code 6 the stored first row lies along the right edge and is read downwards, so its
    // first pixel is at the top right and its last at the bottom right.
    QTest::newRow("6 right top") << 6 << int(TopRight) << int(BottomRight);
    QTest::newRow("7 right bottom") << 7 << int(BottomRight) << int(TopRight);
    QTest::newRow("8 left bottom") << 8 << int(BottomLeft) << int(TopLeft);
}

void RotationMatrixTest::uprightImage()
{
    QFETCH(int, code);
    QFETCH(int, firstPixel);
    QFETCH(int, endOfFirstRow);

    // Unequal sides make a quarter turn visible in the size, and the colour formula gives all six
    // pixels different values, so a corner cannot match by chance.
    const int width = 3, height = 2;
    QImage stored(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            stored.setPixel(x, y, qRgb(40 * x, 100 * y, 7));

    // QImage::transformed() shifts the result back to the origin by itself, which is why
    // transforms without a translation are enough even when they map pixels to negative
    // coordinates.
    const QImage upright = stored.transformed(RotationMatrix::toTransform(orientation(code)));
    const bool turned = code >= 5;
    QCOMPARE(upright.size(), turned ? QSize(height, width) : QSize(width, height));

    // Takes the corner from the size of the result, not of the stored image. For code 6 the result
    // is 2 by 3, so the bottom right corner is the pixel (1, 2).
    auto at = [&upright](int corner) {
        const int x = corner == TopLeft || corner == BottomLeft ? 0 : upright.width() - 1;
        const int y = corner == TopLeft || corner == TopRight ? 0 : upright.height() - 1;
        return upright.pixel(x, y);
    };
    QCOMPARE(at(firstPixel), stored.pixel(0, 0));
    QCOMPARE(at(endOfFirstRow), stored.pixel(width - 1, 0));
}

void RotationMatrixTest::composition_data()
{
    QTest::addColumn<RotationMatrix>("start");
    QTest::addColumn<RotationMatrix>("operand");
    QTest::addColumn<RotationMatrix>("expected");

    // With A as the start and B as the operand, the first element is B's first row times A's first
    // column. In the row with the start 1, 2, 3, 4 that is 5*1 + 6*3 = 23. The rows for
    // orientations 2 and 6 come in both orders because the results differ.
    QTest::newRow("turn 90 twice") << RotationMatrix(0, 1, -1, 0) << RotationMatrix(0, 1, -1, 0)
                                   << RotationMatrix(-1, 0, 0, -1);
    QTest::newRow("orientation 2 then 6") << RotationMatrix(Pictavo::OrientationTopRight)
                                          << RotationMatrix(Pictavo::OrientationRightTop) << RotationMatrix(0, 1, 1, 0);
    QTest::newRow("orientation 6 then 2")
        << RotationMatrix(Pictavo::OrientationRightTop) << RotationMatrix(Pictavo::OrientationTopRight)
        << RotationMatrix(0, -1, -1, 0);
    QTest::newRow("turn 90 and 270 cancel") << RotationMatrix(RotationMatrix::Turn90Clockwise)
                                            << RotationMatrix(RotationMatrix::Turn270Clockwise) << RotationMatrix();
    QTest::newRow("mirror twice") << RotationMatrix(RotationMatrix::MirrorTopBottom)
                                  << RotationMatrix(RotationMatrix::MirrorTopBottom) << RotationMatrix();
    // The operand multiplies from the left: A *= B is B*A, not A*B (19, 22, 43, 50).
    QTest::newRow("operand from the left")
        << RotationMatrix(1, 2, 3, 4) << RotationMatrix(5, 6, 7, 8) << RotationMatrix(23, 34, 31, 46);
    QTest::newRow("identity operand") << RotationMatrix(1, 2, 3, 4) << RotationMatrix() << RotationMatrix(1, 2, 3, 4);
    // Any four ints are a valid state; the products wrap as 32-bit arithmetic does.
    QTest::newRow("wraps around") << RotationMatrix(INT_MAX, INT_MIN, 1, 0) << RotationMatrix(2, 0, 0, 1)
                                  << RotationMatrix(-2, 0, 1, 0);
    // Here each product fits into an int and the addition overflows: INT_MAX*1 + 1*1 becomes
    // INT_MIN. The row before it overflows in the multiplication instead.
    QTest::newRow("sum wraps around") << RotationMatrix(INT_MAX, 0, 1, 0) << RotationMatrix(1, 1, 0, 1)
                                      << RotationMatrix(INT_MIN, 0, 1, 0);
}

void RotationMatrixTest::composition()
{
    QFETCH(RotationMatrix, start);
    QFETCH(RotationMatrix, operand);
    QFETCH(RotationMatrix, expected);

    RotationMatrix matrix = start;
    // The operator must return the object itself and not a copy, or chained compositions would
    // work on a temporary.
    RotationMatrix& result = (matrix *= operand);
    QCOMPARE(&result, &matrix);
    QCOMPARE(matrix, expected);
}

void RotationMatrixTest::operandForms()
{
    // Action and orientation operands look up the same tables as the
    // constructors, with the identity for values outside them.
    const RotationMatrix start(1, 2, 3, 4);
    // The range takes in codes without a matrix of their own, such as 3 for actions and 9 for
    // both. The start has four different elements, so a product in the wrong order gives another
    // result.
    for (int code = -1; code <= 9; ++code)
    {
        RotationMatrix byAction = start;
        RotationMatrix byOrientation = start;
        RotationMatrix& a = (byAction *= action(code));
        RotationMatrix& o = (byOrientation *= orientation(code));
        QCOMPARE(&a, &byAction);
        QCOMPARE(&o, &byOrientation);
        QCOMPARE(byAction, RotationMatrix(start) *= RotationMatrix(action(code)));
        QCOMPARE(byOrientation, RotationMatrix(start) *= RotationMatrix(orientation(code)));
    }
}

void RotationMatrixTest::actionLists()
{
    RotationMatrix stepwise;
    stepwise *= RotationMatrix::Turn90Clockwise;
    stepwise *= RotationMatrix::MirrorLeftRight;
    // This is the matrix of orientation 7, although transformations() names the same two actions
    // in the same order for orientation 5. The operator puts each later action on the left, so in
    // Qt's terms the last one is done first. A list from transformations() therefore cannot be fed
    // to *= to rebuild orientation 5 or 7.
    QCOMPARE(stepwise, RotationMatrix(0, -1, -1, 0));

    RotationMatrix listed;
    RotationMatrix& result = (listed *= Actions{RotationMatrix::Turn90Clockwise, RotationMatrix::MirrorLeftRight});
    QCOMPARE(&result, &listed);
    QCOMPARE(listed, stepwise);

    // List order matters: the second action multiplies last.
    RotationMatrix reversed(1, 2, 3, 4);
    reversed *= Actions{RotationMatrix::MirrorLeftRight, RotationMatrix::Turn90Clockwise};
    // The nested form applies the two actions singly in list order, and the general start matrix
    // keeps a symmetry from hiding an exchange.
    QCOMPARE(reversed, RotationMatrix(RotationMatrix(1, 2, 3, 4) *= RotationMatrix::MirrorLeftRight) *=
                       RotationMatrix::Turn90Clockwise);

    RotationMatrix unchanged(1, 2, 3, 4);
    unchanged *= Actions();
    QCOMPARE(unchanged, RotationMatrix(1, 2, 3, 4));
}

void RotationMatrixTest::compositionMatchesQtOrder()
{
    // For every pair of orientations, A *= B is "B first, then A" as Qt
    // composes transforms, and the result is again an orientation matrix.
    for (int a = 1; a <= 8; ++a)
    {
        for (int b = 1; b <= 8; ++b)
        {
            RotationMatrix product(orientation(a));
            product *= orientation(b);
            // The operand stands on the left, so Qt does it first. With a = 2 and b = 6 both sides
            // are (0, 1, 1, 0), which is orientation 5.
            const QTransform expected =
                RotationMatrix::toTransform(orientation(b)) * RotationMatrix::toTransform(orientation(a));
            QVERIFY2(product.exifOrientation() != Pictavo::OrientationUnspecified,
                     qPrintable(QStringLiteral("%1 *= %2").arg(a).arg(b)));
            QCOMPARE(product.toTransform(), expected);
        }
    }
}

PICTAVO_TEST_MAIN(RotationMatrixTest)
#include "tst_rotationmatrix.moc"

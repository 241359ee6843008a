// SPDX-License-Identifier: GPL-2.0-or-later
#include <pictavo/pictavo.h>
#include <pictavo/rotationmatrix.h>

#include <cstdio>

int main()
{
    using PictavoIface::Pictavo;
    if (!Pictavo::initializeExiv2())
        return 1;
    Pictavo container;
    // The same header text with either Qt: the matrix is a QMatrix with Qt 5, a QTransform with Qt 6.
    const auto turn = PictavoIface::RotationMatrix(PictavoIface::RotationMatrix::Turn90Clockwise).toMatrix();
    const bool ok = container.isEmpty() && Pictavo::version() == QLatin1String("5.0.0") && turn.m11() == 0
                    && turn.m12() == 1 && turn.m21() == -1 && turn.m22() == 0;
    std::printf("pictavo %s on engine %s\n", qPrintable(Pictavo::version()), qPrintable(Pictavo::Exiv2Version()));
    Pictavo::cleanupExiv2();
    return ok ? 0 : 2;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The Qt types of the interface whose form depends on the Qt major version
// (this is the Qt 6 form; the Qt 5 build installs its own).

#include <QTransform>

namespace PictavoIface
{

/// The affine matrix that RotationMatrix::toMatrix() returns. Qt 6 has no
/// QMatrix; its affine matrices are QTransforms without projection, so the
/// interface keeps its signatures with that type.
using QMatrix = QTransform;

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The Qt types of the interface whose form depends on the Qt major version
// (this is the Qt 5 form; the Qt 6 build installs its own).

// The affine matrix that RotationMatrix::toMatrix() returns.
#include <QMatrix>

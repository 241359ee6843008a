// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Engine-level fixture helpers that need neither QtTest nor the test support
// library: shared by the test support (tests/testsupport.h) and the fuzz
// harness (fuzz/harness.h), which builds without the tests.

#include "core/enginecompat_p.h"

#include <QString>

namespace TestSupport
{

/// Creates an empty XMP sidecar at @p path (replacing any file there), for
/// writing fixture metadata into it through the engine.
inline PictavoIface::Engine::ImagePtr createSidecar(const QString& path)
{
    PictavoIface::Engine::ImagePtr image(
        Exiv2::ImageFactory::create(Exiv2::ImageType::xmp, PictavoIface::Engine::enginePath(path)).release());
    if (!image)
        throw Exiv2::Error(Exiv2::ErrorCode::kerFileOpenFailed);
    return image;
}

} // namespace TestSupport

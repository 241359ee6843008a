// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Helpers of the composite property tests: a container that counts and can
// refuse its program-id hook, and small in-memory fixtures given as
// "key=value" entries.

#include "testsupport.h"

#include <QString>
#include <QStringList>

namespace PropertyFixtures
{

using TestSupport::HookedPictavo;

/// Fills @p meta from "key=value" entries, each through its family's text
/// setter (the engine reads Exif and IPTC text into the tag's own type).
inline bool fill(const PictavoIface::Pictavo& meta, const QStringList& entries)
{
    for (const QString& entry : entries)
    {
        const QByteArray key = entry.section(QLatin1Char('='), 0, 0).toLatin1();
        const QString value = entry.section(QLatin1Char('='), 1);
        bool ok = false;
        if (key.startsWith("Exif."))
            ok = meta.setExifTagString(key.constData(), value);
        else if (key.startsWith("Xmp."))
            ok = meta.setXmpTagString(key.constData(), value);
        else
            ok = meta.setIptcTagString(key.constData(), value);
        if (!ok)
            return false;
    }
    return true;
}

/// Component 0 of an Exif tag as an integer; -1 when absent.
inline long exifLong(const PictavoIface::Pictavo& meta, const char* key)
{
    long value = -1;
    return meta.getExifTagLong(key, value) ? value : -1;
}

} // namespace PropertyFixtures

// SPDX-License-Identifier: GPL-2.0-or-later
// The preview image stored in the IPTC block.

#include "core/pictavo_p.h"
#include "previews/decode_p.h"
#include "previews/jpeg_p.h"

#include <QDebug>

namespace PictavoIface
{

namespace
{

const char* const previewKey = "Iptc.Application2.Preview";
const char* const previewFormatKey = "Iptc.Application2.PreviewFormat";
const char* const previewVersionKey = "Iptc.Application2.PreviewVersion";

// The IPTC file-format number of the JPEG File Interchange Format, and the
// version of that format the preview follows.
const uint16_t jfifFormat = 11;
const uint16_t jfifVersion = 1;

} // namespace

bool Pictavo::getImagePreview(QImage& preview) const
{
    return d->guarded(QStringLiteral("Cannot get image preview using Exiv2 "), false, [&] {
        // A failed decoding leaves the caller's image as it was.
        const QImage decoded = decodeWithinLimit(getIptcTagData(previewKey));
        if (decoded.isNull())
            return false;
        preview = decoded;
        return true;
    });
}

bool Pictavo::setImagePreview(const QImage& preview, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    if (preview.isNull())
    {
        removeIptcTag(previewKey, true);
        removeIptcTag(previewFormatKey, true);
        removeIptcTag(previewVersionKey, true);
        return true;
    }

    const QByteArray jpeg = encodeJpeg(preview);
    if (jpeg.isEmpty())
        return false;
    qCDebug(pictavoLog) << "JPEG image preview size: (" << preview.width() << " x " << preview.height() << ") pixels - "
                        << jpeg.size() << " bytes";

    return d->guardedStep(QStringLiteral("Cannot store image preview into Iptc using Exiv2 "), [&] {
        Exiv2::IptcData& iptc = d->iptc();
        iptc[previewKey] = Exiv2::DataValue(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), jpeg.size());
        iptc[previewFormatKey] = jfifFormat;
        iptc[previewVersionKey] = jfifVersion;
    });
}

} // namespace PictavoIface

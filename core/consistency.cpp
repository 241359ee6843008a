// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's write of an image, with the rules of core/consistency_p.h
// applied before and after it.

#include "core/consistency_p.h"
#include "core/enginecompat_p.h"

namespace PictavoIface
{

namespace
{

QByteArray encodedIptc(const Exiv2::Image& image)
{
    return Engine::toByteArray(Exiv2::IptcParser::encode(image.iptcData()));
}

} // namespace

WriteConsistency::WriteConsistency(const Exiv2::Image& image)
    : existing_(exifDirectoriesOf(image.exifData())), iptc_(encodedIptc(image)), staleDigest_(hasStaleIptcDigest(image))
{
}

void WriteConsistency::writeMetadata(Exiv2::Image& image) const
{
    addRequiredExifTags(image, existing_);
    const bool keepDigest = staleDigest_ && encodedIptc(image) == iptc_;
    if (!keepDigest)
        updateIptcDigestInExif(image);
    image.writeMetadata();
    if (!keepDigest)
        updateIptcDigestInWrittenFile(image);
}

} // namespace PictavoIface

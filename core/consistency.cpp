// The engine's write of an image, with the rules of core/consistency_p.h
// applied before and after it.

#include "core/consistency_p.h"

namespace PictavoIface
{

WriteConsistency::WriteConsistency(const Exiv2::Image& image)
    : existing_(exifDirectoriesOf(image.exifData()))
{
}

void WriteConsistency::writeMetadata(Exiv2::Image& image) const
{
    addRequiredExifTags(image, existing_);
    updateIptcDigestInExif(image);
    image.writeMetadata();
    updateIptcDigestInWrittenFile(image);
}

} // namespace PictavoIface

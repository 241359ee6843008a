// The preview image stored in the IPTC block.

#include "core/pictavo_p.h"

namespace PictavoIface
{

bool Pictavo::setImagePreview(const QImage&, bool) const
{
    return false;
}

} // namespace PictavoIface

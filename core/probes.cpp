#include "core/pictavo_p.h"

namespace PictavoIface
{

} // namespace PictavoIface

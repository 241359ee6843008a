#pragma once

#include <pictavo/pictavo.h>

namespace PictavoIface
{

} // namespace PictavoIface

#pragma once

#include <pictavo/pictavo_export.h>

namespace PictavoIface
{

} // namespace PictavoIface

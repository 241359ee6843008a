#include <pictavo/rotationmatrix.h>

namespace PictavoIface
{

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
// The block decoders setExif(), setIptc() and setXmp(). The first byte picks
// the decoder, the rest is its input; what was decoded is read back, encoded
// and decoded once more.

#include "fuzz/fuzz_common.h"
#include "fuzz/harness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Harness::startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    PictavoIface::Pictavo container;
    switch (data[0] % 3)
    {
        case 0:
            if (container.setExif(bytes))
                container.setExif(container.getExifEncoded());
            break;
        case 1:
            if (container.setIptc(bytes))
                container.setIptc(container.getIptc());
            break;
        default:
            if (container.setXmp(bytes))
                container.setXmp(container.getXmp());
            break;
    }
    Harness::readEverything(container);
    return 0;
}

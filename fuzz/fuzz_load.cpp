// SPDX-License-Identifier: GPL-2.0-or-later
// Loading from bytes, then every reading operation of the container.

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    PictavoIface::Pictavo container;
    container.loadFromData(bytes);
    Harness::readEverything(container);
    return 0;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// PictavoPreviews from bytes: every operation, for every index and past both
// ends.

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
    Harness::readPreviews(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    return 0;
}

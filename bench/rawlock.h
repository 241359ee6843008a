// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The raw side of the threaded scan holds a lock around the engine's XMP
// decoding and encoding only, the least a correct threaded scan needs
// (rawlock.cpp). The lock is taken only while it is switched on, so the
// library's side of the same binary runs on its own rules.

namespace Bench
{

/// Switches the raw side's XMP lock on or off (off at start).
void setRawXmpLock(bool on);
/// True when the engine's XMP decoding reaches the raw side's lock: checked
/// once with a packet decoded through an image read.
bool rawXmpLockReached();

} // namespace Bench

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The engine's XMP toolkit is not thread-safe, and neither is the engine's
// namespace registry where the toolkit meets it:
//
// - Decoding a packet (XmpParser::decode) registers every namespace
//   declaration of the packet in the toolkit's process-wide prefix maps. A
//   packet that spells a known namespace with another prefix (old packets
//   write "xap:" for the xmp namespace) remaps it while another thread
//   decodes, whose decode then fails ("Schema namespace URI and prefix
//   mismatch"): that file's XMP is silently lost. A reader/writer lock is no
//   help, every decode writes.
// - Encoding (XmpParser::encode) deletes and registers again every namespace
//   added at run time and walks the engine's registry without its lock.
// - Registering or unregistering a namespace (XmpProperties::registerNs,
//   unregisterNs) changes the registry that encoding walks.
//
// The lock function the engine accepts covers only its own registration
// calls, and decoding runs inside Image::readMetadata (encoding inside
// writeMetadata), where a caller cannot wrap it. So the library holds one
// process-wide recursive mutex around every XMP decode and encode and every
// namespace registration, and nothing else: xmptoolkit.cpp gives the engine's
// own decode and encode calls that lock (see there for how, and for the check
// that falls back to locking whole engine reads and writes where that cannot
// be shown to work). It is recursive because the engine calls its lock
// function, the same mutex, from inside a decode.

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace PictavoIface
{

std::recursive_mutex& xmpToolkitMutex();

/// The lock function handed to Exiv2::XmpParser::initialize.
void lockXmpToolkit(void* lockData, bool lock);

/// Holds the XMP toolkit lock for its lifetime: around the library's own XMP
/// decoding, encoding and namespace registration.
class XmpToolkitLock
{
public:
    XmpToolkitLock() : lock_(xmpToolkitMutex()) {}

private:
    std::lock_guard<std::recursive_mutex> lock_;
};

/// True when the engine's own XMP decode and encode calls take the toolkit
/// lock (checked once per process). When false, whole engine calls that may
/// decode or encode inside are locked instead.
bool engineXmpCallsLocked();

/// Held around an engine call that may decode or encode XMP inside it
/// (Image::readMetadata, Image::writeMetadata): takes the toolkit lock only
/// when the engine's own XMP calls do not take it themselves.
class EngineXmpCallLock
{
public:
    EngineXmpCallLock();

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

/// Reads @p image's metadata. Its XMP is decoded under the toolkit lock, the
/// rest of the reading (file access, Exif, IPTC, maker notes) runs outside it
/// unless that cannot be shown to be safe.
void readImageMetadata(Exiv2::Image& image);

} // namespace PictavoIface

#pragma once

// The engine's XMP toolkit is not thread-safe. Parsing a packet registers the
// namespaces it brings and every serialisation deletes and registers again
// each namespace added at run time, while the toolkit's parser and
// serialiser read that registry without any lock. The lock function the
// engine accepts covers registration only, so containers on different
// threads lose namespaces ("Unregistered schema namespace URI") or race.
//
// One process-wide lock therefore serves both: it is the lock function given
// to the engine, and the library holds it around every engine call that
// parses or serialises XMP (reading and writing an image's metadata, packet
// encoding and decoding). It is recursive because the engine calls the lock
// function from inside work the library already holds it for.

#include <mutex>

namespace PictavoIface
{

std::recursive_mutex& xmpToolkitMutex();

/// The lock function handed to Exiv2::XmpParser::initialize.
void lockXmpToolkit(void* lockData, bool lock);

/// Holds the XMP toolkit lock for its lifetime.
class XmpToolkitLock
{
public:
    XmpToolkitLock() : lock_(xmpToolkitMutex()) {}

private:
    std::lock_guard<std::recursive_mutex> lock_;
};

} // namespace PictavoIface

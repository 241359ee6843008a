// SPDX-License-Identifier: GPL-2.0-or-later
// The raw side's XMP lock. The engine decodes XMP inside an image read, where
// a caller cannot put a lock around the decoding alone, so this binary
// defines the engine's XmpParser::decode and encode itself: an executable's
// definitions come first in the dynamic linker's search, so the engine's own
// calls reach them, and each hands over to the next definition (the engine's,
// or one in between) with the lock held when it is on. rawXmpLockReached()
// shows whether the engine's calls do arrive here.

#include "rawlock.h"

#include <exiv2/exiv2.hpp>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Bench
{
namespace
{

std::atomic<bool> lockOn{false};
std::atomic<int> decodes{0};

std::mutex& rawMutex()
{
    static std::mutex mutex;
    return mutex;
}

/// The next definition of the function at @p self, found by its own symbol name.
void* nextDefinition(void* self)
{
    Dl_info info;
    void* next = dladdr(self, &info) && info.dli_sname ? dlsym(RTLD_NEXT, info.dli_sname) : nullptr;
    if (!next)
    {
        std::fprintf(stderr, "the engine's XMP functions were not found\n");
        std::abort();
    }
    return next;
}

template <typename Function, typename... Args>
int handOver(Function next, Args&&... args)
{
    if (!lockOn.load(std::memory_order_relaxed))
        return next(std::forward<Args>(args)...);
    const std::lock_guard<std::mutex> lock(rawMutex());
    return next(std::forward<Args>(args)...);
}

} // namespace

void setRawXmpLock(bool on)
{
    lockOn = on;
}

bool rawXmpLockReached()
{
    static const char packet[] =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/jpeg\"/></rdf:RDF></x:xmpmeta>"
        "<?xpacket end=\"w\"?>";
    const int before = decodes.load();
    try
    {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(packet), sizeof packet - 1);
        image->readMetadata();
    }
    catch (const std::exception&)
    {
        return false;
    }
    return decodes.load() > before;
}

} // namespace Bench

namespace Exiv2
{

int XmpParser::decode(XmpData& xmpData, const std::string& xmpPacket)
{
    using Function = int (*)(XmpData&, const std::string&);
    static const auto next = reinterpret_cast<Function>(
        Bench::nextDefinition(reinterpret_cast<void*>(static_cast<Function>(&XmpParser::decode))));
    ++Bench::decodes;
    return Bench::handOver(next, xmpData, xmpPacket);
}

int XmpParser::encode(std::string& xmpPacket, const XmpData& xmpData, uint16_t formatFlags, uint32_t padding)
{
    using Function = int (*)(std::string&, const XmpData&, uint16_t, uint32_t);
    static const auto next = reinterpret_cast<Function>(
        Bench::nextDefinition(reinterpret_cast<void*>(static_cast<Function>(&XmpParser::encode))));
    return Bench::handOver(next, xmpPacket, xmpData, formatFlags, padding);
}

} // namespace Exiv2

// SPDX-License-Identifier: GPL-2.0-or-later
// The XMP toolkit lock (see xmptoolkit_p.h for what it protects and why).
//
// The engine decodes a file's XMP inside Image::readMetadata and encodes it
// inside Image::writeMetadata. To lock those calls alone, and not all of the
// file access, Exif, IPTC and maker-note parsing around them, the library
// defines the engine's XmpParser::decode and XmpParser::encode itself: the
// definitions below take the toolkit lock and hand over to the engine's own
// definitions, found in the engine's library by their symbol names. The engine
// reaches its exported functions through the dynamic linker, so while this
// library comes before the engine's in the process's search order (it does
// whenever an application links this library, which needs the engine), the
// engine's own calls arrive here, on every format and both engine versions.
//
// That is checked, not assumed. Once per process, a small packet is decoded
// and encoded through an engine image held in memory; only when both calls
// arrived here are engine reads and writes left unlocked (engineXmpCallsLocked).
// Otherwise (the engine linked first, loaded privately, bound to itself)
// every engine read and write is locked whole: as safe, only slower. And
// each unlocked read checks it: a read that decoded a packet (the engine
// keeps it beside the decoded data) without a decode arriving here on this
// thread switches the process to whole locking and is read again under the
// lock.

#include "core/xmptoolkit_p.h"

#include "core/enginecompat_p.h"
#include "core/guard_p.h"

#include <QDebug>

#include <dlfcn.h>

#include <atomic>

namespace PictavoIface
{

namespace
{

/// Decodes that arrived here on this thread.
thread_local unsigned decodesHere = 0;
/// Encodes that arrived here on this thread.
thread_local unsigned encodesHere = 0;

/// Set when an engine read decoded XMP without arriving here.
std::atomic<bool> lockWholeCalls{false};

/// The engine's own definition of the function at @p self (one of the
/// definitions below), or null when it cannot be found.
void* engineDefinition(void* self)
{
    Dl_info own;
    Dl_info engine;
    if (!dladdr(self, &own) || !own.dli_sname || !dladdr(reinterpret_cast<void*>(&Exiv2::versionString), &engine)
        || !engine.dli_fname)
        return nullptr;
    // The engine's library is loaded already; a handle searches it first.
    void* handle = dlopen(engine.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void* definition = dlsym(handle, own.dli_sname);
    dlclose(handle);
    return definition == self ? nullptr : definition;
}

template <typename Function>
Function engineFunction(Function self)
{
    auto* definition = reinterpret_cast<Function>(engineDefinition(reinterpret_cast<void*>(self)));
    if (!definition)
        throw Exiv2::Error(Exiv2::ErrorCode::kerErrorMessage, "The engine's XMP functions were not found");
    return definition;
}

/// A packet of one property, decoded and encoded once through the engine.
bool engineCallsArriveHere()
{
    static const char packet[] =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/jpeg\"/></rdf:RDF></x:xmpmeta>"
        "<?xpacket end=\"w\"?>";
    return guarded(QStringLiteral("Cannot check the XMP toolkit lock "), false, [] {
        const unsigned decodes = decodesHere;
        const unsigned encodes = encodesHere;
        Engine::ImagePtr image = Engine::openMemory(QByteArray::fromRawData(packet, sizeof packet - 1));
        image->readMetadata();
        // The per-read check below needs the decoded packet kept beside the data.
        const bool decoded =
            decodesHere != decodes && !image->xmpData().xmpPacket().empty() && image->xmpData().count() == 1;
        image->writeMetadata();
        return decoded && encodesHere != encodes;
    });
}

} // namespace

std::recursive_mutex& xmpToolkitMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void lockXmpToolkit(void* lockData, bool lock)
{
    auto* mutex = static_cast<std::recursive_mutex*>(lockData);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

bool engineXmpCallsLocked()
{
    static const bool arrive = engineCallsArriveHere();
    if (!arrive)
    {
        static const bool reported = [] {
            qCDebug(pictavoLog)
                << "The engine's XMP calls do not reach the library: engine reads and writes are locked whole";
            return true;
        }();
        Q_UNUSED(reported)
    }
    return arrive && !lockWholeCalls.load();
}

EngineXmpCallLock::EngineXmpCallLock() : lock_(xmpToolkitMutex(), std::defer_lock)
{
    if (!engineXmpCallsLocked())
        lock_.lock();
}

void readImageMetadata(Exiv2::Image& image)
{
    if (!engineXmpCallsLocked())
    {
        const XmpToolkitLock lock;
        image.readMetadata();
        return;
    }
    const unsigned decodes = decodesHere;
    image.readMetadata();
    if (decodesHere == decodes && !image.xmpData().xmpPacket().empty())
    {
        lockWholeCalls = true;
        qCDebug(pictavoLog)
            << "The engine decoded XMP without the library's lock: engine reads and writes are locked whole";
        const XmpToolkitLock lock;
        image.readMetadata();
    }
}

} // namespace PictavoIface

// The engine's XMP decode and encode, under the toolkit lock.
namespace Exiv2
{

int XmpParser::decode(XmpData& xmpData, const std::string& xmpPacket)
{
    using Function = int (*)(XmpData&, const std::string&);
    static const Function engine = PictavoIface::engineFunction(static_cast<Function>(&XmpParser::decode));
    const PictavoIface::XmpToolkitLock lock;
    ++PictavoIface::decodesHere;
    return engine(xmpData, xmpPacket);
}

int XmpParser::encode(std::string& xmpPacket, const XmpData& xmpData, uint16_t formatFlags, uint32_t padding)
{
    using Function = int (*)(std::string&, const XmpData&, uint16_t, uint32_t);
    static const Function engine = PictavoIface::engineFunction(static_cast<Function>(&XmpParser::encode));
    const PictavoIface::XmpToolkitLock lock;
    ++PictavoIface::encodesHere;
    return engine(xmpPacket, xmpData, formatFlags, padding);
}

} // namespace Exiv2

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The library's adapter to the engine and the one place where the differences
// between the supported engine versions (0.27.4 and later, 0.28) are spelled
// out: how images are opened (local files through a checked descriptor,
// memory, rewritten files through checked I/O), the engine errors the library
// raises itself, and the version shims of value conversion, buffers and
// encoding. Everything else in the library and its tests goes through these
// names and never tests the engine version.

#include <exiv2/exiv2.hpp>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PictavoIface
{
namespace Engine
{

#if EXIV2_TEST_VERSION(0, 28, 0)
using IoPtr = Exiv2::BasicIo::UniquePtr;
using ValuePtr = Exiv2::Value::UniquePtr;
#else
using IoPtr = Exiv2::BasicIo::AutoPtr;
using ValuePtr = Exiv2::Value::AutoPtr;
#endif

/// The engine image as every part of the library holds it.
using ImagePtr = std::unique_ptr<Exiv2::Image>;

/// The path in the file system's own encoding, as the engine wants it. Names
/// are kept as the file system stores them (no Unicode normalisation), so a
/// file created with precomposed letters is found.
inline std::string enginePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

/// The engine's file I/O over a descriptor the library opened and checked.
/// The engine opens files by name, and it opens them again later (reading
/// the metadata, reading a preview's bytes), so a name checked once could
/// meanwhile lead somewhere else: a FIFO or a device renamed into its place
/// would hang the engine or feed it without end. This I/O hands the engine
/// the name "/proc/self/fd/N" (or "/dev/fd/N"), which opens the very file
/// behind descriptor N whatever happens to the original name, and keeps
/// the descriptor open for as long as the engine image lives. The engine
/// reads it as any other local file, so nothing differs between its versions.
class DescriptorFileIo : public Exiv2::FileIo
{
public:
    DescriptorFileIo(const std::string& descriptorPath, int descriptor)
        : Exiv2::FileIo(descriptorPath), descriptor_(descriptor)
    {
    }
    ~DescriptorFileIo() override { ::close(descriptor_); }

private:
    const int descriptor_;
};

/// Opens @p path as a local file through the engine's file I/O, only when it
/// is a regular file. A path string never reaches the engine's remote-access
/// code (the 0.27 HTTP client can hang or kill the process with SIGPIPE). The
/// file is opened without blocking (a FIFO without a writer opens at once)
/// and checked on the opened descriptor, which is then what the engine reads
/// (see DescriptorFileIo), so the check cannot be raced. A missing or
/// unreadable file, a FIFO or a device give the engine's own "Failed to open
/// the data source" error; an unknown format its own error.
inline ImagePtr openLocalFile(const QString& path)
{
    const std::string name = enginePath(path);
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        throw Exiv2::Error(Exiv2::ErrorCode::kerDataSourceOpenFailed, name, std::strerror(errno));
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(descriptor);
        throw Exiv2::Error(Exiv2::ErrorCode::kerDataSourceOpenFailed, name, "not a regular file");
    }
    const std::string number = std::to_string(descriptor);
    std::string descriptorPath = "/proc/self/fd/" + number;
    if (::access(descriptorPath.c_str(), F_OK) != 0)
        descriptorPath = "/dev/fd/" + number;
    IoPtr io(new DescriptorFileIo(descriptorPath, descriptor));
    ImagePtr image(Exiv2::ImageFactory::open(std::move(io)).release());
    if (!image)
        throw Exiv2::Error(Exiv2::ErrorCode::kerFileContainsUnknownImageType);
    return image;
}

/// Opens an image from memory. The engine does not copy the bytes: the caller
/// keeps @p bytes alive for as long as the image lives.
inline ImagePtr openMemory(const QByteArray& bytes)
{
    ImagePtr image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size()).release());
    if (!image)
        throw Exiv2::Error(Exiv2::ErrorCode::kerFileContainsUnknownImageType);
    return image;
}

/// The engine's general wording for the code of @p error, without the
/// arguments of the caught error (placeholders such as "%1" stay).
inline std::string generalMessage(const Exiv2::Error& error)
{
    return Exiv2::Error(static_cast<Exiv2::ErrorCode>(error.code())).what();
}

/// Integer value of component @p n. The index is checked first, so an index
/// out of range throws std::out_of_range on both engines (0.28 throws it on
/// its own; 0.27 would read out of bounds).
inline int64_t toInt64(const Exiv2::Value& value, long n = 0)
{
    if (n < 0 || n >= static_cast<long>(value.count()))
        throw std::out_of_range("component index out of range");
#if EXIV2_TEST_VERSION(0, 28, 0)
    return value.toInt64(static_cast<size_t>(n));
#else
    return value.toLong(n);
#endif
}

/// Rational value of component @p n, with the same index check.
inline Exiv2::Rational toRational(const Exiv2::Value& value, long n = 0)
{
    if (n < 0 || n >= static_cast<long>(value.count()))
        throw std::out_of_range("component index out of range");
#if EXIV2_TEST_VERSION(0, 28, 0)
    return value.toRational(static_cast<size_t>(n));
#else
    return value.toRational(n);
#endif
}

/// Number of components of a value, as a long on both engines (0.27 counts
/// in long, 0.28 in size_t).
inline long count(const Exiv2::Value& value)
{
    return static_cast<long>(value.count());
}

/// Bytes of an engine buffer as a QByteArray (DataBuf lost its public members
/// in 0.28; an empty buffer may still carry a non-null pointer in 0.27).
inline QByteArray toByteArray(const Exiv2::DataBuf& buffer)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    if (buffer.size() == 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(buffer.c_data()), static_cast<int>(buffer.size()));
#else
    if (buffer.size_ <= 0 || !buffer.pData_)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(buffer.pData_), static_cast<int>(buffer.size_));
#endif
}

/// Encodes @p exif into @p blob. 0.28 erases from its argument the datums it
/// leaves out of the output, so it gets a copy; 0.27 leaves its argument alone.
inline void encodeExif(Exiv2::Blob& blob, Exiv2::ByteOrder order, const Exiv2::ExifData& exif)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    Exiv2::ExifData copy(exif);
    Exiv2::ExifParser::encode(blob, order, copy);
#else
    Exiv2::ExifParser::encode(blob, order, exif);
#endif
}

/// Switches on the engine's BMFF (HEIF, AVIF, CR3) support. Always on in 0.28,
/// where the switch is deprecated.
inline void enableBmff()
{
#if !EXIV2_TEST_VERSION(0, 28, 0)
    Exiv2::enableBMFF(true);
#endif
}

/// Component @p n converted to an unsigned 32-bit integer, index checked as
/// above. 0.28's own conversion gives 0 for negative or too large rationals
/// and floats and rounds floats; 0.27 only has toLong, which wraps negatives
/// and truncates, so there the 0.28 rules are followed by hand for those types.
inline uint32_t toUint32(const Exiv2::Value& value, long n = 0)
{
    if (n < 0 || n >= static_cast<long>(value.count()))
        throw std::out_of_range("component index out of range");
#if EXIV2_TEST_VERSION(0, 28, 0)
    return value.toUint32(static_cast<size_t>(n));
#else
    if (const auto* unsignedRational = dynamic_cast<const Exiv2::URationalValue*>(&value))
    {
        const Exiv2::URational r = unsignedRational->value_.at(static_cast<size_t>(n));
        return r.second == 0 ? 0 : r.first / r.second;
    }
    if (const auto* signedRational = dynamic_cast<const Exiv2::RationalValue*>(&value))
    {
        const Exiv2::Rational r = signedRational->value_.at(static_cast<size_t>(n));
        if (r.second <= 0 || r.first < 0)
            return 0;
        return static_cast<uint32_t>(r.first) / static_cast<uint32_t>(r.second);
    }
    if (value.typeId() == Exiv2::tiffFloat || value.typeId() == Exiv2::tiffDouble)
    {
        const double v = value.toFloat(n);
        if (!(v >= 0.0 && v <= 4294967295.0))
            return 0;
        return static_cast<uint32_t>(std::lround(v));
    }
    return static_cast<uint32_t>(value.toLong(n));
#endif
}

/// Finds the IPTC resource in a Photoshop resource block (pointer outputs in
/// 0.27, references in 0.28). 0 when found.
inline int locateIptcIrb(const QByteArray& block, const Exiv2::byte** record, uint32_t* headerSize, uint32_t* dataSize)
{
    const auto* data = reinterpret_cast<const Exiv2::byte*>(block.constData());
#if EXIV2_TEST_VERSION(0, 28, 0)
    return Exiv2::Photoshop::locateIptcIrb(data, static_cast<size_t>(block.size()), record, *headerSize, *dataSize);
#else
    return Exiv2::Photoshop::locateIptcIrb(data, block.size(), record, headerSize, dataSize);
#endif
}

/// True when the engine's access mode of @p image for @p family allows writing.
inline bool isWritable(const Exiv2::Image& image, Exiv2::MetadataId family)
{
    const Exiv2::AccessMode mode = image.checkMode(family);
    return mode == Exiv2::amWrite || mode == Exiv2::amReadWrite;
}

/// Opens the bytes of a local file, read into @p content, as an engine image
/// held in memory. An unknown format gives the same error as opening the file
/// by its name would. The engine may update a TIFF in place in this buffer, so
/// it gets the array's own writable bytes; the caller keeps @p content alive
/// for as long as the image.
inline ImagePtr openFileContent(QByteArray& content)
{
    IoPtr io(new Exiv2::MemIo(reinterpret_cast<Exiv2::byte*>(content.data()), content.size()));
    ImagePtr image(Exiv2::ImageFactory::open(std::move(io)).release());
    if (!image)
        throw Exiv2::Error(Exiv2::ErrorCode::kerFileContainsUnknownImageType);
    return image;
}

/// The engine's error for a system call @p call on @p path that failed with
/// @p error: "<path>: Call to `<call>' failed: <the system's text>".
inline Exiv2::Error callFailed(const QString& path, const char* call, int error)
{
    return Exiv2::Error(Exiv2::ErrorCode::kerCallFailed, enginePath(path), std::string(std::strerror(error)),
                        std::string(call));
}

/// The engine's error for a path that names no regular file (a FIFO, a
/// device, a directory): "<path>: Failed to open the data source: not a
/// regular file".
inline Exiv2::Error notRegularFile(const QString& path)
{
    return Exiv2::Error(Exiv2::ErrorCode::kerDataSourceOpenFailed, enginePath(path), std::string("not a regular file"));
}

/// The engine's error for XMP the toolkit refused: "XMP Toolkit error
/// <code>: <message>".
inline Exiv2::Error xmpToolkitError(const std::string& code, const std::string& message)
{
    return Exiv2::Error(Exiv2::ErrorCode::kerXMPToolkitError, code, message);
}

/// The engine's error for text that a value of type @p type did not read:
/// "<key>: Call to `read' failed: cannot read "<text>" as <type>".
inline Exiv2::Error valueNotRead(const std::string& key, const std::string& text, Exiv2::TypeId type)
{
    const char* name = Exiv2::TypeInfo::typeName(type);
    return Exiv2::Error(Exiv2::ErrorCode::kerCallFailed, key,
                        "cannot read \"" + text + "\" as " + std::string(name ? name : "this type"),
                        std::string("read"));
}

/// File I/O for the file a save rewrites. The engine does not look at the
/// result of its writes, nor at the flush when it closes the file, so a full
/// disk or a size limit would leave a short file behind. This I/O notes a
/// short write and the furthest position written, which the file's size on
/// disk must reach once the engine is done.
class CheckedFileIo : public Exiv2::FileIo
{
public:
    explicit CheckedFileIo(const std::string& path) : Exiv2::FileIo(path) {}

#if EXIV2_TEST_VERSION(0, 28, 0)
    size_t write(const Exiv2::byte* data, size_t count) override
    {
        const size_t written = Exiv2::FileIo::write(data, count);
        note(written == count);
        return written;
    }
    size_t write(Exiv2::BasicIo& source) override
    {
        return static_cast<size_t>(copyFrom(source));
    }
#else
    long write(const Exiv2::byte* data, long count) override
    {
        const long written = Exiv2::FileIo::write(data, count);
        note(written == count);
        return written;
    }
    long write(Exiv2::BasicIo& source) override
    {
        return static_cast<long>(copyFrom(source));
    }
#endif
    int putb(Exiv2::byte data) override
    {
        const int result = Exiv2::FileIo::putb(data);
        note(result != EOF);
        return result;
    }

    /// True when some write did not take all its bytes.
    bool shortWrite() const
    {
        return m_shortWrite;
    }
    /// The furthest position any write reached.
    int64_t end() const
    {
        return m_end;
    }

private:
    void note(bool complete)
    {
        if (!complete)
            m_shortWrite = true;
        const int64_t position = static_cast<int64_t>(tell());
        if (position > m_end)
            m_end = position;
    }
    /// The engine's copy from another I/O, through the checked write.
    int64_t copyFrom(Exiv2::BasicIo& source)
    {
        if (static_cast<Exiv2::BasicIo*>(this) == &source || !source.isopen())
            return 0;
        // A copy from the start is the engine's whole new content, after it
        // reopened the file truncated (its transfer from a temporary I/O):
        // what earlier writes reached is no longer part of the file.
        if (tell() == 0)
            m_end = 0;
        Exiv2::byte buffer[65536];
        int64_t total = 0;
        for (;;)
        {
            const auto read = source.read(buffer, sizeof buffer);
            if (read <= 0)
                break;
            const auto written = write(buffer, read);
            total += static_cast<int64_t>(written);
            if (written != read)
                break;
        }
        return total;
    }

    bool m_shortWrite = false;
    int64_t m_end = 0;
};

/// Opens the engine image on @p io (a file that is being rewritten) whose
/// content came from @p displayPath: an unknown format names that path.
inline ImagePtr openCheckedFile(std::unique_ptr<CheckedFileIo> io, const QString& displayPath)
{
    IoPtr engineIo(io.release());
    ImagePtr image(Exiv2::ImageFactory::open(std::move(engineIo)).release());
    if (!image)
        throw Exiv2::Error(Exiv2::ErrorCode::kerFileContainsUnknownImageType, enginePath(displayPath));
    return image;
}

/// True when @p bytes hold an XMP sidecar (an XMP packet, as the engine
/// tells its formats apart).
inline bool isXmpSidecar(const QByteArray& bytes)
{
    return Exiv2::ImageFactory::getType(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size())
           == Exiv2::ImageType::xmp;
}

/// An empty XMP sidecar image held in memory (nothing is created on disk).
inline ImagePtr createSidecarInMemory()
{
    ImagePtr image(Exiv2::ImageFactory::create(Exiv2::ImageType::xmp).release());
    if (!image)
        throw Exiv2::Error(Exiv2::ErrorCode::kerUnsupportedImageType);
    return image;
}

} // namespace Engine
} // namespace PictavoIface

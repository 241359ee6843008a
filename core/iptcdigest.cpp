// SPDX-License-Identifier: GPL-2.0-or-later
// The IPTC digest (Photoshop image resource 0x0425: the MD5 of the IPTC
// block) kept current. Readers compare it with the IPTC they find to tell
// whether the XMP was written together with that IPTC; the engine copies the
// resource unchanged, so after an IPTC write it would say that the two
// disagree. Where a file carries the digest it is recomputed from the IPTC as
// stored, and removed with the IPTC.
//
// A TIFF keeps its resources in an Exif datum, which is updated before the
// engine writes. A JPEG or PSD keeps them in the file itself, which the
// engine does not expose: there the written bytes are corrected, parsing the
// segments and resource blocks with every length checked and leaving
// anything that does not parse as it is.

#include "core/consistency_p.h"
#include "core/enginecompat_p.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstring>
#include <vector>

namespace PictavoIface
{

namespace
{

/// The bytes of an image's I/O, mapped for reading. The engine closes a
/// file's I/O after reading and writing it, and a file must be open to be
/// mapped: it is opened for the mapping and closed again after. Null data
/// when it cannot be opened or mapped.
struct MappedIo
{
    explicit MappedIo(Exiv2::BasicIo& io) : m_io(io), m_opened(!io.isopen())
    {
        if (m_opened && io.open() != 0)
        {
            m_opened = false;
            return;
        }
        size = static_cast<size_t>(io.size());
        data = size > 0 ? io.mmap() : nullptr;
    }
    ~MappedIo()
    {
        if (data)
            m_io.munmap();
        if (m_opened)
            m_io.close();
    }
    MappedIo(const MappedIo&) = delete;
    MappedIo& operator=(const MappedIo&) = delete;

    const Exiv2::byte* data = nullptr;
    size_t size = 0;

private:
    Exiv2::BasicIo& m_io;
    bool m_opened;
};

const uint16_t iptcResource = 0x0404;
const uint16_t digestResource = 0x0425;
const int digestSize = 16;

uint32_t bigEndian32(const Exiv2::byte* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t bigEndian16(const Exiv2::byte* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void putBigEndian(Exiv2::byte* p, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        p[i] = static_cast<Exiv2::byte>(value >> (8 * (size - 1 - i)));
}

/// One resource of a Photoshop image resource block, as offsets into it.
struct Resource
{
    uint16_t id;
    size_t start; ///< its signature
    size_t dataStart;
    size_t dataSize;
    size_t end; ///< past its padding
};

/// The resources of the block @p data, in order. False when the block does
/// not parse to its end (a few trailing bytes too short for a resource are
/// allowed, as writers pad blocks).
bool parseResources(const Exiv2::byte* data, size_t size, std::vector<Resource>& resources)
{
    static const char* const signatures[] = {"8BIM", "AgHg", "DCSR", "PHUT"};
    size_t pos = 0;
    while (size - pos >= 12)
    {
        bool known = false;
        for (const char* signature : signatures)
            known = known || std::memcmp(data + pos, signature, 4) == 0;
        if (!known)
            return false;
        Resource resource;
        resource.id = bigEndian16(data + pos + 4);
        resource.start = pos;
        // A Pascal name, padded to an even length with its length byte.
        const size_t nameSize = (size_t(data[pos + 6]) + 2) & ~size_t(1);
        if (size - pos - 6 < nameSize + 4)
            return false;
        const size_t sizeAt = pos + 6 + nameSize;
        resource.dataStart = sizeAt + 4;
        resource.dataSize = bigEndian32(data + sizeAt);
        if (size - resource.dataStart < resource.dataSize)
            return false;
        resource.end = resource.dataStart + resource.dataSize + (resource.dataSize & 1);
        if (resource.end > size)
            resource.end = size; // the last resource's padding may be missing
        resources.push_back(resource);
        pos = resource.end;
    }
    return true;
}

QByteArray md5(const Exiv2::byte* data, size_t size)
{
    return QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)), QCryptographicHash::Md5);
}

/// What keeping the digest of a block current asks for.
struct DigestEdit
{
    bool needed = false;
    QByteArray digest; ///< the new digest; empty: remove the resources
    std::vector<Resource> digests; ///< the digest resources of the block
};

/// The edit of the block @p data: its digest resources set to
/// @p iptcDigest, or removed when that is empty. Nothing is needed when the
/// block does not parse, holds no digest, or holds the right one.
DigestEdit digestEdit(const Exiv2::byte* data, size_t size, const QByteArray& iptcDigest)
{
    DigestEdit edit;
    std::vector<Resource> resources;
    if (!parseResources(data, size, resources))
        return edit;
    for (const Resource& resource : resources)
    {
        if (resource.id != digestResource)
            continue;
        // A digest of another size cannot be replaced in place; it is left
        // unless it goes.
        if (!iptcDigest.isEmpty() && resource.dataSize != digestSize)
            continue;
        if (!iptcDigest.isEmpty() && std::memcmp(data + resource.dataStart, iptcDigest.constData(), digestSize) == 0)
            continue;
        edit.digests.push_back(resource);
    }
    edit.needed = !edit.digests.empty();
    edit.digest = iptcDigest;
    return edit;
}

/// The digest of the IPTC resource of the block @p data; empty when it has
/// none (or does not parse).
QByteArray iptcDigestOfBlock(const Exiv2::byte* data, size_t size)
{
    std::vector<Resource> resources;
    if (!parseResources(data, size, resources))
        return QByteArray();
    for (const Resource& resource : resources)
        if (resource.id == iptcResource)
            return md5(data + resource.dataStart, resource.dataSize);
    return QByteArray();
}

/// @p block with the edit made.
QByteArray editedBlock(const QByteArray& block, const DigestEdit& edit)
{
    QByteArray result = block;
    // From the last resource back, so that earlier offsets stay valid.
    for (auto it = edit.digests.rbegin(); it != edit.digests.rend(); ++it)
    {
        if (edit.digest.isEmpty())
            result.remove(static_cast<int>(it->start), static_cast<int>(it->end - it->start));
        else
            result.replace(static_cast<int>(it->dataStart), digestSize, edit.digest);
    }
    return result;
}

// ---- JPEG ----

/// A Photoshop APP13 segment: its marker's offset, and where its part of the
/// resource block starts and ends.
struct PhotoshopSegment
{
    size_t marker;
    size_t payloadStart;
    size_t payloadEnd;
};

const char photoshopSignature[] = "Photoshop 3.0"; // with its NUL: 14 bytes
const size_t photoshopSignatureSize = sizeof(photoshopSignature);

/// The Photoshop segments of the JPEG @p data, up to the start of the scan.
/// False when the file does not parse that far.
bool photoshopSegments(const Exiv2::byte* data, size_t size, std::vector<PhotoshopSegment>& segments)
{
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8)
        return false;
    size_t pos = 2;
    for (;;)
    {
        if (size - pos < 2 || data[pos] != 0xff)
            return false;
        const Exiv2::byte marker = data[pos + 1];
        if (marker == 0xff)
        {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xda || marker == 0xd9)
            return true;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            pos += 2;
            continue;
        }
        if (size - pos < 4)
            return false;
        const size_t length = bigEndian16(data + pos + 2);
        if (length < 2 || size - pos - 2 < length)
            return false;
        const size_t payload = pos + 4;
        const size_t end = pos + 2 + length;
        if (marker == 0xed && end - payload >= photoshopSignatureSize
            && std::memcmp(data + payload, photoshopSignature, photoshopSignatureSize) == 0)
            segments.push_back({pos, payload + photoshopSignatureSize, end});
        pos = end;
    }
}

/// The Photoshop resource block of the JPEG @p data, with the segments that
/// hold it: a large block is split over several segments, read as one.
/// Empty when there is none or the file does not parse.
QByteArray jpegResourceBlock(const Exiv2::byte* data, size_t size, std::vector<PhotoshopSegment>& segments)
{
    QByteArray block;
    if (!photoshopSegments(data, size, segments))
        return block;
    for (const PhotoshopSegment& segment : segments)
        block.append(reinterpret_cast<const char*>(data + segment.payloadStart),
                     static_cast<int>(segment.payloadEnd - segment.payloadStart));
    return block;
}

/// The JPEG @p data with the digest kept current; empty when nothing changes.
QByteArray jpegWithCurrentDigest(const Exiv2::byte* data, size_t size)
{
    std::vector<PhotoshopSegment> segments;
    const QByteArray block = jpegResourceBlock(data, size, segments);
    if (block.isEmpty())
        return QByteArray();
    const auto* blockData = reinterpret_cast<const Exiv2::byte*>(block.constData());
    const size_t blockSize = static_cast<size_t>(block.size());
    const DigestEdit edit = digestEdit(blockData, blockSize, iptcDigestOfBlock(blockData, blockSize));
    if (!edit.needed)
        return QByteArray();

    // Each edited resource must lie in one segment; the file offset of a
    // block offset is found through the segment that holds it.
    QByteArray result(reinterpret_cast<const char*>(data), static_cast<int>(size));
    std::vector<std::pair<size_t, size_t>> removals; // file offsets, from last to first below
    for (const Resource& resource : edit.digests)
    {
        size_t offset = 0;
        for (const PhotoshopSegment& segment : segments)
        {
            const size_t length = segment.payloadEnd - segment.payloadStart;
            if (resource.start >= offset && resource.end <= offset + length)
            {
                const size_t at = segment.payloadStart + (resource.start - offset);
                if (edit.digest.isEmpty())
                {
                    removals.push_back({at, resource.end - resource.start});
                    // The segment's length shrinks; an emptied one goes.
                    auto* bytes = reinterpret_cast<Exiv2::byte*>(result.data());
                    const size_t remaining = length - (resource.end - resource.start);
                    if (remaining == 0)
                        removals.back() = {segment.marker, segment.payloadEnd - segment.marker};
                    else
                        putBigEndian(bytes + segment.marker + 2,
                                     static_cast<uint32_t>(bigEndian16(bytes + segment.marker + 2)
                                                           - (resource.end - resource.start)),
                                     2);
                }
                else
                {
                    result.replace(static_cast<int>(at + (resource.dataStart - resource.start)), digestSize,
                                   edit.digest);
                }
                break;
            }
            offset += length;
        }
    }
    for (auto it = removals.rbegin(); it != removals.rend(); ++it)
        result.remove(static_cast<int>(it->first), static_cast<int>(it->second));
    return result;
}

// ---- PSD ----

/// Where the image resources of the PSD @p data are: the offset of their
/// length, which their block follows. False when the file does not parse.
bool psdResources(const Exiv2::byte* data, size_t size, size_t* lengthAt, size_t* blockSize)
{
    // Header (26 bytes), colour mode data (length and bytes), then the image
    // resources (length and block).
    if (size < 30 || std::memcmp(data, "8BPS", 4) != 0)
        return false;
    const size_t colourModeSize = bigEndian32(data + 26);
    if (size - 30 < colourModeSize || size - 30 - colourModeSize < 4)
        return false;
    *lengthAt = 30 + colourModeSize;
    *blockSize = bigEndian32(data + *lengthAt);
    return size - *lengthAt - 4 >= *blockSize;
}

/// The PSD @p data with the digest kept current; empty when nothing changes.
QByteArray psdWithCurrentDigest(const Exiv2::byte* data, size_t size)
{
    size_t lengthAt = 0;
    size_t blockSize = 0;
    if (!psdResources(data, size, &lengthAt, &blockSize))
        return QByteArray();
    const size_t blockAt = lengthAt + 4;

    const Exiv2::byte* block = data + blockAt;
    const DigestEdit edit = digestEdit(block, blockSize, iptcDigestOfBlock(block, blockSize));
    if (!edit.needed)
        return QByteArray();
    const QByteArray newBlock =
        editedBlock(QByteArray::fromRawData(reinterpret_cast<const char*>(block), static_cast<int>(blockSize)), edit);

    QByteArray result;
    result.reserve(static_cast<int>(size));
    result.append(reinterpret_cast<const char*>(data), static_cast<int>(lengthAt));
    Exiv2::byte length[4];
    putBigEndian(length, static_cast<uint32_t>(newBlock.size()), 4);
    result.append(reinterpret_cast<const char*>(length), 4);
    result.append(newBlock);
    result.append(reinterpret_cast<const char*>(data + blockAt + blockSize),
                  static_cast<int>(size - blockAt - blockSize));
    return result;
}

/// True when the block @p data holds a digest and an IPTC digest to compare
/// it with (@p iptcDigest, else that of its own IPTC resource), and they
/// differ.
bool holdsStaleDigest(const Exiv2::byte* data, size_t size, QByteArray iptcDigest)
{
    if (iptcDigest.isEmpty())
        iptcDigest = iptcDigestOfBlock(data, size);
    return !iptcDigest.isEmpty() && digestEdit(data, size, iptcDigest).needed;
}

/// The bytes of @p datum's value as the file stores them.
QByteArray storedBytes(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder byteOrder)
{
    QByteArray bytes(static_cast<int>(datum.size()), '\0');
    datum.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), byteOrder);
    return bytes;
}

} // namespace

bool hasStaleIptcDigest(const Exiv2::Image& image)
{
    const std::string mimeType = image.mimeType();
    if (mimeType == "image/tiff")
    {
        const Exiv2::ExifData& exif = image.exifData();
        const auto resources = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageResources"));
        if (resources == exif.end())
            return false;
        const QByteArray block = storedBytes(*resources, Exiv2::invalidByteOrder);
        // Readers take the IPTC-NAA tag first, as stored (padding included).
        const auto naa = exif.findKey(Exiv2::ExifKey("Exif.Image.IPTCNAA"));
        const QByteArray iptcDigest =
            naa == exif.end() ? QByteArray()
                              : QCryptographicHash::hash(storedBytes(*naa, image.byteOrder()), QCryptographicHash::Md5);
        return holdsStaleDigest(reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                static_cast<size_t>(block.size()), iptcDigest);
    }

    const bool jpeg = mimeType == "image/jpeg";
    if (!jpeg && mimeType != "image/x-photoshop")
        return false;
    const MappedIo mapped(image.io());
    if (!mapped.data)
        return false;
    const size_t size = mapped.size;
    const Exiv2::byte* data = mapped.data;
    bool stale = false;
    if (jpeg)
    {
        std::vector<PhotoshopSegment> segments;
        const QByteArray block = jpegResourceBlock(data, size, segments);
        stale = holdsStaleDigest(reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                 static_cast<size_t>(block.size()), QByteArray());
    }
    else
    {
        size_t lengthAt = 0;
        size_t blockSize = 0;
        stale = psdResources(data, size, &lengthAt, &blockSize)
                && holdsStaleDigest(data + lengthAt + 4, blockSize, QByteArray());
    }
    return stale;
}

void updateIptcDigestInExif(Exiv2::Image& image)
{
    if (image.mimeType() != "image/tiff")
        return;
    Exiv2::ExifData& exif = image.exifData();
    const auto resources = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageResources"));
    if (resources == exif.end())
        return;

    // The digest of the IPTC as readers find it first: the IPTC-NAA tag,
    // which the engine writes as whole 32-bit numbers (zero-padded) where the
    // file had one, else the copy in this resource block.
    QByteArray iptc = Engine::toByteArray(Exiv2::IptcParser::encode(image.iptcData()));
    if (!iptc.isEmpty() && exif.findKey(Exiv2::ExifKey("Exif.Image.IPTCNAA")) != exif.end())
        iptc.append(QByteArray((4 - iptc.size() % 4) % 4, '\0'));
    const QByteArray digest = iptc.isEmpty() ? QByteArray() : QCryptographicHash::hash(iptc, QCryptographicHash::Md5);

    const QByteArray block = storedBytes(*resources, Exiv2::invalidByteOrder);
    const DigestEdit edit =
        digestEdit(reinterpret_cast<const Exiv2::byte*>(block.constData()), static_cast<size_t>(block.size()), digest);
    if (!edit.needed)
        return;
    const QByteArray newBlock = editedBlock(block, edit);
    if (newBlock.isEmpty())
    {
        exif.erase(resources);
        return;
    }
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(reinterpret_cast<const Exiv2::byte*>(newBlock.constData()), newBlock.size());
    resources->setValue(&value);
}

void updateIptcDigestInWrittenFile(Exiv2::Image& image)
{
    const std::string mimeType = image.mimeType();
    const bool jpeg = mimeType == "image/jpeg";
    if (!jpeg && mimeType != "image/x-photoshop")
        return;

    Exiv2::BasicIo& io = image.io();
    QByteArray edited;
    {
        const MappedIo mapped(io);
        if (!mapped.data)
            return;
        edited =
            jpeg ? jpegWithCurrentDigest(mapped.data, mapped.size) : psdWithCurrentDigest(mapped.data, mapped.size);
    }
    if (edited.isEmpty())
        return;
    Exiv2::MemIo replacement;
    replacement.write(reinterpret_cast<const Exiv2::byte*>(edited.constData()), edited.size());
    io.transfer(replacement);
}

} // namespace PictavoIface

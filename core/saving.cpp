// SPDX-License-Identifier: GPL-2.0-or-later
// Saving: the writing modes, the refusals (read-only targets, TIFF-based RAW
// files, files that are not regular files), the copy of the snapshot into the
// engine image, the sidecar's XMP and the replacement of the files on disk.
//
// The engine rewrites a file in place: it truncates the file and writes the new
// bytes, so a failure half way (a full disk, a size limit) destroys the image;
// and it looks neither at the result of its writes nor at the final flush. So
// the image is first copied into a temporary file beside it, the engine
// rewrites that copy through an I/O that notes short writes, and the copy is
// checked for its full size, flushed to disk and only then renamed over the
// image. The engine works on a file, so memory stays near what the engine
// needs itself, whatever the size of the file. A sidecar is composed in
// memory and put on disk the same way.

#include "core/consistency_p.h"
#include "core/pictavo_p.h"
#include "core/text_p.h"
#include "core/xmptoolkit_p.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <memory>
#include <set>
#include <string>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace PictavoIface
{

namespace
{

// Suffixes (lower case) of TIFF-based RAW formats: the engine can write them,
// but a maker's own reader may not accept the result.
const char* const rawSuffixes[] = {
    "dng", "nef", "pef", "orf", "srw", "cr2", "3fr", "arw", "dcr",
    "erf", "k25", "kdc", "mos", "raw", "sr2", "srf", "rw2",
};

// Tags that describe a plain TIFF file's own pixel data. They are taken from
// the file being written, never from the container, whose metadata may come
// from another image.
const char* const protectedTiffTags[] = {
    "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.FillOrder",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.StripOffsets",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.XResolution",
    "Exif.Image.YResolution",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.ResolutionUnit",
};

// The families a sidecar takes: XMP, and Exif and IPTC as the XMP converted
// from them.
const int sidecarFamilies = Pictavo::ExifFamily | Pictavo::IptcFamily | Pictavo::XmpFamily;

template <size_t N>
bool isListed(const std::string& text, const char* const (&list)[N])
{
    for (const char* entry : list)
        if (text == entry)
            return true;
    return false;
}

bool isRawSuffix(const QString& suffix)
{
    return isListed(suffix.toLower().toStdString(), rawSuffixes);
}

// The TIFF-based RAW formats the engine tells by their content, for images
// that have no file name.
const char* const rawMimeTypes[] = {
    "image/x-canon-cr2",
    "image/x-olympus-orf",
    "image/x-panasonic-rw2",
};

// What errorString() names when the image being saved is held in memory.
QString imageDataName()
{
    return QStringLiteral("the image data");
}

/// Sets @p target's datum for @p key to the first datum of @p source with that key.
void assignByKey(Exiv2::ExifData& target, const Exiv2::ExifData& source, const std::string& key)
{
    target[key] = *source.findKey(Exiv2::ExifKey(key));
}

/// The Exif data written into a plain TIFF: the file's own structure tags,
/// then every other tag of the container.
Exiv2::ExifData mergeTiffExif(const Exiv2::ExifData& fileExif, const Exiv2::ExifData& containerExif)
{
    Exiv2::ExifData merged;
    for (const Exiv2::Exifdatum& datum : fileExif)
        if (isListed(datum.key(), protectedTiffTags))
            assignByKey(merged, fileExif, datum.key());
    for (const Exiv2::Exifdatum& datum : containerExif)
        if (!isListed(datum.key(), protectedTiffTags))
            assignByKey(merged, containerExif, datum.key());
    return merged;
}

/// "the file comment", "Exif", "IPTC and XMP"... for the reasons.
QString familyNames(int families)
{
    QStringList names;
    if (families & Pictavo::CommentFamily)
        names << QStringLiteral("the file comment");
    if (families & Pictavo::ExifFamily)
        names << QStringLiteral("Exif");
    if (families & Pictavo::IptcFamily)
        names << QStringLiteral("IPTC");
    if (families & Pictavo::XmpFamily)
        names << QStringLiteral("XMP");
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QLatin1String(", ")) + QLatin1String(" and ") + last;
}

// ---- files on disk ----

/// A file descriptor, closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

/// Opens @p path for reading, as a regular file only: opened without
/// blocking (a FIFO or a device put in the file's place would otherwise hang
/// the save) and checked on the opened descriptor, so that the file cannot be
/// swapped between the check and its use. Without @p followLink a symbolic
/// link in the last component is refused.
int openRegularFile(const QString& path, struct stat* status, bool followLink)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
    {
        const int error = errno;
        if (error == ELOOP)
            throw Engine::notRegularFile(path);
        throw Exiv2::Error(Exiv2::ErrorCode::kerDataSourceOpenFailed, Engine::enginePath(path),
                           std::string(std::strerror(error)));
    }
    if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode))
    {
        ::close(fd);
        throw Engine::notRegularFile(path);
    }
    return fd;
}

/// The content of the regular file open at @p fd.
QByteArray readWhole(int fd, const QString& path)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            throw Engine::callFailed(path, "read", errno);
        }
        if (bytes.size() > (1 << 30))
            throw Exiv2::Error(Exiv2::ErrorCode::kerFailedToReadImageData);
        bytes.append(buffer, static_cast<int>(n));
    }
}

/// Keeps the access ACL of the file open at @p from on the file open at
/// @p to: copied when there is one, and an ACL the new file took from its
/// directory's default ACL removed when there is none. The directory's own
/// default ACL is left alone.
bool keepAccessAcl(int from, int to)
{
    static const char name[] = "system.posix_acl_access";
    const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
    if (size < 0)
        return errno != ENODATA || ::fremovexattr(to, name) == 0 || errno == ENODATA || errno == ENOTSUP;
    QByteArray acl(static_cast<int>(size), '\0');
    const ssize_t read = ::fgetxattr(from, name, acl.data(), static_cast<size_t>(acl.size()));
    return read >= 0 && ::fsetxattr(to, name, acl.constData(), static_cast<size_t>(read), 0) == 0;
}

/// The new content of @p target, written into a temporary file beside it and
/// renamed over it by commit(). Until then the target is untouched; a
/// replacement that is not committed removes its temporary file.
class Replacement
{
public:
    /// @p old is the status of the file replaced, null for a new file.
    Replacement(const QString& target, const struct stat* old) : m_target(target)
    {
        const QFileInfo info(target);
        QString stem = info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".pictavo-");
        // A replacement starts private, since it may hold a copy of a file
        // that others may not read; a new file gets the usual mode (the
        // umask and the directory's default ACL).
        const mode_t mode = old ? 0600 : 0666;
        for (int attempt = 0; m_fd.get() < 0; ++attempt)
        {
            m_path = stem + QString::number(QRandomGenerator::global()->generate(), 36);
            m_fd.reset(::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              mode));
            if (m_fd.get() < 0 && errno == ENAMETOOLONG && !stem.endsWith(QLatin1String("/.pictavo-")))
                stem = info.absolutePath() + QLatin1String("/.pictavo-"); // a name near the limit
            else if (m_fd.get() < 0 && (errno != EEXIST || attempt == 100))
                throw Engine::callFailed(m_target, "open", errno);
        }
    }
    ~Replacement()
    {
        if (!m_committed)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    QString path() const { return m_path; }

    void write(const char* data, qint64 size)
    {
        while (size > 0)
        {
            const ssize_t n = ::write(m_fd.get(), data, static_cast<size_t>(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Engine::callFailed(m_target, "write", n < 0 ? errno : ENOSPC);
            data += n;
            size -= n;
        }
    }

    /// Copies the @p size bytes of the file open at @p source. Holes of a
    /// sparse file stay holes: only the ranges holding data are copied.
    void copyFrom(int source, qint64 size)
    {
        off_t offset = 0;
        while (offset < size)
        {
            off_t data = ::lseek(source, offset, SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                break; // the rest is a hole
            if (data < 0)
                data = offset; // the file system does not tell: copy it all
            off_t hole = ::lseek(source, data, SEEK_HOLE);
            if (hole < 0 || hole > size)
                hole = size;
            copyRange(source, data, hole - data);
            offset = hole;
        }
        if (::ftruncate(m_fd.get(), size) != 0)
            throw Engine::callFailed(m_target, "ftruncate", errno);
    }

    /// Opens the temporary file again after the engine wrote it (by its path,
    /// where the engine left it) and returns its size.
    qint64 reopen()
    {
        struct stat status;
        m_fd.reset(openRegularFile(m_path, &status, false));
        return status.st_size;
    }

    /// Gives the new file the old one's owner, access ACL and mode (@p old,
    /// the status of the file open at @p oldFd; null for a new file) and the
    /// times @p times (null to leave them), flushes it to disk and renames it
    /// over the target.
    void commit(const struct stat* old, int oldFd, const struct timespec* times)
    {
        // Written by the engine through its own descriptor: ours must be
        // able to change the attributes.
        const int fd = m_fd.get();
        if (old)
        {
            mode_t mode = old->st_mode & 07777;
            if (::fchown(fd, old->st_uid, old->st_gid) != 0)
            {
                qCDebug(pictavoLog).noquote() << "Owner of" << m_target << "not kept";
                // Set-user-ID and set-group-ID belong to the old owner.
                struct stat now;
                if (::fstat(fd, &now) == 0)
                {
                    if (now.st_uid != old->st_uid)
                        mode &= ~mode_t(S_ISUID);
                    if (now.st_gid != old->st_gid)
                        mode &= ~mode_t(S_ISGID);
                }
            }
            if (!keepAccessAcl(oldFd, fd))
                qCDebug(pictavoLog).noquote() << "Access ACL of" << m_target << "not kept";
            // After the owner: changing it clears the set-ID bits. The
            // system itself drops set-group-ID for a group the process is
            // not in.
            if (::fchmod(fd, mode) != 0)
                throw Engine::callFailed(m_target, "fchmod", errno);
        }
        if (times)
            ::futimens(fd, times);
        if (::fsync(fd) != 0)
            throw Engine::callFailed(m_target, "fsync", errno);
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0)
            throw Engine::callFailed(m_target, "rename", errno);
        m_committed = true;
        // The rename itself reaches the disk with the directory.
        Descriptor directory(::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() >= 0)
            ::fsync(directory.get());
    }

private:
    void copyRange(int source, off_t from, off_t length)
    {
        off_t in = from;
        off_t out = from;
        while (length > 0)
        {
            ssize_t n = ::copy_file_range(source, &in, m_fd.get(), &out, static_cast<size_t>(length), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            {
                char buffer[1 << 16];
                n = ::pread(source, buffer, std::min<off_t>(length, sizeof buffer), in);
                if (n > 0 && ::pwrite(m_fd.get(), buffer, static_cast<size_t>(n), out) != n)
                    throw Engine::callFailed(m_target, "write", errno ? errno : ENOSPC);
                in += n > 0 ? n : 0;
                out += n > 0 ? n : 0;
            }
            if (n < 0)
                throw Engine::callFailed(m_target, "copy_file_range", errno);
            if (n == 0)
                throw Exiv2::Error(Exiv2::ErrorCode::kerFailedToReadImageData); // the file shrank
            length -= n;
        }
    }

    const QString m_target;
    QString m_path;
    Descriptor m_fd;
    bool m_committed = false;
};

// ---- text converted into a sidecar's XMP ----
//
// The XMP toolkit refuses to encode text that is not UTF-8, and the engine
// then writes an empty packet. Exif text is often Latin-1 (the library writes
// it so) and legacy IPTC has no encoding marker, so what is converted from
// them is made valid UTF-8 first.

/// A copy of @p iptc whose text datasets hold UTF-8, by the IPTC text rule.
Exiv2::IptcData iptcInUtf8(const Exiv2::IptcData& iptc)
{
    Exiv2::IptcData copy(iptc);
    convertIptcTextToUtf8(copy);
    return copy;
}

/// Makes every text of the converted @p xmp valid UTF-8.
void convertedTextAsUtf8(Exiv2::XmpData& xmp)
{
    for (Exiv2::Xmpdatum& datum : xmp)
    {
        const Exiv2::Value& value = datum.value();
        if (const auto* alternatives = dynamic_cast<const Exiv2::LangAltValue*>(&value))
        {
            Exiv2::LangAltValue fixed(*alternatives);
            for (auto& entry : fixed.value_)
                entry.second = exifTextAsUtf8(entry.second);
            datum.setValue(&fixed);
        }
        else if (dynamic_cast<const Exiv2::XmpArrayValue*>(&value))
        {
            Exiv2::XmpArrayValue fixed(value.typeId());
            for (long i = 0; i < Engine::count(value); ++i)
                fixed.read(exifTextAsUtf8(value.toString(i)));
            datum.setValue(&fixed);
        }
        else if (dynamic_cast<const Exiv2::XmpTextValue*>(&value))
        {
            const std::string text = value.toString();
            if (!isValidUtf8(text.data(), static_cast<int>(text.size())))
                datum.setValue(exifTextAsUtf8(text));
        }
    }
}

/// The property of @p key a merge goes by: "Xmp.ns.Name" without the path
/// into a structure or an array below it.
std::string topProperty(const std::string& key)
{
    return key.substr(0, key.find_first_of("/["));
}

/// The XMP of a sidecar: the container's XMP, then the XMP converted from its
/// Exif and IPTC, then @p old (an existing sidecar's XMP, or null); each
/// property is taken from the first of them that has it.
Exiv2::XmpData composeSidecarXmp(const MetadataSnapshot& s, const Exiv2::XmpData* old)
{
    Exiv2::XmpData result = s.xmp;
    std::set<std::string> taken;
    for (const Exiv2::Xmpdatum& datum : result)
        taken.insert(topProperty(datum.key()));

    Exiv2::XmpData converted;
    Exiv2::copyExifToXmp(s.exif, converted);
    Exiv2::copyIptcToXmp(iptcInUtf8(s.iptc), converted, "UTF-8");
    convertedTextAsUtf8(converted);
    std::set<std::string> fromConversion;
    for (const Exiv2::Xmpdatum& datum : converted)
    {
        const std::string property = topProperty(datum.key());
        if (taken.count(property) == 0)
        {
            result.add(datum);
            fromConversion.insert(property);
        }
    }
    taken.insert(fromConversion.begin(), fromConversion.end());
    if (old)
        for (const Exiv2::Xmpdatum& datum : *old)
            if (taken.count(topProperty(datum.key())) == 0)
                result.add(datum);
    return result;
}

// ---- XMP packets ----

/// True when the toolkit parses @p packet.
bool packetParses(const std::string& packet)
{
    Exiv2::XmpData scratch;
    return Exiv2::XmpParser::decode(scratch, packet) == 0;
}

/// Encodes @p xmp into @p packet; the toolkit's refusal is an engine error
/// that carries the toolkit's own message.
void encodeOrThrow(std::string& packet, const Exiv2::XmpData& xmp, uint16_t flags)
{
    takeEngineErrorMessage();
    if (Exiv2::XmpParser::encode(packet, xmp, flags) <= 1)
        return;
    // The engine logs "XMP Toolkit error <code>: <message>" and returns a code.
    const std::string logged = takeEngineErrorMessage();
    static const std::string prefix = "XMP Toolkit error ";
    const size_t start = logged.find(prefix);
    const size_t colon = start == std::string::npos ? start : logged.find(": ", start);
    if (colon == std::string::npos)
        throw Engine::xmpToolkitError("-", logged.empty() ? "Failed to encode XMP metadata" : logged);
    throw Engine::xmpToolkitError(logged.substr(start + prefix.size(), colon - start - prefix.size()),
                                  logged.substr(colon + 2));
}

// ---- comparing a family with the file's own ----

template <typename Data>
bool sameData(const Data& a, const Data& b)
{
    if (a.count() != b.count())
        return false;
    auto other = b.begin();
    for (const auto& datum : a)
    {
        if (datum.key() != other->key() || datum.typeId() != other->typeId() || datum.toString() != other->toString())
            return false;
        ++other;
    }
    return true;
}

/// The families of @p s holding data that @p image cannot hold and that
/// differ from what the file holds already (read into @p image).
int familiesNotHeld(const Exiv2::Image& image, const MetadataSnapshot& s)
{
    int families = 0;
    if (!Engine::isWritable(image, Exiv2::mdComment) && !s.comment.isEmpty()
        && s.comment != QByteArray::fromStdString(image.comment()))
        families |= Pictavo::CommentFamily;
    if (!Engine::isWritable(image, Exiv2::mdExif) && !s.exif.empty() && !sameData(s.exif, image.exifData()))
        families |= Pictavo::ExifFamily;
    if (!Engine::isWritable(image, Exiv2::mdIptc) && !s.iptc.empty() && !sameData(s.iptc, image.iptcData()))
        families |= Pictavo::IptcFamily;
    if (!Engine::isWritable(image, Exiv2::mdXmp) && (!s.xmp.empty() || !s.xmp.xmpPacket().empty())
        && !sameData(s.xmp, image.xmpData()))
        families |= Pictavo::XmpFamily;
    return families;
}

/// Sets the name of the file being saved (for errorString()) for its lifetime.
class SavingFile
{
public:
    SavingFile(const Pictavo::Private& d, const QString& path) : m_d(d) { m_d.fileBeingSaved = path; }
    ~SavingFile() { m_d.fileBeingSaved.clear(); }

private:
    const Pictavo::Private& m_d;
};

/// The bytes the engine wrote into an image held in memory.
QByteArray writtenBytes(Exiv2::Image& image)
{
    Exiv2::BasicIo& io = image.io();
    const qint64 size = static_cast<qint64>(io.size());
    if (size <= 0)
        return QByteArray();
    io.open();
    const QByteArray bytes(reinterpret_cast<const char*>(io.mmap()), static_cast<int>(size));
    io.munmap();
    io.close();
    return bytes;
}

/// An existing sidecar, opened for reading.
struct OldSidecar
{
    QString path; ///< where the new sidecar goes (a followed link's target)
    bool exists = false;
    struct stat status = {};
    Descriptor fd;
    QByteArray content;
};

/// Opens the sidecar at @p path when there is one. A symbolic link is
/// followed only to an existing XMP sidecar: anyone who can write into the
/// folder could otherwise make a save overwrite any file of the user.
void openOldSidecar(const QString& path, OldSidecar& old)
{
    old.path = path;
    struct stat link;
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0)
        return;
    if (S_ISLNK(link.st_mode))
    {
        const QString target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty())
            throw Exiv2::Error(Exiv2::ErrorCode::kerDataSourceOpenFailed, Engine::enginePath(path),
                               std::string("a symbolic link to a missing file"));
        old.fd.reset(openRegularFile(target, &old.status, false));
        old.content = readWhole(old.fd.get(), target);
        // The engine's format detection may throw on short or odd content.
        const bool isSidecar = guarded(
            QString(), false, [&] { return Engine::isXmpSidecar(old.content); },
            [](const QString&, const Exiv2::Error&) {});
        if (!isSidecar)
            throw Exiv2::Error(Exiv2::ErrorCode::kerDataSourceOpenFailed, Engine::enginePath(path),
                               "a symbolic link to " + Engine::enginePath(target) + ", which is not an XMP sidecar");
        old.path = target;
    }
    else
    {
        old.fd.reset(openRegularFile(path, &old.status, false));
        old.content = readWhole(old.fd.get(), path);
    }
    old.exists = true;
}

} // namespace

bool Pictavo::applyChanges() const
{
    if (d->filePath.isEmpty())
    {
        d->errorString = QStringLiteral("Cannot save: the container has no file path");
        d->savedTargets = SavedNowhere;
        d->unsavedFamilies = NoFamily;
        qCDebug(pictavoLog) << "Failed to apply changes: file path is empty!";
        return false;
    }
    return save(d->filePath);
}

bool Pictavo::save(const QString& filePath) const
{
    d->errorString.clear();
    d->savedTargets = SavedNowhere;
    d->unsavedFamilies = NoFamily;
    d->imageCannotHold = NoFamily;
    d->saveNotes.clear();

    QFileInfo image(filePath);
    if (image.isSymLink())
    {
        QString target = image.canonicalFilePath();
        qCDebug(pictavoLog).noquote() << "filePath" << filePath << "is a symlink."
                                      << "Using target" << target;
        image = QFileInfo(target.isEmpty() ? image.symLinkTarget() : target);
    }

    // Saving replaces files through a temporary file beside them, so the
    // directory must be writable whatever the mode.
    const QFileInfo directory(image.absolutePath());
    if (!directory.isWritable())
    {
        qCDebug(pictavoLog).noquote() << "Dir '" << directory.filePath() << "' is read-only. Metadata not saved.";
        d->errorString = QStringLiteral("%1: the directory %2 is read-only; nothing was saved")
                             .arg(image.filePath(), directory.filePath());
        return false;
    }

    const int mode = d->metadataWritingMode;
    qCDebug(pictavoLog) << "Pictavo::metadataWritingMode" << mode;

    const QFileInfo given(filePath);
    // Reasons of the writes that failed, in order.
    QStringList failures;
    auto toImage = [&] {
        qCDebug(pictavoLog).noquote() << "Will write Metadata to file" << image.absoluteFilePath();
        const int notes = d->saveNotes.size();
        const bool written = d->writeToImage(image);
        if (written)
        {
            d->savedTargets |= SavedToImage;
            qCDebug(pictavoLog).noquote() << "Metadata for file" << image.fileName() << "written to file.";
        }
        else
        {
            failures << d->errorString;
            d->saveNotes.erase(d->saveNotes.begin() + notes, d->saveNotes.end());
        }
        return written;
    };
    auto toSidecar = [&] {
        qCDebug(pictavoLog).noquote() << "Will write XMP sidecar for file" << given.fileName();
        const int notes = d->saveNotes.size();
        const bool written = d->writeToSidecar(given);
        if (written)
        {
            d->savedTargets |= SavedToSidecar;
            qCDebug(pictavoLog).noquote() << "Metadata for file '" << given.fileName() << "' written to XMP sidecar.";
        }
        else
        {
            failures << d->errorString;
            d->saveNotes.erase(d->saveNotes.begin() + notes, d->saveNotes.end());
        }
        return written;
    };

    bool result = false;
    switch (mode)
    {
        case ImageOnly:
            result = toImage();
            break;
        case SidecarOnly:
            result = toSidecar();
            break;
        case ImageAndSidecar:
        {
            const bool imageWritten = toImage();
            result = toSidecar() || imageWritten;
            break;
        }
        case ImageElseSidecar:
            result = toImage();
            if (!result)
            {
                result = toSidecar();
            }
            else if (d->imageCannotHold & sidecarFamilies)
            {
                // What the image cannot hold goes to the sidecar as well.
                const int moved = d->imageCannotHold & sidecarFamilies;
                result = toSidecar();
                if (result)
                    d->saveNotes << QStringLiteral("%1: the format cannot hold %2, written to the sidecar %3")
                                        .arg(image.filePath(), familyNames(moved), d->sidecarToWrite(filePath));
            }
            break;
        default:
            d->errorString =
                QStringLiteral("%1: unknown writing mode %2; nothing was saved").arg(image.filePath()).arg(mode);
            return false;
    }

    int unsaved = d->savedTargets & SavedToImage ? d->imageCannotHold : int(NoFamily);
    if (d->savedTargets & SavedToSidecar)
        unsaved &= ~sidecarFamilies;
    d->unsavedFamilies = unsaved;
    if (unsaved != NoFamily)
        d->saveNotes << QStringLiteral("%1: saved without %2: the format cannot hold %3")
                            .arg(image.filePath(), familyNames(unsaved),
                                 unsaved & (unsaved - 1) ? QStringLiteral("them") : QStringLiteral("it"));
    d->errorString = (failures + d->saveNotes).join(QLatin1String("; "));
    return result;
}

bool Pictavo::Private::writeToImage(const QFileInfo& file) const
{
    const SavingFile naming(*this, file.filePath());
    if (!file.isWritable())
    {
        qCDebug(pictavoLog).noquote() << "File '" << file.fileName() << "' is read only. Metadata not written.";
        setError(file.exists() || file.isSymLink() ? QStringLiteral("the file is read-only")
                                                   : QStringLiteral("no such file"));
        return false;
    }

    if (!writeRawFiles && isRawSuffix(file.suffix()))
    {
        qCDebug(pictavoLog).noquote()
            << file.fileName() << "is a TIFF based RAW file, writing to such a file is disabled by current settings.";
        setError(QStringLiteral("writing to TIFF-based RAW files is disabled (see setWriteRawFiles())"));
        return false;
    }

    return guarded(QStringLiteral("Cannot save metadata to image using Exiv2 "), false, [&] {
        const QString path = file.filePath();
        // The status is read before the file is read: reading may move the
        // access time.
        struct stat status;
        const Descriptor original(openRegularFile(path, &status, true));
        Replacement copy(path, &status);
        copy.copyFrom(original.get(), status.st_size);

        auto checkedIo = std::make_unique<Engine::CheckedFileIo>(Engine::enginePath(copy.path()));
        const Engine::CheckedFileIo& io = *checkedIo;
        Engine::ImagePtr engineImage = Engine::openCheckedFile(std::move(checkedIo), path);

        return guarded(QStringLiteral("Cannot save metadata using Exiv2 "), false, [&] {
            // The engine rewrites the copy; the image is replaced only once
            // all of it reached the disk.
            if (!writeMetadataInto(*engineImage, file.fileName()))
                return false;
            if (io.shortWrite() || copy.reopen() < io.end())
                throw Engine::callFailed(path, "write", ENOSPC);

            // Both times exactly as they were, nanoseconds included: a
            // fraction lost would still read as a modified file.
            const struct timespec times[2] = {status.st_atim, status.st_mtim};
            copy.commit(&status, original.get(), updateFileTimeStamp ? nullptr : times);
            if (!updateFileTimeStamp)
                qCDebug(pictavoLog) << "File time stamp restored";
            return true;
        });
    });
}

bool Pictavo::Private::writeMetadataInto(Exiv2::Image& target, const QString& name) const
{
    // Read in place: saving must neither copy nor detach the snapshot.
    const MetadataSnapshot& s = snapshotInPlace();
    // Reading decodes the file's XMP under the toolkit lock.
    readImageMetadata(target);
    const WriteConsistency consistency(target);

    const bool commentWritable = Engine::isWritable(target, Exiv2::mdComment);
    const bool exifWritable = Engine::isWritable(target, Exiv2::mdExif);
    const bool iptcWritable = Engine::isWritable(target, Exiv2::mdIptc);
    const bool xmpWritable = Engine::isWritable(target, Exiv2::mdXmp);
    // Before the families are copied in: compared with the file's own.
    imageCannotHold = familiesNotHeld(target, s);

    if (commentWritable)
        target.setComment(std::string(s.comment.constData(), static_cast<size_t>(s.comment.size())));
    qCDebug(pictavoLog) << "wroteComment: " << commentWritable;

    if (exifWritable)
    {
        if (target.mimeType() == "image/tiff")
            target.exifData() = mergeTiffExif(target.exifData(), s.exif); // moved in, not copied
        else
            target.setExifData(s.exif);
    }
    qCDebug(pictavoLog) << "wroteEXIF: " << exifWritable;

    if (iptcWritable)
        target.setIptcData(s.iptc);
    qCDebug(pictavoLog) << "wroteIPTC: " << iptcWritable;

    // Encoding checks and writing serialise XMP; what the caller does with
    // the written image needs no lock.
    const EngineXmpCallLock lock;
    if (xmpWritable)
    {
        target.setXmpData(s.xmp);
        // A packet the toolkit could not parse at loading has no
        // properties: it is written back as it was while the
        // container's XMP is unchanged, and replaced otherwise.
        const std::string& packet = s.xmp.xmpPacket();
        const bool unparsed = !packet.empty() && !packetParses(packet);
        if (unparsed && s.xmp.empty())
        {
            target.xmpPacket() = packet;
            target.writeXmpFromPacket(true);
        }
        else
        {
            if (unparsed)
                saveNotes << QStringLiteral("%1: its XMP packet, which the XMP toolkit could not parse, "
                                            "was replaced")
                                 .arg(errorFile());
            // The engine would write the old packet, or none, for
            // XMP the toolkit refuses: that is a failed save.
            std::string encoded;
            if (!s.xmp.empty())
                encodeOrThrow(encoded, s.xmp, Exiv2::XmpParser::useCompactFormat);
        }
    }
    qCDebug(pictavoLog) << "wroteXMP: " << xmpWritable;

    if (!commentWritable && !exifWritable && !iptcWritable && !xmpWritable)
    {
        qCDebug(pictavoLog).noquote() << "Writing metadata is not supported for file" << name;
        setError(QStringLiteral("the format (%1) cannot hold metadata").arg(QString::fromStdString(target.mimeType())));
        return false;
    }
    if (!exifWritable || !iptcWritable || !xmpWritable)
        qCDebug(pictavoLog).noquote() << "Support for writing metadata is limited for file" << name;

    consistency.writeMetadata(target);
    return true;
}

bool Pictavo::Private::writeToSidecar(const QFileInfo& file) const
{
    const QString sidecarPath = sidecarToWrite(file.filePath());
    if (sidecarPath.isEmpty())
        return false;

    const SavingFile naming(*this, sidecarPath);
    return guarded(QStringLiteral("Cannot save metadata to XMP sidecar using Exiv2 "), false, [&] {
        OldSidecar old;
        openOldSidecar(sidecarPath, old);
        // A read-only sidecar is not replaced, as a read-only image is not.
        if (old.exists && ::access(QFile::encodeName(old.path).constData(), W_OK) != 0)
            throw Exiv2::Error(Exiv2::ErrorCode::kerFileOpenFailed, Engine::enginePath(old.path), std::string("w"),
                               std::string("the file is read-only"));
        // The sidecar this container loaded holds exactly the container's
        // XMP; any other keeps what the container does not know.
        const bool loaded = !loadedSidecar.isEmpty()
                            && QFileInfo(loadedSidecar).absoluteFilePath() == QFileInfo(sidecarPath).absoluteFilePath();
        Engine::ImagePtr oldImage;
        if (old.exists && !loaded)
        {
            const bool read = PictavoIface::guarded(
                QString(), false,
                [&] {
                    oldImage = Engine::openMemory(old.content);
                    readImageMetadata(*oldImage);
                    return !oldImage->xmpData().empty() || packetParses(oldImage->xmpPacket());
                },
                [](const QString&, const Exiv2::Error&) {});
            if (!read)
            {
                oldImage.reset();
                saveNotes << QStringLiteral("%1: the old sidecar, which the XMP toolkit could not parse, was replaced")
                                 .arg(old.path);
            }
        }

        Engine::ImagePtr sidecar = Engine::createSidecarInMemory();
        return guarded(QStringLiteral("Cannot save metadata using Exiv2 "), false, [&] {
            const MetadataSnapshot& s = snapshotInPlace();
            qCDebug(pictavoLog) << "wroteComment: " << Engine::isWritable(*sidecar, Exiv2::mdComment);
            qCDebug(pictavoLog) << "wroteEXIF: " << Engine::isWritable(*sidecar, Exiv2::mdExif);
            qCDebug(pictavoLog) << "wroteIPTC: " << Engine::isWritable(*sidecar, Exiv2::mdIptc);
            qCDebug(pictavoLog) << "wroteXMP: " << Engine::isWritable(*sidecar, Exiv2::mdXmp);

            QByteArray bytes;
            {
                // Composing, encoding and writing touch the XMP toolkit; the
                // write to disk needs no lock.
                const XmpToolkitLock lock;
                if (!s.xmp.xmpPacket().empty() && !packetParses(s.xmp.xmpPacket()))
                    saveNotes << QStringLiteral("%1: the container's XMP packet, which the XMP toolkit could not "
                                                "parse, was replaced")
                                     .arg(old.path);
                const Exiv2::XmpData xmp = composeSidecarXmp(s, oldImage ? &oldImage->xmpData() : nullptr);
                std::string packet;
                encodeOrThrow(packet, xmp, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat);
                // The engine gives the packet its sidecar wrapping.
                sidecar->xmpPacket() = packet;
                sidecar->writeXmpFromPacket(true);
                sidecar->writeMetadata();
                bytes = writtenBytes(*sidecar);
            }
            if (bytes.isEmpty())
                throw Exiv2::Error(Exiv2::ErrorCode::kerImageWriteFailed);

            Replacement replacement(old.path, old.exists ? &old.status : nullptr);
            replacement.write(bytes.constData(), bytes.size());
            if (replacement.reopen() != bytes.size())
                throw Engine::callFailed(old.path, "write", ENOSPC);
            replacement.commit(old.exists ? &old.status : nullptr, old.fd.get(), nullptr);
            return true;
        });
    });
}

QByteArray Pictavo::saveToData(const QByteArray& imageBytes) const
{
    d->errorString.clear();
    d->savedTargets = SavedNowhere;
    d->unsavedFamilies = NoFamily;
    d->imageCannotHold = NoFamily;
    d->saveNotes.clear();

    const SavingFile naming(*d, imageDataName());
    if (imageBytes.isEmpty())
    {
        d->setError(QStringLiteral("no image data given; nothing was saved"));
        return QByteArray();
    }

    QByteArray written = d->guarded(QStringLiteral("Cannot save metadata using Exiv2 "), QByteArray(), [&] {
        // The engine changes some images in place where the new values fit
        // (TIFF), through the memory it was given: it gets a copy of its
        // own, so that the caller's bytes, and every array sharing them,
        // stay as they were.
        const QByteArray working(imageBytes.constData(), imageBytes.size());
        Engine::ImagePtr image = Engine::openMemory(working);
        if (!d->writeRawFiles && isListed(image->mimeType(), rawMimeTypes))
        {
            qCDebug(pictavoLog).noquote() << "The image data is a TIFF based RAW image,"
                                          << "writing to such an image is disabled by current settings.";
            d->setError(QStringLiteral("writing to TIFF-based RAW images is disabled (see setWriteRawFiles())"));
            return QByteArray();
        }
        if (!d->writeMetadataInto(*image, imageDataName()))
            return QByteArray();
        QByteArray bytes = writtenBytes(*image);
        if (bytes.isEmpty())
            throw Exiv2::Error(Exiv2::ErrorCode::kerImageWriteFailed);
        return bytes;
    });
    if (written.isNull())
    {
        d->saveNotes.clear();
        return written;
    }

    d->savedTargets = SavedToImage;
    d->unsavedFamilies = d->imageCannotHold;
    if (d->unsavedFamilies != NoFamily)
        d->saveNotes << QStringLiteral("%1: saved without %2: the format cannot hold %3")
                            .arg(imageDataName(), familyNames(d->unsavedFamilies),
                                 d->unsavedFamilies & (d->unsavedFamilies - 1) ? QStringLiteral("them")
                                                                               : QStringLiteral("it"));
    d->errorString = d->saveNotes.join(QLatin1String("; "));
    return written;
}

bool Pictavo::saveToDevice(QIODevice* source, QIODevice* target) const
{
    d->errorString.clear();
    d->savedTargets = SavedNowhere;
    d->unsavedFamilies = NoFamily;

    QString refusal;
    if (!target || !target->isWritable())
        refusal = QStringLiteral("the target device is not open for writing");
    else if (source == target)
        refusal = QStringLiteral("the source and the target are the same device");
    QByteArray image;
    if (refusal.isNull())
        refusal = Private::readDevice(source, image);
    if (refusal.isNull() && image.isEmpty())
        refusal = QStringLiteral("the source device gave no image data");
    if (!refusal.isNull())
    {
        d->errorString = QStringLiteral("Cannot save: %1; nothing was saved").arg(refusal);
        return false;
    }

    const QByteArray written = saveToData(image);
    if (written.isNull())
        return false;
    for (qint64 offset = 0; offset < written.size();)
    {
        const qint64 n = target->write(written.constData() + offset, written.size() - offset);
        if (n <= 0)
        {
            d->savedTargets = SavedNowhere;
            d->unsavedFamilies = NoFamily;
            const QString reason = target->errorString();
            d->errorString = QStringLiteral("%1: writing the new image to the device failed after %2 of %3 bytes%4")
                                 .arg(imageDataName())
                                 .arg(offset)
                                 .arg(written.size())
                                 .arg(reason.isEmpty() ? QString() : QLatin1String(": ") + reason);
            return false;
        }
        offset += n;
    }
    return true;
}

} // namespace PictavoIface

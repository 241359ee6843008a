// Saving: the writing modes, the refusals (read-only targets, TIFF-based RAW
// files), the move of the snapshot into the engine image and the replacement
// of the file on disk.
//
// The engine rewrites a file in place: it truncates the file and writes the new
// bytes, so a failure half way (a full disk, a size limit) destroys the image.
// Saving therefore lets the engine work on a copy held in memory and puts the
// result on disk through QSaveFile, which writes a temporary file beside the
// target and renames it over the target only when every byte reached it.

#include "core/pictavo_p.h"
#include "core/xmptoolkit_p.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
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
    "Exif.Image.ImageWidth", "Exif.Image.ImageLength", "Exif.Image.BitsPerSample",
    "Exif.Image.Compression", "Exif.Image.PhotometricInterpretation", "Exif.Image.FillOrder",
    "Exif.Image.SamplesPerPixel", "Exif.Image.StripOffsets", "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts", "Exif.Image.XResolution", "Exif.Image.YResolution",
    "Exif.Image.PlanarConfiguration", "Exif.Image.ResolutionUnit",
};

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

/// A replaced file is a new file: give it the old one's owner and group where
/// the system allows it (QSaveFile keeps the permissions).
void keepOwner(QSaveFile& output, const struct stat& status, const QString& path)
{
    if (::fchown(output.handle(), status.st_uid, status.st_gid) != 0)
        qCDebug(pictavoLog).noquote() << "Owner of" << path << "not kept";
}

/// Opens @p output for writing; an engine error when it cannot be created.
void openOutput(QSaveFile& output)
{
    if (!output.open(QIODevice::WriteOnly))
        throw Exiv2::Error(Exiv2::ErrorCode::kerFileOpenFailed);
}

/// The whole file at @p path, read as a local file.
QByteArray readLocalFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exiv2::Error(Exiv2::ErrorCode::kerDataSourceOpenFailed);
    // A file too large for one byte array reads as empty without an error:
    // it must not be taken for a file of an unknown format.
    if (file.size() > QtCompat::maxReadSize)
        throw Exiv2::Error(Exiv2::ErrorCode::kerFailedToReadImageData);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        throw Exiv2::Error(Exiv2::ErrorCode::kerFailedToReadImageData);
    return bytes;
}

} // namespace

bool Pictavo::applyChanges() const
{
    if (d->filePath.isEmpty())
    {
        qCDebug(pictavoLog) << "Failed to apply changes: file path is empty!";
        return false;
    }
    return save(d->filePath);
}

bool Pictavo::save(const QString& filePath) const
{
    QFileInfo image(filePath);
    if (image.isSymLink())
    {
        const QString target = image.canonicalFilePath();
        qCDebug(pictavoLog).noquote() << "filePath" << filePath << "is a symlink." << "Using target" << target;
        image = QFileInfo(target);
    }

    // Saving replaces files through a temporary file beside them, so the
    // directory must be writable whatever the mode.
    const QFileInfo directory(image.absolutePath());
    if (!directory.isWritable())
    {
        qCDebug(pictavoLog).noquote() << "Dir '" << directory.filePath() << "' is read-only. Metadata not saved.";
        return false;
    }

    const int mode = d->metadataWritingMode;
    qCDebug(pictavoLog) << "Pictavo::metadataWritingMode" << mode;

    const QFileInfo given(filePath);
    auto toImage = [&] {
        qCDebug(pictavoLog).noquote() << "Will write Metadata to file" << image.absoluteFilePath();
        const bool written = d->writeToImage(image);
        if (written)
            qCDebug(pictavoLog).noquote() << "Metadata for file" << image.fileName() << "written to file.";
        return written;
    };
    auto toSidecar = [&] {
        qCDebug(pictavoLog).noquote() << "Will write XMP sidecar for file" << given.fileName();
        const bool written = d->writeToSidecar(given);
        if (written)
            qCDebug(pictavoLog).noquote() << "Metadata for file '" << given.fileName() << "' written to XMP sidecar.";
        return written;
    };

    switch (mode)
    {
        case ImageOnly:
            return toImage();
        case SidecarOnly:
            return toSidecar();
        case ImageAndSidecar:
        {
            const bool imageWritten = toImage();
            return toSidecar() || imageWritten;
        }
        case ImageElseSidecar:
            return toImage() || toSidecar();
        default:
            return false;
    }
}

bool Pictavo::Private::writeToImage(const QFileInfo& file) const
{
    if (!file.isWritable())
    {
        qCDebug(pictavoLog).noquote() << "File '" << file.fileName() << "' is read only. Metadata not written.";
        return false;
    }

    if (!writeRawFiles && isRawSuffix(file.suffix()))
    {
        qCDebug(pictavoLog).noquote() << file.fileName()
            << "is a TIFF based RAW file, writing to such a file is disabled by current settings.";
        return false;
    }

    return guarded(QStringLiteral("Cannot save metadata to image using Exiv2 "), false, [&] {
        const QString path = file.filePath();
        const QByteArray encodedPath = QFile::encodeName(path);

        // The status is read before the file is read: reading may move the
        // access time.
        struct stat status;
        const bool statusRead = ::stat(encodedPath.constData(), &status) == 0;

        QByteArray content = readLocalFile(path);
        Engine::ImagePtr engineImage = Engine::openFileContent(content);

        QSaveFile output(path);
        openOutput(output);
        if (statusRead)
            keepOwner(output, status, path);

        if (!writeMetadataInto(*engineImage, file, output))
            return false;

        if (!updateFileTimeStamp)
        {
            // Both times exactly as they were, nanoseconds included: a
            // fraction lost would still read as a modified file.
            if (statusRead)
            {
                const struct timespec times[2] = {status.st_atim, status.st_mtim};
                ::utimensat(AT_FDCWD, encodedPath.constData(), times, 0);
            }
            qCDebug(pictavoLog) << "File time stamp restored";
        }
        return true;
    });
}

bool Pictavo::Private::writeToSidecar(const QFileInfo& file) const
{
    const QString sidecarPath = Pictavo::sidecarFilePathForFile(file.filePath());
    if (sidecarPath.isEmpty())
        return false;

    // A new sidecar: whatever an existing one holds is not kept, but it stays
    // in place until the new one is complete.
    return guarded(QStringLiteral("Cannot save metadata to XMP sidecar using Exiv2 "), false, [&] {
        QSaveFile output(sidecarPath);
        openOutput(output);
        struct stat status;
        if (::stat(QFile::encodeName(sidecarPath).constData(), &status) == 0)
            keepOwner(output, status, sidecarPath);
        Engine::ImagePtr sidecar = Engine::createSidecarInMemory();
        return writeMetadataInto(*sidecar, file, output);
    });
}

bool Pictavo::Private::writeMetadataInto(Exiv2::Image& image, const QFileInfo& file, QSaveFile& output) const
{
    return guarded(QStringLiteral("Cannot save metadata using Exiv2 "), false, [&] {
        // Read in place: saving must neither copy nor detach the snapshot.
        const MetadataSnapshot& s = snapshotInPlace();
        // Reading parses the file's XMP and writing serialises ours.
        const XmpToolkitLock lock;
        image.readMetadata();

        const bool wroteComment = Engine::isWritable(image, Exiv2::mdComment);
        if (wroteComment)
            image.setComment(std::string(s.comment.constData(), static_cast<size_t>(s.comment.size())));
        qCDebug(pictavoLog) << "wroteComment: " << wroteComment;

        const bool wroteExif = Engine::isWritable(image, Exiv2::mdExif);
        if (wroteExif)
        {
            if (image.mimeType() == "image/tiff")
                image.exifData() = mergeTiffExif(image.exifData(), s.exif);   // moved in, not copied
            else
                image.setExifData(s.exif);
        }
        qCDebug(pictavoLog) << "wroteEXIF: " << wroteExif;

        const bool wroteIptc = Engine::isWritable(image, Exiv2::mdIptc);
        if (wroteIptc)
            image.setIptcData(s.iptc);
        qCDebug(pictavoLog) << "wroteIPTC: " << wroteIptc;

        const bool wroteXmp = Engine::isWritable(image, Exiv2::mdXmp);
        if (wroteXmp)
            image.setXmpData(s.xmp);
        qCDebug(pictavoLog) << "wroteXMP: " << wroteXmp;

        if (!wroteComment && !wroteExif && !wroteIptc && !wroteXmp)
        {
            qCDebug(pictavoLog).noquote() << "Writing metadata is not supported for file" << file.fileName();
            return false;
        }
        if (!wroteExif || !wroteIptc || !wroteXmp)
            qCDebug(pictavoLog).noquote() << "Support for writing metadata is limited for file" << file.fileName();

        // The engine writes into its copy in memory; the file on disk is
        // replaced only when all of the new content has been written out.
        image.writeMetadata();
        Exiv2::BasicIo& written = image.io();
        const qint64 size = static_cast<qint64>(written.size());
        if (size <= 0 || output.write(reinterpret_cast<const char*>(written.mmap()), size) != size
            || !output.commit())
        {
            throw Exiv2::Error(Exiv2::ErrorCode::kerImageWriteFailed);
        }
        return true;
    });
}

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <pictavo/pictavo_export.h>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace PictavoIface
{

class Pictavo;

/**
 * The preview images embedded in one image file or buffer (RAW files above
 * all carry several JPEG or TIFF previews beside the main image).
 *
 * The object opens the image once, in its constructor, keeps it open for its
 * whole life and hands out each preview's properties, bytes and decoded
 * image by index. Index 0 is the largest preview the engine lists. It is
 * independent of any Pictavo container. No operation throws: a failure
 * writes one critical line to the "libPictavo" logging category.
 */
class PICTAVO_EXPORT PictavoPreviews
{
public:
    /// Opens the local file @p filePath and reads its preview list. A file
    /// that cannot be opened or read, or is no regular file (a FIFO, a
    /// device), gives an empty object (and a report). The file stays open:
    /// preview bytes are read from the file opened here, even when another
    /// file is renamed into its place meanwhile.
    explicit PictavoPreviews(const QString& filePath);
    /// The same for an image held in memory. The object keeps its own copy
    /// of @p imageBytes, so the caller's array may go away at once.
    explicit PictavoPreviews(const QByteArray& imageBytes);
    /// The previews of the file @p container was loaded from (its
    /// getFilePath()), without reading and parsing the file's metadata a
    /// second time: the container's Exif and XMP, as they are now, tell the
    /// engine where the previews are, and originalSize() and
    /// originalMimeType() are the container's. For formats whose previews
    /// are found only while the file's structure is read (PSD, EPS, HEIF and
    /// its kin), and when the file no longer is of the container's type, the
    /// file is read as by the path constructor. A container without a file
    /// path (loaded from memory, or never loaded) gives an empty object
    /// without a report; use the byte array constructor there. The object
    /// copies what it needs: the container may change or go away at once.
    explicit PictavoPreviews(const Pictavo& container);
    /// Releases the preview manager, the list and the engine image.
    ~PictavoPreviews();

    /// True when no preview was found (also when opening failed).
    bool isEmpty();
    /// The number of previews; 0 when opening failed.
    int count();

    /// The main image's pixel size as the engine reports it; invalid
    /// (-1 x -1) when no image could be opened.
    QSize originalSize() const;
    /// The engine's MIME type of the opened image; null when no image could
    /// be opened.
    QString originalMimeType() const;

    /// The byte size of preview @p index; 0 for an index out of range.
    int dataSize(int index);
    /// The pixel width of preview @p index; 0 for an index out of range.
    int width(int index);
    /// The pixel height of preview @p index; 0 for an index out of range.
    int height(int index);
    /// The MIME type of preview @p index; null for an index out of range.
    QString mimeType(int index);
    /// The file extension of preview @p index as the engine gives it
    /// (".jpg"...); null for an index out of range.
    QString fileExtension(int index);
    /// The bytes of preview @p index, read from the image on demand; null
    /// for an index out of range or when reading fails (with a report).
    QByteArray data(int index);
    /// Preview @p index decoded by Qt; a null image for an index out of
    /// range or bytes Qt cannot decode. A preview whose header declares more
    /// than 256 megapixels (16384 x 16384, 1 GiB decoded; the largest camera
    /// previews have about 150) or no size is not decoded: a null image and
    /// the report line "Cannot decode preview image (Error # ...)".
    QImage image(int index);

private:
    // The object owns an open engine image; copies would share and free it twice.
    PictavoPreviews(const PictavoPreviews&) = delete;
    PictavoPreviews& operator=(const PictavoPreviews&) = delete;

    class PreviewsRecord;
    PreviewsRecord* const d;
};

} // namespace PictavoIface

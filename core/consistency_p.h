// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Keeping a written file consistent with itself. The engine writes what it is
// given; two things it leaves to its caller are done here:
// - an Exif directory that the write creates gets the tags the Exif standard
//   requires of it (an existing directory is never touched);
// - the IPTC digest of the Photoshop image resources (an MD5 of the IPTC
//   block, which Photoshop and other readers use to tell whether XMP and
//   IPTC still agree) is brought up to date where the file carries one, and
//   removed with the IPTC. A digest that was already out of date is left so
//   while the IPTC stays as it was: it records that some program changed the
//   IPTC without the XMP, which a save of other metadata does not undo.

#include <exiv2/exiv2.hpp>

#include <QByteArray>

namespace PictavoIface
{

/// The Exif directories a file held before it is rewritten.
struct ExifDirectories
{
    bool image = false; ///< IFD0
    bool photo = false; ///< the Exif IFD
    bool thumbnail = false; ///< IFD1
    bool gps = false; ///< the GPS IFD
};

/// The directories @p exif holds datums of (core/requiredexif.cpp).
ExifDirectories exifDirectoriesOf(const Exiv2::ExifData& exif);

/// Adds to @p image's Exif data, which is about to be written, the required
/// tags that are missing from each directory it creates: one that holds
/// datums now and is not in @p existing (core/requiredexif.cpp).
void addRequiredExifTags(Exiv2::Image& image, const ExifDirectories& existing);

/// True when the file @p image was just read from carries an IPTC digest
/// that does not match its IPTC: the IPTC was changed by a program that left
/// the XMP alone (core/iptcdigest.cpp).
bool hasStaleIptcDigest(const Exiv2::Image& image);

/// Before writing a TIFF: the IPTC digest in its Photoshop resource block
/// (Exif.Image.ImageResources) set to that of the IPTC the engine is about to
/// write, or removed when there is none (core/iptcdigest.cpp).
void updateIptcDigestInExif(Exiv2::Image& image);

/// After writing a JPEG or PSD: the IPTC digest among the written Photoshop
/// image resources set to that of the IPTC resource written beside it, or
/// removed when none was written (core/iptcdigest.cpp).
void updateIptcDigestInWrittenFile(Exiv2::Image& image);

/// The engine's write of an image held in memory, with the file kept
/// consistent (core/consistency.cpp).
class WriteConsistency
{
public:
    /// Notes what @p image, just read from the file that is to be rewritten,
    /// holds.
    explicit WriteConsistency(const Exiv2::Image& image);

    /// Writes @p image's metadata (the engine's writeMetadata), completing
    /// new Exif directories and the IPTC digest.
    void writeMetadata(Exiv2::Image& image) const;

private:
    ExifDirectories existing_;
    QByteArray iptc_; ///< the file's IPTC, encoded
    bool staleDigest_;
};

} // namespace PictavoIface

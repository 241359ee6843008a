// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Shared by the fuzz targets, their seed maker and the damaged-input test:
// generated files that carry every kind of metadata the library handles, and
// one function that calls every reading operation of a container. A reader
// that joins the library is one line in readEverything().

#include <pictavo/pictavo.h>
#include <pictavo/pictavopreviews.h>

#include "core/enginecompat_p.h"
#include "tests/enginesupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace Harness
{

using PictavoIface::Pictavo;

/// The formats of the generated files: image formats for QImage, and "XMP"
/// for a sidecar.
inline QStringList formats()
{
    // richFile() passes the first three to QImage::save() and sends "XMP" down a branch of its
    // own, so a new name needs an image plugin that can write it or another branch.
    return {QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF"), QStringLiteral("XMP")};
}

/// A small picture with some structure, so encoders produce real data.
inline QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::yellow);
    painter.drawLine(0, height - 1, width - 1, 0);
    return image;
}

// A failed save is not reported; an encoder that wrote nothing leaves the array empty. The buffer
// writes straight into the array and must be open before the save.
inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

/// Puts Exif (with a thumbnail and a GPS position), IPTC, XMP and a comment
/// into @p image, each where its format lets the engine write it.
inline void fillMetadata(Exiv2::Image& image)
{
    Exiv2::ExifData exif;
    // Assigning a string lets the engine parse it by the tag's type, which is how "2 2 0 0" below
    // becomes four numbers.
    exif["Exif.Image.Make"] = std::string("Maker");
    exif["Exif.Image.Model"] = std::string("Model 1");
    exif["Exif.Image.Artist"] = std::string("Artist");
    // The cast picks the stored type: uint16_t gives an unsigned short, where a plain 6 would be
    // taken as a signed long.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.DateTime"] = std::string("2021:02:03 04:05:06");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2021:02:03 04:05:06");
    exif["Exif.Photo.OffsetTimeOriginal"] = std::string("+02:00");
    exif["Exif.Photo.SubSecTimeOriginal"] = std::string("25");
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(32);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(24);
    exif["Exif.Photo.ColorSpace"] = uint16_t(1);
    // The "charset=Ascii" prefix is consumed by the engine's comment value: it selects the
    // character code, and "user comment" is the text.
    exif["Exif.Photo.UserComment"] = std::string("charset=Ascii user comment");
    exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 2 0 0");
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    // Three fractions for degrees, minutes and seconds: 51 + 30/60 + 15/3600 is about 51.5042
    // north. The longitude, 7/60 + 39/3600, is 0.1275 west.
    exif["Exif.GPSInfo.GPSLatitude"] = std::string("51/1 30/1 15/1");
    exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("W");
    exif["Exif.GPSInfo.GPSLongitude"] = std::string("0/1 7/1 39/1");
    exif["Exif.GPSInfo.GPSAltitudeRef"] = uint16_t(0);
    exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(35, 1);
    const QByteArray thumbnail = encoded(picture(8, 6), "JPEG");
    // The engine copies the bytes, so the array need not outlive this function. The call also
    // creates the Exif.Thumbnail entries, one of which probeKeys() asks for.
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            thumbnail.size());

    Exiv2::IptcData iptc;
    // Declares the IPTC text as UTF-8, which the two-byte letter in the caption needs to be read
    // correctly.
    iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    iptc["Iptc.Application2.Caption"] = std::string("Caption \xc3\xa9");
    iptc["Iptc.Application2.DateCreated"] = std::string("2021-02-03");
    iptc["Iptc.Application2.TimeCreated"] = std::string("04:05:06+00:00");
    // Keywords may repeat in IPTC, so each is appended with add(); assigning through operator[]
    // would overwrite the first and leave one entry.
    for (const char* keyword : {"one", "two", "three"})
    {
        Exiv2::StringValue value(keyword);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
    }

    Exiv2::XmpData xmp;
    // The key's registered type makes the engine read this as a language alternative. The code
    // stands unquoted here and quoted in the next line, so both spellings pass through its parser.
    xmp["Xmp.dc.title"] = std::string("lang=x-default Title");
    xmp["Xmp.dc.description"] = std::string("lang=\"fr-FR\" D\xc3\xa9scription");
    // Each read() appends one item, giving a bag of two. The type matters to the readers:
    // getXmpTagStringBag() finds the subjects and getXmpTagStringSeq() the creators, but not the
    // other way round.
    Exiv2::XmpArrayValue subjects(Exiv2::xmpBag);
    subjects.read("k1");
    subjects.read("k2");
    xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), &subjects);
    Exiv2::XmpArrayValue creators(Exiv2::xmpSeq);
    creators.read("Creator");
    xmp.add(Exiv2::XmpKey("Xmp.dc.creator"), &creators);
    xmp["Xmp.xmp.Rating"] = std::string("3");
    xmp["Xmp.xmp.CreateDate"] = std::string("2021-02-03T04:05:06");
    // The same position as in Exif, written as degrees and decimal minutes: 30.25 minutes are 30
    // minutes 15 seconds, and 7.65 are 7 minutes 39 seconds.
    xmp["Xmp.exif.GPSLatitude"] = std::string("51,30.25N");
    xmp["Xmp.exif.GPSLongitude"] = std::string("0,7.65W");
    xmp["Xmp.tiff.Orientation"] = std::string("6");

    // checkMode() returns read and write flags, so the bit test accepts write-only and read-write
    // alike. Each kind is tested by itself because support differs between formats.
    if (image.checkMode(Exiv2::mdExif) & Exiv2::amWrite)
        image.setExifData(exif);
    if (image.checkMode(Exiv2::mdIptc) & Exiv2::amWrite)
        image.setIptcData(iptc);
    if (image.checkMode(Exiv2::mdXmp) & Exiv2::amWrite)
        image.setXmpData(xmp);
    if (image.checkMode(Exiv2::mdComment) & Exiv2::amWrite)
        image.setComment("File comment");
}

/// A generated file of @p format (see formats()) carrying every kind of
/// metadata; empty when it could not be made.
inline QByteArray richFile(const QString& format, int width = 32, int height = 24)
{
    // Removes the directory and the file when the function returns, by which time the bytes have
    // been read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rich"));
    try
    {
        // Scoped to the try block, so the engine's image object is gone before QFile opens the
        // same path.
        PictavoIface::Engine::ImagePtr image;
        if (format == QLatin1String("XMP"))
        {
            image = TestSupport::createSidecar(path);
        }
        else
        {
            // The path has no extension, so the format is named outright. A missing image plugin
            // makes the save fail and the result empty.
            if (!picture(width, height).save(path, format.toLatin1().constData()))
                return QByteArray();
            image = PictavoIface::Engine::openLocalFile(path);
            image->readMetadata();
        }
        fillMetadata(*image);
        image->writeMetadata();
    }
    catch (...)
    {
        // Catches everything, engine errors included, so that a caller sees one kind of failure:
        // an empty array.
        return QByteArray();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Keys read by the per-key readers besides the ones the container lists.
inline QList<const char*> probeKeys()
{
    // Asked for whether or not the container holds them, so the readers also meet absent keys.
    // Each must start with "Exif.", "Iptc." or "Xmp.", or the loop in readEverything() passes it
    // by.
    return {"Exif.Image.Make",
            "Exif.Image.Orientation",
            "Exif.Photo.ExposureTime",
            "Exif.Photo.UserComment",
            "Exif.GPSInfo.GPSLatitude",
            "Exif.Thumbnail.JPEGInterchangeFormat",
            "Iptc.Application2.Keywords",
            "Iptc.Application2.Caption",
            "Iptc.Envelope.CharacterSet",
            "Xmp.dc.title",
            "Xmp.dc.subject",
            "Xmp.dc.creator",
            "Xmp.xmp.Rating",
            "Xmp.xmp.CreateDate",
            "Xmp.exif.GPSLatitude"};
}

/// Calls every reading operation of @p container; the results are folded
/// into a number so that none of the calls can be optimised away.
inline size_t readEverything(const Pictavo& container)
{
    size_t seen = 0;
    // Order counts in the fold: 2 then 3 gives 2 * 31 + 3 = 65, and 3 then 2 gives 95. Overflow
    // wraps, as size_t is unsigned, and a negative width is converted the same way.
    auto note = [&seen](size_t size) { seen = seen * 31 + size; };

    note(container.isEmpty());
    note(container.getPixelSize().width());
    note(container.getMimeType().size());

    note(container.hasComments());
    note(container.getComments().size());
    note(container.getCommentsDecoded().size());

    note(container.hasExif());
    note(container.getExifEncoded(false).size());
    note(container.getExifEncoded(true).size());
    note(container.getExifComment().size());
    // Kept in a variable, like the IPTC and XMP lists below, because its keys feed the per-key
    // readers at the end.
    const Pictavo::TagValueMap exifList = container.getExifTagsDataList();
    note(exifList.size());
    note(container.getExifTagsDataList({QStringLiteral("Photo")}, true).size());
    note(container.getExifThumbnail(false).width());
    note(container.getExifThumbnail(true).width());
    QImage preview;
    note(container.getImagePreview(preview));

    note(container.hasIptc());
    note(container.getIptc(false).size());
    note(container.getIptc(true).size());
    note(container.getIptcKeywords().size());
    note(container.getIptcSubjects().size());
    note(container.getIptcSubCategories().size());
    const Pictavo::TagValueMap iptcList = container.getIptcTagsDataList();
    note(iptcList.size());
    note(container.getIptcTagsDataList({QStringLiteral("Envelope")}, true).size());

    note(container.hasXmp());
    note(container.getXmp().size());
    note(container.getXmpKeywords().size());
    note(container.getXmpSubCategories().size());
    note(container.getXmpSubjects().size());
    const Pictavo::TagValueMap xmpList = container.getXmpTagsDataList();
    note(xmpList.size());
    note(container.getXmpTagsDataList({QStringLiteral("dc")}).size());

    note(container.getImageOrientation());
    note(container.getImageDateTime().isValid());
    note(container.getDigitizationDateTime(false).isValid());
    note(container.getDigitizationDateTime(true).isValid());
    note(container.getImageDateTimeWithOffset().isValid());
    note(container.getDigitizationDateTimeWithOffset(true).isValid());
    note(container.getImageDimensions().width());
    note(container.getImageColorWorkSpace());
    note(container.getImageRating());
    note(container.getImageColorLabel().size());
    note(container.getImageTitle().size());
    note(container.getImageDescription().size());
    note(container.getImageDescription(QStringLiteral("de")).size());
    note(container.getImageHierarchicalKeywords().size());
    note(container.getImageRegions().size());
    note(container.getImageRegionsDimensions().width());

    double altitude = 0;
    double latitude = 0;
    double longitude = 0;
    note(container.getGPSAltitude(&altitude));
    note(container.getGPSLatitudeNumber(&latitude));
    note(container.getGPSLongitudeNumber(&longitude));
    note(container.getGPSInfo(altitude, latitude, longitude));
    note(container.getGPSLatitudeString().size());
    note(container.getGPSLongitudeString().size());

    // The per-key readers: every key the container lists, and a fixed set.
    QList<QByteArray> keys;
    // The names are stored as byte arrays that own their text, because the toLatin1() results are
    // temporaries and the loop below needs plain pointers. A key found both here and in a list is
    // read twice.
    for (const char* key : probeKeys())
        keys << QByteArray(key);
    for (auto it = exifList.cbegin(); it != exifList.cend(); ++it)
        keys << it.key().toLatin1();
    for (auto it = iptcList.cbegin(); it != iptcList.cend(); ++it)
        keys << it.key().toLatin1();
    for (auto it = xmpList.cbegin(); it != xmpList.cend(); ++it)
        keys << it.key().toLatin1();

    for (const QByteArray& name : qAsConst(keys))
    {
        const char* key = name.constData();
        if (name.startsWith("Exif."))
        {
            long value = 0;
            long numerator = 0;
            long denominator = 0;
            note(container.getExifTagString(key).size());
            note(container.getExifTagString(key, true).size());
            note(container.getExifTagLong(key, value));
            note(container.getExifTagLong(key, value, 1));
            note(container.getExifTagRational(key, numerator, denominator));
            note(container.getExifTagRational(key, numerator, denominator, 2));
            note(container.getExifTagData(key).size());
            note(container.getExifTagVariant(key).isValid());
            note(container.getExifTagVariant(key, true, true, 1).isValid());
        }
        else if (name.startsWith("Iptc."))
        {
            note(container.getIptcTagData(key).size());
            note(container.getIptcTagString(key).size());
            note(container.getIptcTagString(key, true).size());
            note(container.getIptcTagsStringList(key).size());
        }
        else if (name.startsWith("Xmp."))
        {
            // The readers run on each XMP key whatever its type, so a mismatch such as asking a
            // bag for a sequence is covered too. The second call takes the path that replaces line
            // breaks.
            note(container.getXmpTagString(key).size());
            note(container.getXmpTagString(key, true).size());
            note(container.getXmpTagStringListLangAlt(key).size());
            // An empty language asks for "x-default", found in the generated title; "fr-FR"
            // matches the generated description.
            note(container.getXmpTagStringLangAlt(key, QString()).size());
            note(container.getXmpTagStringLangAlt(key, QStringLiteral("fr-FR"), true).size());
            note(container.getXmpTagStringSeq(key).size());
            note(container.getXmpTagStringBag(key, true).size());
            note(container.getXmpTagVariant(key).isValid());
            note(container.getXmpTagVariant(key, true, true).isValid());
        }
    }
    return seen;
}

/// Calls every operation of PictavoPreviews on the previews of @p bytes.
inline size_t readPreviews(const QByteArray& bytes)
{
    PictavoIface::PictavoPreviews previews(bytes);
    size_t seen = previews.isEmpty();
    seen += previews.originalSize().width() + previews.originalMimeType().size();
    // The loop runs from -1 to this number inclusive: with two previews the indexes are -1, 0, 1
    // and 2, and without any they are -1 and 0, so out-of-range calls are made even then.
    const int count = previews.count();
    // One index past the end and one before the start as well.
    for (int index = -1; index <= count; ++index)
    {
        seen += previews.dataSize(index) + previews.width(index) + previews.height(index);
        seen += previews.mimeType(index).size() + previews.fileExtension(index).size();
        seen += previews.data(index).size() + previews.image(index).width();
    }
    return seen;
}

} // namespace Harness

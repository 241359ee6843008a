// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the benchmark data set: N camera-like JPEGs with the metadata a photo
// collection really holds (about 60 Exif tags, a maker note, an Exif
// thumbnail, IPTC keywords, XMP keywords, a lang-alt title, dates and GPS in
// XMP too), plus a few TIFFs and PNGs. Written with the raw engine and QImage
// only, so the library under test plays no part in making its own input.
//
// Usage: pictavo_bench_gen OUTDIR [N=2000] [WIDTH=4000 HEIGHT=3000]

#include "core/enginecompat_p.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

using PictavoIface::Engine::ImagePtr;
using PictavoIface::Engine::openLocalFile;

// A picture with enough structure that the JPEG codec gives it a camera-like
// size per pixel (gradients, shapes and fine noise).
QImage makePicture(int width, int height, quint32 seed)
{
    // With a fixed seed the noise and shapes come from a fixed random sequence, so repeated runs
    // of one build draw the same picture.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
    {
        // The cast relies on Format_RGB32 storing one 32-bit QRgb per pixel.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
        {
            const int n = static_cast<int>(random.bounded(48));
            // The mask wraps a channel instead of clamping it. At width 4000 and x = 3999 the red
            // base is 254, and noise of 47 gives 301, stored as 45. Without the mask the sum could
            // exceed the 0 to 255 range of a channel.
            line[x] = qRgb((x * 255 / width + n) & 0xff, (y * 255 / height + n) & 0xff, ((x ^ y) + n) & 0xff);
        }
    }
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i)
    {
        painter.setBrush(QColor::fromRgb(random.generate()));
        // The random point is the top left corner of the bounding box, so ellipses near the right
        // or bottom edge are cut off. At 4000x3000 each one is 500x375.
        painter.drawEllipse(static_cast<int>(random.bounded(width)), static_cast<int>(random.bounded(height)),
                            width / 8, height / 8);
    }
    return image;
}

// Encodes into memory, so main() can compress a picture once and write the same bytes to many
// files. The format must be named because there is no file suffix to derive it from; quality -1
// selects Qt's default.
QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The accented words are read with fromUtf8(), so this source file must stay UTF-8 encoded. They
// put multi-byte text into both the IPTC and the XMP keywords.
const char* const keywordPool[] = {
    "family",   "holiday", "beach", "mountains", "sunset",  "city",         "portrait", "dog",   "cat",
    "birthday", "wedding", "snow",  "forest",    "lake",    "architecture", "street",   "night", "friends",
    "garden",   "Zürich",  "café",  "museum",    "concert", "river",        "bridge",
};
constexpr int keywordPoolSize = sizeof(keywordPool) / sizeof(keywordPool[0]);

// Makes 3 to 8 draws and drops repeats, so the list can be shorter than the number of draws but is
// never empty: three draws of "lake" give one keyword. The order of first appearance is kept.
QStringList pickKeywords(QRandomGenerator& random)
{
    QStringList keywords;
    const int count = 3 + static_cast<int>(random.bounded(6));
    for (int i = 0; i < count; ++i)
    {
        const QString word = QString::fromUtf8(keywordPool[random.bounded(keywordPoolSize)]);
        if (!keywords.contains(word))
            keywords << word;
    }
    return keywords;
}

// Builds the "numerator/denominator" text that the engine parses for rational tags. The fraction
// is not reduced: rational(12345, 10) gives "12345/10".
std::string rational(long numerator, long denominator)
{
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

// A GPS coordinate as the Exif triple text and the XMP decimal-minutes text,
// carrying the same value.
void setCoordinate(Exiv2::ExifData& exif, Exiv2::XmpData& xmp, bool latitude, double value)
{
    // The sign is carried by the reference letter alone, so the numbers are built from the
    // absolute value. Zero counts as N or E.
    const double magnitude = std::fabs(value);
    const long degrees = static_cast<long>(std::floor(magnitude));
    // Works in millionths of a minute, 60000000 to the degree, so that both texts come from the
    // same integers. For latitude -33.515625 this gives 33 degrees and 30937500: Exif gets "33/1
    // 30937500/1000000 0/1" with Ref "S", and XMP gets "33,30.937500S".
    const long microMinutes = static_cast<long>(std::floor((magnitude - degrees) * 60000000.0));
    const char letter = latitude ? (value < 0 ? 'S' : 'N') : (value < 0 ? 'W' : 'E');
    const std::string name = latitude ? "Latitude" : "Longitude";
    exif["Exif.GPSInfo.GPS" + name + "Ref"] = std::string(1, letter);
    // The seconds are always 0/1 because the minutes already hold the fraction.
    exif["Exif.GPSInfo.GPS" + name] = rational(degrees, 1) + " " + rational(microMinutes, 1000000) + " 0/1";
    char text[64];
    // The zero padding keeps the place value of the fraction: 30050000 must print as 30.050000,
    // while an unpadded remainder would read 30.50000.
    std::snprintf(text, sizeof text, "%ld,%ld.%06ld%c", degrees, microMinutes / 1000000, microMinutes % 1000000,
                  letter);
    xmp["Xmp.exif.GPS" + name] = std::string(text);
}

// The strings are literals, so the struct owns nothing. The make also decides in
// fillJpegMetadata() which maker note is written, so its spelling must match the comparisons
// there.
struct Camera
{
    const char* make;
    const char* model;
    const char* lens;
};

// fillJpegMetadata() picks an entry with index % 4, so that divisor has to change with the length
// of this table. The first and third entries share a make, and the last matches neither maker note
// branch.
const Camera cameras[] = {
    {"Canon", "Canon EOS 5D Mark IV", "EF24-105mm f/4L IS II USM"},
    {"NIKON CORPORATION", "NIKON D850", "24.0-70.0 mm f/2.8"},
    {"Canon", "Canon EOS R6", "RF24-105mm F4 L IS USM"},
    {"SONY", "ILCE-7M3", "FE 24-70mm F2.8 GM"},
};

// Changes only the metadata held by the image object; the caller reads the file before and writes
// it afterwards. The random values depend on the order of the draws, so a new draw in the middle
// changes every later value for the same index.
void fillJpegMetadata(Exiv2::Image& image, int index, int width, int height, const QByteArray& thumbnail)
{
    // The multiplication spreads neighbouring indexes over distant seeds and wraps modulo 2^32:
    // index 0 gives 1, index 1 gives 2654435762 and index 2 gives 1013904227.
    QRandomGenerator random(static_cast<quint32>(index) * 2654435761u + 1);
    const Camera& camera = cameras[index % 4];
    // The first test wins when both hold. Index 3 gets 6, index 5 gets 8, and index 38, which
    // satisfies both, gets 6; the rest are 1.
    const int orientation = (index % 7 == 3) ? 6 : (index % 11 == 5 ? 8 : 1);
    // The step of 5437 seconds exceeds the largest random offset of 599, so dates rise strictly
    // with the index. The 64-bit cast keeps the product from overflowing an int at large indexes.
    const QDateTime taken = QDateTime(QDate(2015, 1, 1), QTime(8, 0))
                                .addSecs(static_cast<qint64>(index) * 5437 + static_cast<qint64>(random.bounded(600)));
    // Exif wants colons in the date part while XMP takes ISO 8601. Both texts come from the same
    // instant, so the blocks agree.
    const std::string exifDate = taken.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toStdString();
    const std::string isoDate = taken.toString(Qt::ISODate).toStdString();

    // Indexing by key adds the tag if it is absent and otherwise overwrites it. The C++ type on
    // the right selects the stored type, which is why numbers are cast; a string is parsed
    // according to the tag's default type.
    Exiv2::ExifData& exif = image.exifData();
    exif["Exif.Image.Make"] = std::string(camera.make);
    exif["Exif.Image.Model"] = std::string(camera.model);
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(2);
    exif["Exif.Image.Software"] = std::string("Firmware Version 1.3.2");
    exif["Exif.Image.DateTime"] = exifDate;
    exif["Exif.Image.Artist"] = std::string("Jane Photographer");
    exif["Exif.Image.Copyright"] = std::string("(c) Jane Photographer");
    exif["Exif.Image.YCbCrPositioning"] = static_cast<uint16_t>(2);
    exif["Exif.Image.ImageDescription"] = std::string(index % 5 == 0 ? "OLYMPUS DIGITAL CAMERA" : "Walk by the lake");
    // The denominator runs from 50 to 4049. The f-number below runs from 28/10 to 167/10.
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 50 + static_cast<int>(random.bounded(4000)));
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28 + static_cast<int>(random.bounded(140)), 10);
    exif["Exif.Photo.ExposureProgram"] = static_cast<uint16_t>(2);
    // Shifting by 0 to 5 gives 100, 200, 400, 800, 1600 or 3200, which fits the 16-bit tag.
    exif["Exif.Photo.ISOSpeedRatings"] = static_cast<uint16_t>(100 << random.bounded(6));
    exif["Exif.Photo.SensitivityType"] = static_cast<uint16_t>(2);
    // For a tag of raw bytes the engine expects each byte as a decimal number, separated by
    // spaces.
    exif["Exif.Photo.ExifVersion"] = std::string("48 50 51 49");
    exif["Exif.Photo.DateTimeOriginal"] = exifDate;
    exif["Exif.Photo.DateTimeDigitized"] = exifDate;
    exif["Exif.Photo.OffsetTime"] = std::string("+01:00");
    exif["Exif.Photo.OffsetTimeOriginal"] = std::string("+01:00");
    exif["Exif.Photo.ComponentsConfiguration"] = std::string("1 2 3 0");
    exif["Exif.Photo.ShutterSpeedValue"] = Exiv2::Rational(6643856, 1000000);
    exif["Exif.Photo.ApertureValue"] = Exiv2::URational(4970854, 1000000);
    // This needs the signed Rational, as the value is negative.
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
    exif["Exif.Photo.MaxApertureValue"] = Exiv2::URational(4, 1);
    exif["Exif.Photo.SubjectDistance"] = Exiv2::URational(452, 100);
    exif["Exif.Photo.MeteringMode"] = static_cast<uint16_t>(5);
    exif["Exif.Photo.LightSource"] = static_cast<uint16_t>(0);
    exif["Exif.Photo.Flash"] = static_cast<uint16_t>(16);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(24 + static_cast<int>(random.bounded(81)), 1);
    exif["Exif.Photo.SubSecTime"] = std::string("42");
    exif["Exif.Photo.SubSecTimeOriginal"] = std::string("42");
    exif["Exif.Photo.SubSecTimeDigitized"] = std::string("42");
    exif["Exif.Photo.FlashpixVersion"] = std::string("48 49 48 48");
    exif["Exif.Photo.ColorSpace"] = static_cast<uint16_t>(1);
    // Copied from the arguments, not measured from the image, so the caller must pass the size of
    // the JPEG it encoded.
    exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(height);
    exif["Exif.Photo.FocalPlaneXResolution"] = Exiv2::URational(6080000, 1420);
    exif["Exif.Photo.FocalPlaneYResolution"] = Exiv2::URational(4048000, 945);
    exif["Exif.Photo.FocalPlaneResolutionUnit"] = static_cast<uint16_t>(2);
    exif["Exif.Photo.CustomRendered"] = static_cast<uint16_t>(0);
    exif["Exif.Photo.ExposureMode"] = static_cast<uint16_t>(0);
    exif["Exif.Photo.WhiteBalance"] = static_cast<uint16_t>(0);
    exif["Exif.Photo.SceneCaptureType"] = static_cast<uint16_t>(0);
    exif["Exif.Photo.BodySerialNumber"] = std::to_string(1000000 + index % 3);
    exif["Exif.Photo.LensSpecification"] = std::string("24/1 105/1 4/1 4/1");
    exif["Exif.Photo.LensModel"] = std::string(camera.lens);
    exif["Exif.Photo.LensSerialNumber"] = std::string("0000c1a2b3");
    exif["Exif.Photo.CameraOwnerName"] = std::string("Jane");
    // The engine reads the "charset=" prefix as the encoding of the comment and stores the rest as
    // its text. Every third file takes the Unicode path with a non-ASCII letter.
    exif["Exif.Photo.UserComment"] =
        std::string(index % 3 == 0 ? "charset=Unicode Abend am Zürichsee" : "charset=Ascii Evening at the lake");
    exif["Exif.Iop.InteroperabilityIndex"] = std::string("R98");
    exif["Exif.Iop.InteroperabilityVersion"] = std::string("48 49 48 48");

    // The maker note: the engine writes one for the makes it knows.
    if (std::string(camera.make) == "Canon")
    {
        exif["Exif.Canon.ImageType"] = std::string("Canon EOS JPEG");
        exif["Exif.Canon.FirmwareVersion"] = std::string("Firmware Version 1.3.2");
        exif["Exif.Canon.OwnerName"] = std::string("Jane");
        exif["Exif.Canon.ModelID"] = static_cast<uint32_t>(0x80000349);
        exif["Exif.Canon.CameraSettings"] = std::string("92 2 0 4 0 0 0 3 0 1 0 0 0 0 0 0 0 0 1 1");
        exif["Exif.Canon.ShotInfo"] = std::string("68 0 288 196 227 256 0 0 0 0 0 0 0 0 0 0");
    }
    else if (std::string(camera.make) == "NIKON CORPORATION")
    {
        exif["Exif.Nikon3.Version"] = std::string("48 50 49 48");
        exif["Exif.Nikon3.Quality"] = std::string("FINE   ");
        exif["Exif.Nikon3.WhiteBalance"] = std::string("AUTO        ");
        exif["Exif.Nikon3.Focus"] = std::string("AF-S  ");
        exif["Exif.Nikon3.ISOSpeed"] = std::string("0 200");
        exif["Exif.Nikon3.ActiveDLighting"] = static_cast<uint16_t>(3);
    }

    exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
    // Latitude lies in [-60, 60) and longitude in [-170, 170), so both signs, and with them all
    // four reference letters, can occur.
    const double latitude = -60.0 + random.generateDouble() * 120.0;
    const double longitude = -170.0 + random.generateDouble() * 340.0;
    // Counted in tenths and written over 10: 12345 becomes 1234.5. It is never negative, which
    // agrees with the altitude reference 0.
    const long altitudeDm = static_cast<long>(random.bounded(30000));
    exif["Exif.GPSInfo.GPSAltitudeRef"] = std::string("0");
    exif["Exif.GPSInfo.GPSAltitude"] = rational(altitudeDm, 10);
    exif["Exif.GPSInfo.GPSMapDatum"] = std::string("WGS-84");

    Exiv2::XmpData& xmp = image.xmpData();
    setCoordinate(exif, xmp, true, latitude);
    setCoordinate(exif, xmp, false, longitude);
    xmp["Xmp.exif.GPSAltitudeRef"] = std::string("0");
    xmp["Xmp.exif.GPSAltitude"] = rational(altitudeDm, 10);
    xmp["Xmp.exif.GPSVersionID"] = std::string("2.3.0.0");
    xmp["Xmp.exif.GPSMapDatum"] = std::string("WGS-84");

    // The thumbnail is stored as tags and data in this same Exif container, so it reaches the file
    // with the other tags.
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            thumbnail.size());

    // Drawn once and used for both IPTC and XMP, so the two keyword lists hold the same words in
    // the same order.
    const QStringList keywords = pickKeywords(random);
    Exiv2::IptcData& iptc = image.iptcData();
    iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    for (const QString& keyword : keywords)
    {
        // Keywords is a repeatable dataset, one record per word. It needs add(), since assigning
        // through the key would keep overwriting one record.
        Exiv2::StringValue value(keyword.toStdString());
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
    }
    iptc["Iptc.Application2.ObjectName"] = std::string("Walk") + std::to_string(index);
    iptc["Iptc.Application2.Caption"] = std::string("Evening walk by the lake");
    iptc["Iptc.Application2.Byline"] = std::string("Jane Photographer");
    iptc["Iptc.Application2.City"] = std::string("Zürich");
    iptc["Iptc.Application2.CountryName"] = std::string("Switzerland");
    iptc["Iptc.Application2.Copyright"] = std::string("(c) Jane Photographer");

    // Each read() appends one item to the bag, so the loop builds a single property holding the
    // whole list. The add() below stores a copy, and the local pointer still owns its value.
    auto subject = Exiv2::Value::create(Exiv2::xmpBag);
    for (const QString& keyword : keywords)
        subject->read(keyword.toStdString());
    xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), subject.get());
    auto title = Exiv2::Value::create(Exiv2::langAlt);
    // Each read() adds one language; the lang prefix selects the entry and is not part of the
    // title.
    title->read("lang=\"x-default\" Walk by the lake");
    title->read("lang=\"de-DE\" Spaziergang am See");
    xmp.add(Exiv2::XmpKey("Xmp.dc.title"), title.get());
    xmp["Xmp.xmp.CreateDate"] = isoDate;
    xmp["Xmp.xmp.ModifyDate"] = isoDate;
    xmp["Xmp.xmp.CreatorTool"] = std::string("Photo Organizer 3.1");
    xmp["Xmp.xmp.Rating"] = std::to_string(random.bounded(6));
    xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
    xmp["Xmp.photoshop.City"] = std::string("Zürich");
    xmp["Xmp.photoshop.DateCreated"] = isoDate;
}

// The smaller TIFF and PNG files carry a subset: Exif basics, IPTC and XMP
// keywords (PNG takes IPTC and XMP as text chunks).
void fillOtherMetadata(Exiv2::Image& image, int index)
{
    // The seed depends on the index alone, so the TIFF and the PNG with the same number get
    // identical metadata.
    QRandomGenerator random(static_cast<quint32>(index) + 77);
    // The LL suffix makes the product 64-bit. Index 1 gives 13:00:07 on the first day.
    const QDateTime taken = QDateTime(QDate(2018, 6, 1), QTime(12, 0)).addSecs(index * 3607LL);
    Exiv2::ExifData& exif = image.exifData();
    exif["Exif.Image.Make"] = std::string("Scanner Co");
    exif["Exif.Image.Model"] = std::string("FilmScan 9000");
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    exif["Exif.Image.Software"] = std::string("Scan Suite 2.0");
    exif["Exif.Photo.DateTimeOriginal"] = taken.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toStdString();
    exif["Exif.Photo.UserComment"] = std::string("charset=Ascii Scanned slide");
    const QStringList keywords = pickKeywords(random);
    Exiv2::IptcData& iptc = image.iptcData();
    iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    auto subject = Exiv2::Value::create(Exiv2::xmpBag);
    for (const QString& keyword : keywords)
    {
        Exiv2::StringValue value(keyword.toStdString());
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
        subject->read(keyword.toStdString());
    }
    Exiv2::XmpData& xmp = image.xmpData();
    xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), subject.get());
    xmp["Xmp.xmp.CreateDate"] = taken.toString(Qt::ISODate).toStdString();
}

// Older writers spelled the prefix of the xmp namespace "xap:". The packet is
// stored exactly as written (the engine does not re-encode it), with Exif
// beside it; such packets change the XMP toolkit's prefix map while they are
// parsed, so they must be among the files a threaded scan compares.
void fillOldPacketMetadata(Exiv2::Image& image, int index)
{
    // Supplies the Exif and IPTC parts. The offset of 500 keeps seeds and dates apart from those
    // of the TIFF and PNG files while there are at most 500 of each. The XMP set there is replaced
    // by the packet below, so the IPTC and XMP keywords differ in these files.
    fillOtherMetadata(image, index + 500);
    const QDateTime taken = QDateTime(QDate(2006, 3, 1), QTime(9, 0)).addSecs(index * 7211LL);
    const std::string date = taken.toString(Qt::ISODate).toStdString();
    // Adjacent literals are joined before the + operators apply, so each + has a std::string
    // operand. The rating cycles through 0 to 5 and the orientation through 1 to 8: index 13 gives
    // rating 1 and orientation 6.
    const std::string packet =
        "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\""
        " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">"
        "<xap:CreateDate>"
        + date + "</xap:CreateDate><xap:ModifyDate>" + date
        + "</xap:ModifyDate>"
          "<xap:CreatorTool>Photo Editor 7.0</xap:CreatorTool><xap:Rating>"
        + std::to_string(index % 6)
        + "</xap:Rating>"
          "<tiff:Orientation>"
        + std::to_string(1 + index % 8)
        + "</tiff:Orientation>"
          "<photoshop:City>Lausanne</photoshop:City>"
          "<dc:subject><rdf:Bag><rdf:li>archive</rdf:li><rdf:li>old "
        + std::to_string(index)
        + "</rdf:li></rdf:Bag></dc:subject>"
          "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    image.setXmpPacket(packet);
    // Makes the later writeMetadata() store the packet text itself. Without it the engine would
    // serialise its parsed properties and the "xap:" spelling could be lost.
    image.writeXmpFromPacket(true);
}

// Replaces an existing file, and reports failure both when it cannot be opened and when fewer
// bytes are accepted than given.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication constructor, which loads the platform plugin. With
    // "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s OUTDIR [N=2000] [WIDTH=4000 HEIGHT=3000]\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    // Text that is not a number becomes 0. Then no IMG files are made, but the minimums below
    // still give 2 TIFFs, 2 PNGs and 4 old-packet JPEGs.
    const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    // Width and height count only as a pair; a width given without a height is ignored.
    const int width = argc > 4 ? std::atoi(argv[3]) : 4000;
    const int height = argc > 4 ? std::atoi(argv[4]) : 3000;
    // The default of 2000 gives 10 of each and 100 old-packet files; a count of 50 falls back to
    // the minimums of 2 and 4.
    const int others = qMax(2, count / 200); // of each: TIFF and PNG
    const int old = qMax(4, count / 20); // JPEGs with a "xap:" packet
    if (!QDir().mkpath(outDir))
        return 1;

    // The XMP toolkit has to be set up before the first packet is parsed or written; terminate()
    // after the last file is its counterpart.
    Exiv2::XmpParser::initialize();
    // Drawn and compressed once. Files of one format therefore share their picture data and differ
    // in their metadata.
    const QImage picture = makePicture(width, height, 1);
    const QByteArray jpeg = encode(picture, "JPEG", 90);
    // scaled() ignores the aspect ratio by default, so the thumbnail is exactly 160x120 even for a
    // picture of another shape.
    const QByteArray thumbnail = encode(picture.scaled(160, 120), "JPEG", 75);
    const QImage small = picture.scaled(1024, 768);
    const QByteArray tiff = encode(small, "TIFF");
    const QByteArray png = encode(small, "PNG");

    try
    {
        // The plain picture must be on disk before the engine opens it, and the metadata must be
        // read before fill adds to it. The first failure throws out of the loops and ends the run,
        // leaving the files already written in place.
        auto make = [&](const QString& name, const QByteArray& bytes, auto fill) {
            const QString path = outDir + QLatin1Char('/') + name;
            if (!writeFile(path, bytes))
                throw std::runtime_error("cannot write " + path.toStdString());
            ImagePtr image = openLocalFile(path);
            image->readMetadata(); // keeps a TIFF's own structure tags
            fill(*image);
            image->writeMetadata();
        };
        for (int i = 0; i < count; ++i)
            make(QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')), jpeg,
                 [&](Exiv2::Image& image) { fillJpegMetadata(image, i, width, height, thumbnail); });
        for (int i = 0; i < others; ++i)
        {
            make(QStringLiteral("SCAN_%1.tif").arg(i, 4, 10, QLatin1Char('0')), tiff,
                 [&](Exiv2::Image& image) { fillOtherMetadata(image, i); });
            make(QStringLiteral("EXPORT_%1.png").arg(i, 4, 10, QLatin1Char('0')), png,
                 [&](Exiv2::Image& image) { fillOtherMetadata(image, i); });
        }
        // Last: parsing their packets here changes the generator's own
        // prefix map, which must not reach the packets written before.
        for (int i = 0; i < old; ++i)
            make(QStringLiteral("OLD_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), jpeg,
                 [&](Exiv2::Image& image) { fillOldPacketMetadata(image, i); });
    }
    catch (const std::exception& error)
    {
        // Reached by the write failure thrown above and by the engine's own errors, which derive
        // from std::exception.
        std::fprintf(stderr, "generation failed: %s\n", error.what());
        return 1;
    }
    Exiv2::XmpParser::terminate();
    // The byte count is the size of the encoded JPEG before metadata is added, so the finished
    // files are larger.
    std::printf("%d JPEG (%dx%d, %lld bytes of pixels each), %d TIFF, %d PNG, %d JPEG with \"xap:\" packets in %s\n",
                count, width, height, static_cast<long long>(jpeg.size()), others, others, old, argv[1]);
    return 0;
}

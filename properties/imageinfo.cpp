// SPDX-License-Identifier: GPL-2.0-or-later
// Three composite properties: the pixel dimensions the metadata records,
// the colour workspace, and the identity of the program that last wrote the
// metadata. Readers consult Exif first and XMP after it; setters write every
// family concerned.

#include "core/pictavo_p.h"
#include "core/text_p.h"
#include "properties/properties_p.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace PictavoIface
{

namespace
{

struct SizeKeys
{
    const char* width;
    const char* height;
};

const SizeKeys exifSizeKeys[] = {
    {"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension"},
    {"Exif.Image.ImageWidth", "Exif.Image.ImageLength"},
};
const SizeKeys xmpSizeKeys[] = {
    {"Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength"},
    {"Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension"},
};

/// Writes a program name or version to IPTC. Plain ASCII reads the same in
/// every character set and leaves the file's marker alone. Other text is
/// written as UTF-8 and announced by the marker, as every IPTC text write of
/// the library does (the datasets already there converted first).
void setIptcProgramText(Exiv2::IptcData& iptc, const char* key, const QString& text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        iptc[key] = latin1Text(text);
    else
        setIptcUtf8Text(iptc, key, text);
}

} // namespace

// ---- Dimensions ----

QSize Pictavo::getImageDimensions() const
{
    return d->guarded(QStringLiteral("Cannot parse image dimensions tag using Exiv2 "), QSize(-1, -1), [&] {
        // Only a complete pair counts; members of different pairs are never
        // combined.
        const Exiv2::ExifData& exif = d->exif();
        for (const SizeKeys& keys : exifSizeKeys)
        {
            uint32_t width = 0;
            uint32_t height = 0;
            if (exifFirstComponent(exif, keys.width, width) && exifFirstComponent(exif, keys.height, height))
                return QSize(static_cast<int>(width), static_cast<int>(height));
        }

        for (const SizeKeys& keys : xmpSizeKeys)
        {
            bool hasWidth = false;
            bool hasHeight = false;
            const int width = getXmpTagString(keys.width, true).toInt(&hasWidth, 10);
            const int height = getXmpTagString(keys.height, true).toInt(&hasHeight, 10);
            if (hasWidth && hasHeight)
                return QSize(width, height);
        }
        return QSize(-1, -1);
    });
}

bool Pictavo::setImageDimensions(const QSize& size, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set image dimensions using Exiv2 "), [&] {
        const uint32_t width = static_cast<uint32_t>(size.width());
        const uint32_t height = static_cast<uint32_t>(size.height());
        Exiv2::ExifData& exif = d->exif();
        exif["Exif.Image.ImageWidth"] = width;
        exif["Exif.Image.ImageLength"] = height;
        exif["Exif.Photo.PixelXDimension"] = width;
        exif["Exif.Photo.PixelYDimension"] = height;

        const QString widthText = QString::number(size.width());
        const QString heightText = QString::number(size.height());
        setXmpTagString("Xmp.tiff.ImageWidth", widthText, false);
        setXmpTagString("Xmp.tiff.ImageLength", heightText, false);
        setXmpTagString("Xmp.exif.PixelXDimension", widthText, false);
        setXmpTagString("Xmp.exif.PixelYDimension", heightText, false);
    });
}

// ---- Colour workspace ----

Pictavo::ImageColorWorkSpace Pictavo::getImageColorWorkSpace() const
{
    long v = -1;
    long exifValue = 0;
    if (getExifTagLong("Exif.Photo.ColorSpace", exifValue))
    {
        v = exifValue;
    }
    else
    {
        // The stored number: the printed form of this property is a word
        // ("sRGB"). Failures are reported as the XMP key look-up reports them.
        const QString xmpValue =
            d->guarded(keyContext("Cannot find Xmp key '%1' into image using Exiv2 ", "Xmp.exif.ColorSpace"), QString(),
                       [&] { return xmpStoredText(d->xmp(), "Xmp.exif.ColorSpace"); });
        if (!xmpValue.isNull())
            v = xmpValue.toInt();
    }

    if (v == ColorSpaceSRGB)
        return ColorSpaceSRGB;

    // Uncalibrated is what Exif says for every space but sRGB; the
    // interoperability index tells Adobe RGB ("R03") and sRGB ("R98") apart.
    if (v == ColorSpaceUncalibrated)
    {
        const QString index = getExifTagString("Exif.Iop.InteroperabilityIndex", true);
        if (index == QLatin1String("R03"))
            return ColorSpaceAdobeRGB;
        if (index == QLatin1String("R98"))
            return ColorSpaceSRGB;
    }
    else if (v == ColorSpaceAdobeRGB)
    {
        return ColorSpaceAdobeRGB;
    }

    long nikonSpace = 0;
    if (getExifTagLong("Exif.Nikon3.ColorSpace", nikonSpace))
    {
        if (nikonSpace == 1)
            return ColorSpaceSRGB;
        if (nikonSpace == 2)
            return ColorSpaceAdobeRGB;
    }

    if (getExifTagString("Exif.Nikon3.ColorMode", true).contains(QLatin1String("MODE2")))
        return ColorSpaceAdobeRGB;

    return v == ColorSpaceUncalibrated ? ColorSpaceUncalibrated : ColorSpaceUnspecified;
}

bool Pictavo::setImageColorWorkSpace(ImageColorWorkSpace workspace, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set Exif color workspace tag using Exiv2 "), [&] {
        d->exif()["Exif.Photo.ColorSpace"] = static_cast<uint16_t>(workspace);
        setXmpTagString("Xmp.exif.ColorSpace", QString::number(static_cast<int>(workspace)), false);
    });
}

// ---- Program identity ----

bool Pictavo::setImageProgramId(const QString& program, const QString& version) const
{
    return d->guardedStep(QStringLiteral("Cannot set Program identity into image using Exiv2 "), [&] {
        const QString software = program + QLatin1Char('-') + version;

        Exiv2::ExifData& exif = d->exif();
        exif["Exif.Image.ProcessingSoftware"] = exifText(software);
        // An existing software tag is normally the camera's firmware: kept.
        if (exif.findKey(Exiv2::ExifKey("Exif.Image.Software")) == exif.end())
            exif["Exif.Image.Software"] = exifText(software);

        // The creating tool is named only in XMP that exists already.
        const Exiv2::XmpData& xmp = d->xmp();
        if (!xmp.empty() && xmp.findKey(Exiv2::XmpKey("Xmp.xmp.CreatorTool")) == xmp.end())
            setXmpTagString("Xmp.xmp.CreatorTool", software, false);
        setXmpTagString("Xmp.tiff.Software", software, false);

        Exiv2::IptcData& iptc = d->iptc();
        setIptcProgramText(iptc, "Iptc.Application2.Program", program);
        setIptcProgramText(iptc, "Iptc.Application2.ProgramVersion", version);
    });
}

} // namespace PictavoIface

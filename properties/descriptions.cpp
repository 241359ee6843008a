// SPDX-License-Identifier: GPL-2.0-or-later
// The title and the description, each held by XMP (a language alternative),
// IPTC and, for the description, Exif. Reading follows the Metadata Working
// Group's guidelines: Exif first when it holds text (it has no checksum, so a
// program that knows only Exif may have changed it last), then XMP, then IPTC
// when the XMP holds none. The guidelines' IPTC digest, which would tell an
// IPTC change made behind the XMP's back, is kept by Photoshop outside the
// metadata the engine hands out, so IPTC is read only where XMP is silent.
// Writing changes the language asked for and, when that is the default text,
// every family.

#include "core/comments_p.h"
#include "core/pictavo_p.h"
#include "properties/properties_p.h"

#include <string>

namespace PictavoIface
{

namespace
{

const QString defaultLanguage = QStringLiteral("x-default");

/// Where one descriptive text lives.
struct TextField
{
    const char* xmp;
    const char* iptc;
    int iptcBytes; ///< the IPTC standard's longest value, in bytes
    const char* exif; ///< null when Exif has no such text
};

const TextField titleField = {"Xmp.dc.title", "Iptc.Application2.ObjectName", 64, nullptr};
const TextField descriptionField = {"Xmp.dc.description", "Iptc.Application2.Caption", 2000,
                                    "Exif.Image.ImageDescription"};

bool isDefaultLanguage(const QString& language)
{
    return language.isEmpty() || language.compare(defaultLanguage, Qt::CaseInsensitive) == 0;
}

/// The alternatives of the first language alternative under @p key, as
/// the engine orders them (its comparison ignores the case of the codes).
using Alternatives = decltype(Exiv2::LangAltValue::value_);

Alternatives alternativesOf(const Exiv2::XmpData& xmp, const char* key)
{
    const std::string wanted(key);
    for (const Exiv2::Xmpdatum& datum : xmp)
    {
        if (datum.key() != wanted || datum.typeId() != Exiv2::langAlt)
            continue;
        if (const auto* alternatives = dynamic_cast<const Exiv2::LangAltValue*>(&datum.value()))
            return alternatives->value_;
    }
    return {};
}

/// IPTC text by the data's own marker (the library's IPTC text rule).
QString iptcText(const Exiv2::IptcData& iptc, const Exiv2::Iptcdatum& datum)
{
    // The stored bytes, whatever value type the dataset was given.
    QByteArray bytes(static_cast<int>(datum.size()), '\0');
    datum.value().copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
    return decodeIptcText(QByteArray(bytes.constData()), hasIptcUtf8Marker(iptc));
}

/// The default text of @p field by the guidelines' order; null when none.
QString readDefault(Pictavo::Private& d, const TextField& field)
{
    if (field.exif)
    {
        const Exiv2::ExifData& exif = d.exif();
        const auto it = exif.findKey(Exiv2::ExifKey(field.exif));
        if (it != exif.end())
        {
            const std::string value = it->value().toString();
            const QString text = decodeExifText(value);
            const QString trimmed = text.trimmed();
            if (!trimmed.isEmpty() && !isCameraDefaultDescription(trimmed))
                return text;
        }
    }

    const auto alternatives = alternativesOf(d.xmp(), field.xmp);
    const auto fallback = alternatives.find("x-default");
    if (fallback != alternatives.end() && !fallback->second.empty())
        return QString::fromUtf8(fallback->second.c_str());
    for (const auto& entry : alternatives)
        if (!entry.second.empty())
            return QString::fromUtf8(entry.second.c_str());

    const Exiv2::IptcData& iptc = d.iptc();
    const auto dataset = iptc.findKey(Exiv2::IptcKey(field.iptc));
    if (dataset != iptc.end())
    {
        const QString text = iptcText(iptc, *dataset);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString readText(Pictavo::Private& d, const TextField& field, const QString& language)
{
    if (!isDefaultLanguage(language))
    {
        const auto alternatives = alternativesOf(d.xmp(), field.xmp);
        const auto it = alternatives.find(utf8Text(language));
        if (it != alternatives.end() && !it->second.empty())
            return QString::fromUtf8(it->second.c_str());
    }
    return readDefault(d, field);
}

void writeText(Pictavo::Private& d, const TextField& field, const QString& text, const QString& language)
{
    const std::string code = isDefaultLanguage(language) ? std::string("x-default") : utf8Text(language);
    auto alternatives = alternativesOf(d.xmp(), field.xmp);
    const bool hadDefault = alternatives.count("x-default") > 0;
    // The default text is what IPTC and Exif hold; a title written in one
    // language where there was no default becomes the default as well, as
    // the XMP toolkit does.
    const bool changesDefault = isDefaultLanguage(language) || (!hadDefault && !text.isEmpty());

    alternatives.erase(code);
    if (!text.isEmpty())
    {
        alternatives[code] = utf8Text(text);
        if (changesDefault)
            alternatives["x-default"] = utf8Text(text);
    }

    // The whole new value is built before the old property goes.
    const Engine::ValuePtr value = Exiv2::Value::create(Exiv2::langAlt);
    for (const auto& entry : alternatives)
        value->read("lang=" + entry.first + " " + entry.second);
    Exiv2::XmpData& xmp = d.xmp();
    eraseAllWithKey(xmp, field.xmp);
    if (!alternatives.empty())
        xmp.add(Exiv2::XmpKey(field.xmp), value.get());

    if (!changesDefault)
        return;
    Exiv2::IptcData& iptc = d.iptc();
    eraseAllWithKey(iptc, field.iptc);
    if (!text.isEmpty())
        setIptcUtf8Text(iptc, field.iptc, QString::fromStdString(iptcLimitedText(text, field.iptcBytes)));
    if (field.exif)
    {
        Exiv2::ExifData& exif = d.exif();
        eraseAllWithKey(exif, field.exif);
        if (!text.isEmpty())
            exif[field.exif] = exifText(text);
    }
}

} // namespace

QString Pictavo::getImageTitle(const QString& language) const
{
    return d->guarded(QStringLiteral("Cannot get image title using Exiv2 "), QString(),
                      [&] { return readText(*d, titleField, language); });
}

bool Pictavo::setImageTitle(const QString& title, const QString& language, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return d->guardedStep(QStringLiteral("Cannot set image title using Exiv2 "),
                          [&] { writeText(*d, titleField, title, language); });
}

QString Pictavo::getImageDescription(const QString& language) const
{
    return d->guarded(QStringLiteral("Cannot get image description using Exiv2 "), QString(),
                      [&] { return readText(*d, descriptionField, language); });
}

bool Pictavo::setImageDescription(const QString& description, const QString& language, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return d->guardedStep(QStringLiteral("Cannot set image description using Exiv2 "),
                          [&] { writeText(*d, descriptionField, description, language); });
}

} // namespace PictavoIface

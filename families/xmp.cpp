// The XMP members: the packet, simple properties by key, language
// alternatives, arrays and the keyword lists, typed values and the data list.
// Text crosses the engine as UTF-8; every property key is parsed by the engine.

#include "core/pictavo_p.h"

#include <QDebug>

#include <sstream>

namespace PictavoIface
{

namespace
{

/// The context message of the look-ups, naming the key.
QString findKeyContext(const char* key)
{
    return QStringLiteral("Cannot find Xmp key '%1' into image using Exiv2 ").arg(QString::fromLatin1(key));
}

/// Text handed to the engine: UTF-8, ending at the first NUL as a C string does.
std::string engineText(const QString& text)
{
    return std::string(text.toUtf8().constData());
}

/// Text read back from the engine: UTF-8 up to its first NUL byte.
QString fromEngineText(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

QString withLineBreaks(QString text, bool replaceLineBreaks)
{
    if (replaceLineBreaks)
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

/// The engine's printed form of a property, as its XMP tables interpret it.
/// Each property gets a fresh stream: the engine's printers leave precision
/// and flags changed on the stream they write to.
std::string printed(const Exiv2::Xmpdatum& datum)
{
    std::ostringstream stream;
    datum.write(stream);
    return stream.str();
}

} // namespace

// ---- Packet ----

bool Pictavo::hasXmp() const
{
    return !d->xmp().empty();
}

bool Pictavo::clearXmp() const
{
    return guardedStep(QStringLiteral("Cannot clear Xmp data using Exiv2 "), [&] {
        d->xmp().clear();
    });
}

QByteArray Pictavo::getXmp() const
{
    // An engine error is reported only for metadata that came from a file;
    // for data from a buffer the empty result alone says it.
    return guarded(QStringLiteral("Cannot get Xmp data using Exiv2 "), QByteArray(), [&] {
        const Exiv2::XmpData& xmp = d->xmp();
        if (xmp.empty())
            return QByteArray();
        std::string packet;
        Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat, 0);
        return QByteArray(packet.data(), static_cast<int>(packet.size()));
    }, [&] { return !d->filePath.isEmpty(); });
}

bool Pictavo::setXmp(const QByteArray& packet) const
{
    if (packet.isEmpty())
        return false;

    return guarded(QStringLiteral("Cannot set Xmp data using Exiv2 "), false, [&] {
        const std::string bytes(packet.constData(), static_cast<size_t>(packet.size()));
        return Exiv2::XmpParser::decode(d->xmp(), bytes) == 0;
    }, [&] { return d->noteFromFile(QtCriticalMsg); });
}

// ---- Simple properties ----

QString Pictavo::getXmpTagString(const char* xmpTagName, bool replaceLineBreaks) const
{
    return guarded(findKeyContext(xmpTagName), QString(), [&] {
        Exiv2::XmpData& xmp = d->xmp();
        const auto it = xmp.findKey(Exiv2::XmpKey(xmpTagName));
        if (it == xmp.end())
            return QString();
        return withLineBreaks(fromEngineText(printed(*it)), replaceLineBreaks);
    });
}

bool Pictavo::setXmpTagString(const char* xmpTagName, const QString& value, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return guardedStep(QStringLiteral("Cannot set Xmp tag string into image using Exiv2 "), [&] {
        const Engine::ValuePtr text = Exiv2::Value::create(Exiv2::xmpText);
        text->read(engineText(value));
        d->xmp()[xmpTagName].setValue(text.get());
    });
}

bool Pictavo::setXmpTagString(const char* xmpTagName, const QString& value, XmpTagType type,
                              bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return guarded(QStringLiteral("Cannot set Xmp tag string into image using Exiv2 "), false, [&] {
        Exiv2::XmpTextValue property;
        switch (type)
        {
            case TextTag:
                property.read(engineText(value));
                break;
            case BagTag:
                property.setXmpArrayType(Exiv2::XmpValue::xaBag);
                property.read(std::string());
                break;
            case StructTag:
                property.setXmpStruct(Exiv2::XmpValue::xsStruct);
                break;
            default:
                return false;
        }
        // Appends: an entry already under this key stays where it is.
        d->xmp().add(Exiv2::XmpKey(xmpTagName), &property);
        return true;
    });
}

bool Pictavo::removeXmpTag(const char* xmpTagName, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return guarded(QStringLiteral("Cannot remove Xmp tag using Exiv2 "), false, [&] {
        Exiv2::XmpData& xmp = d->xmp();
        const auto it = xmp.findKey(Exiv2::XmpKey(xmpTagName));
        if (it == xmp.end())
            return false;
        xmp.erase(it);
        return true;
    });
}

} // namespace PictavoIface

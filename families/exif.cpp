// The Exif family: the block as a whole, and single tags read and written by
// key as text, integers, rationals and raw bytes.

#include "core/pictavo_p.h"

#include <QDebug>

#include <cstdint>
#include <string>

namespace PictavoIface
{

namespace
{

// A null key is taken as an empty one, which the engine refuses as an invalid
// key: the operation then reports it like any other bad key.
std::string keyText(const char* key)
{
    return key ? std::string(key) : std::string();
}

Exiv2::ExifKey exifKey(const char* key)
{
    return Exiv2::ExifKey(keyText(key));
}

// A context message with "%1" replaced by the key.
QString keyContext(const char* message, const char* key)
{
    return QString::fromLatin1(message).arg(QString::fromLatin1(key));
}

// Engine text as the library hands it out: up to its first NUL, decoded with
// the local 8-bit encoding, line feeds optionally made blanks.
QString printedText(const std::string& text, bool replaceLineBreaks)
{
    QString result = QString::fromLocal8Bit(text.c_str());
    if (replaceLineBreaks)
        result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

// The engine reads each datum's text by its value type; Exif text is Latin-1.
std::string latin1Text(const QString& text)
{
    return std::string(text.toLatin1().constData());
}

} // namespace

bool Pictavo::hasExif() const
{
    return !d->exif().empty();
}

bool Pictavo::clearExif() const
{
    return guardedStep(QStringLiteral("Cannot clear Exif data using Exiv2 "), [&] { d->exif().clear(); });
}

QByteArray Pictavo::getExifEncoded(bool withExifHeader) const
{
    return guarded(QStringLiteral("Cannot get Exif data using Exiv2 "), QByteArray(), [&] {
        const Exiv2::ExifData& exif = d->exif();
        if (exif.empty())
            return QByteArray();
        Exiv2::Blob blob;
        Engine::encodeExif(blob, Exiv2::bigEndian, exif);
        QByteArray result;
        if (withExifHeader)
            result.append("Exif\0\0", 6);
        if (!blob.empty())
            result.append(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size()));
        return result;
    }, d->reportNotingFile(QtDebugMsg));
}

bool Pictavo::setExif(const QByteArray& data) const
{
    if (data.isEmpty())
        return false;
    return guarded(QStringLiteral("Cannot set Exif data using Exiv2 "), false, [&] {
        Exiv2::ExifData& exif = d->exif();
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(data.constData()),
                                  static_cast<uint32_t>(data.size()));
        return !exif.empty();
    }, d->reportNotingFile(QtCriticalMsg));
}

bool Pictavo::removeExifTag(const char* key, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return guarded(QStringLiteral("Cannot remove Exif tag using Exiv2 "), false, [&] {
        Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end())
            return false;
        exif.erase(it);
        return true;
    });
}

bool Pictavo::setExifTagString(const char* key, const QString& value, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return guardedStep(QStringLiteral("Cannot set Exif tag string into image using Exiv2 "), [&] {
        d->exif()[keyText(key)] = latin1Text(value);
    });
}

bool Pictavo::setExifTagLong(const char* key, long value, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return guardedStep(QStringLiteral("Cannot set Exif tag long value into image using Exiv2 "), [&] {
        // Only the low 32 bits are kept, taken as a signed integer (SLONG).
        d->exif()[keyText(key)] = static_cast<int32_t>(static_cast<uint32_t>(value));
    });
}

bool Pictavo::setExifTagRational(const char* key, long numerator, long denominator, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return guardedStep(QStringLiteral("Cannot set Exif tag rational value into image using Exiv2 "), [&] {
        d->exif()[keyText(key)] = Exiv2::Rational(static_cast<int32_t>(static_cast<uint32_t>(numerator)),
                                                        static_cast<int32_t>(static_cast<uint32_t>(denominator)));
    });
}

bool Pictavo::setExifTagData(const char* key, const QByteArray& data, bool withProgramId) const
{
    if (data.isEmpty())
        return false;
    if (!setProgramId(withProgramId))
        return false;
    return guardedStep(QStringLiteral("Cannot set Exif tag data into image using Exiv2 "), [&] {
        const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(data.constData()), data.size());
        d->exif()[keyText(key)] = value;
    });
}

QString Pictavo::getExifTagString(const char* key, bool replaceLineBreaks) const
{
    return guarded(keyContext("Cannot find Exif key '%1' into image using Exiv2 ", key), QString(), [&] {
        const Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end())
            return QString();
        // The whole data as context: some tags print from their neighbours.
        return printedText(it->print(&exif), replaceLineBreaks);
    });
}

bool Pictavo::getExifTagLong(const char* key, long& value) const
{
    return getExifTagLong(key, value, 0);
}

bool Pictavo::getExifTagLong(const char* key, long& value, int component) const
{
    return guarded(keyContext("Cannot find Exif key '%1' into image using Exiv2 ", key), false, [&] {
        const Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end() || it->count() == 0)
            return false;
        value = static_cast<long>(Engine::toUint32(it->value(), component));
        return true;
    });
}

bool Pictavo::getExifTagRational(const char* key, long& numerator, long& denominator, int component) const
{
    return guarded(keyContext("Cannot find Exif Rational value from key '%1' into image using Exiv2 ", key),
                   false, [&] {
        const Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end())
            return false;
        const Exiv2::Rational rational = Engine::toRational(it->value(), component);
        numerator   = rational.first;
        denominator = rational.second;
        return true;
    });
}

QByteArray Pictavo::getExifTagData(const char* key) const
{
    return guarded(keyContext("Cannot find Exif key '%1' into image using Exiv2 ", key), QByteArray(), [&] {
        const Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end())
            return QByteArray();
        QByteArray bytes(static_cast<int>(it->size()), Qt::Uninitialized);
        if (!bytes.isEmpty())
            it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
        return bytes;
    });
}

} // namespace PictavoIface

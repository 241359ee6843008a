// SPDX-License-Identifier: GPL-2.0-or-later
// The Exif family: the block as a whole, single tags read and written by key
// as text, integers, rationals, raw bytes and variants, the caption, and the
// printable list of every tag.

#include "core/comments_p.h"
#include "core/datums_p.h"
#include "core/datalist_p.h"
#include "core/pictavo_p.h"
#include "core/text_p.h"

#include <QDebug>

#include <algorithm>
#include <cstdint>
#include <string>

namespace PictavoIface
{

namespace
{

// The engine's key constructor throws on text it cannot parse as an Exif key, so call this inside
// a guarded lambda, as each use below does.
Exiv2::ExifKey exifKey(const char* key)
{
    return Exiv2::ExifKey(keyString(key));
}

// Whitespace alone does not count as text; getExifComment() uses this to pass over a blank user
// comment.
bool hasText(const QString& text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

// Description texts that cameras write on their own; they are no caption.
bool isCameraDefaultDescription(const QString& trimmed)
{
    // The match is exact and case-sensitive, so the caller must trim first: "SONY DSC  " matches
    // only once its trailing blanks are gone, and "SONY DSC 1" is kept as a real caption.
    return trimmed == QLatin1String("SONY DSC") || trimmed == QLatin1String("OLYMPUS DIGITAL CAMERA")
           || trimmed == QLatin1String("MINOLTA DIGITAL CAMERA");
}

bool Pictavo::hasExif() const
{
    return !d->exif().empty();
}

// Const covers only the outer object: this method and the const setters below still change the
// metadata reached through d.
bool Pictavo::clearExif() const
{
    return d->guardedStep(QStringLiteral("Cannot clear Exif data using Exiv2 "), [&] { d->exif().clear(); });
}

// Returns an empty array when there are no tags, even if the header is asked for, so an empty
// result always comes without the prefix.
QByteArray Pictavo::getExifEncoded(bool withExifHeader) const
{
    return d->guarded(
        QStringLiteral("Cannot get Exif data using Exiv2 "), QByteArray(),
        [&] {
            const Exiv2::ExifData& exif = d->exif();
            if (exif.empty())
                return QByteArray();
            Exiv2::Blob blob;
            // The byte order is fixed to big-endian, whatever order the data had when it was read.
            Engine::encodeExif(blob, Exiv2::bigEndian, exif);
            QByteArray result;
            // The length 6 is given explicitly because the prefix ends in two NUL bytes; measured
            // as a C string it would stop after the four letters.
            if (withExifHeader)
                result.append("Exif\0\0", 6);
            if (!blob.empty())
                result.append(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size()));
            return result;
        },
        d->reportNotingFile(QtDebugMsg));
}

bool Pictavo::setExif(const QByteArray& data) const
{
    // Empty input is refused before the container is touched, so this method cannot be used to
    // clear the block; clearExif() does that.
    if (data.isEmpty())
        return false;
    return d->guarded(
        QStringLiteral("Cannot set Exif data using Exiv2 "), false,
        [&] {
            Exiv2::ExifData& exif = d->exif();
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(data.constData()),
                                      static_cast<uint32_t>(data.size()));
            // Success is judged by what the container holds after decoding, not by a status from
            // the parser.
            return !exif.empty();
        },
        d->reportNotingFile(QtCriticalMsg));
}

// Only the first entry with this key is erased. False covers a failed setProgramId(), a key the
// engine refuses and a tag that is not there, so callers that merely want the tag gone can ignore
// the result.
bool Pictavo::removeExifTag(const char* key, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return d->guarded(QStringLiteral("Cannot remove Exif tag using Exiv2 "), false, [&] {
        Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end())
            return false;
        exif.erase(it);
        return true;
    });
}

// The program id step comes first, and its failure leaves the tag unwritten. The setters below
// keep the same order.
bool Pictavo::setExifTagString(const char* key, const QString& value, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return d->guardedStep(QStringLiteral("Cannot set Exif tag string into image using Exiv2 "), [&] {
        readIntoDatum<Exiv2::ExifData, Exiv2::ExifKey>(d->exif(), keyString(key), exifText(value));
    });
}

// Indexing the container by key adds the tag if it is absent. The cast through uint32_t makes the
// reduction well defined: where long has 64 bits, 4294967297 is stored as 1.
bool Pictavo::setExifTagLong(const char* key, long value, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return d->guardedStep(QStringLiteral("Cannot set Exif tag long value into image using Exiv2 "), [&] {
        // Only the low 32 bits are kept, taken as a signed integer (SLONG).
        d->exif()[keyString(key)] = static_cast<int32_t>(static_cast<uint32_t>(value));
    });
}

// Both parts are cut to 32 bits as in setExifTagLong(). The fraction is neither reduced nor
// checked, so 10/20 stays 10/20 and a zero denominator is stored as given.
bool Pictavo::setExifTagRational(const char* key, long numerator, long denominator, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return d->guardedStep(QStringLiteral("Cannot set Exif tag rational value into image using Exiv2 "), [&] {
        d->exif()[keyString(key)] = Exiv2::Rational(static_cast<int32_t>(static_cast<uint32_t>(numerator)),
                                                    static_cast<int32_t>(static_cast<uint32_t>(denominator)));
    });
}

bool Pictavo::setExifTagData(const char* key, const QByteArray& data, bool withProgramId) const
{
    // This test stands before setProgramId() so that a call with nothing to store changes nothing
    // at all.
    if (data.isEmpty())
        return false;
    if (!setProgramId(withProgramId))
        return false;
    return d->guardedStep(QStringLiteral("Cannot set Exif tag data into image using Exiv2 "), [&] {
        // A DataValue built this way has the engine's undefined type, so the tag holds plain bytes
        // whatever type its key normally has.
        const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(data.constData()), data.size());
        d->exif()[keyString(key)] = value;
    });
}

// The value is printed by the engine, then decoded to a QString, and only then are line breaks
// replaced if asked for. An absent tag gives a null string.
QString Pictavo::getExifTagString(const char* key, bool replaceLineBreaks) const
{
    return d->guarded(keyContext("Cannot find Exif key '%1' into image using Exiv2 ", key), QString(), [&] {
        const Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end())
            return QString();
        // The whole data as context: some tags print from their neighbours.
        return replacingLineBreaks(decodeExifText(printedValue(*it, &exif)), replaceLineBreaks);
    });
}

bool Pictavo::getExifTagLong(const char* key, long& value) const
{
    return getExifTagLong(key, value, 0);
}

bool Pictavo::getExifTagLong(const char* key, long& value, int component) const
{
    return d->guarded(keyContext("Cannot find Exif key '%1' into image using Exiv2 ", key), false, [&] {
        const Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        // A tag that exists but holds no components is treated like a missing one, and the
        // caller's value stays as it was.
        if (it == exif.end() || it->count() == 0)
            return false;
        value = static_cast<long>(Engine::toUint32(it->value(), component));
        return true;
    });
}

// Hands back the pair as stored, without reducing it. A denominator of 0 is passed on too, so
// check it before dividing. When the tag is absent, neither output is written.
bool Pictavo::getExifTagRational(const char* key, long& numerator, long& denominator, int component) const
{
    return d->guarded(keyContext("Cannot find Exif Rational value from key '%1' into image using Exiv2 ", key), false,
                      [&] {
                          const Exiv2::ExifData& exif = d->exif();
                          const auto it = exif.findKey(exifKey(key));
                          if (it == exif.end())
                              return false;
                          const Exiv2::Rational rational = Engine::toRational(it->value(), component);
                          numerator = rational.first;
                          denominator = rational.second;
                          return true;
                      });
}

QByteArray Pictavo::getExifTagData(const char* key) const
{
    return d->guarded(keyContext("Cannot find Exif key '%1' into image using Exiv2 ", key), QByteArray(), [&] {
        const Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end())
            return QByteArray();
        // The buffer may start uninitialized because copy() fills all size() bytes. Multi-byte
        // numbers come out big-endian: a short of 0x0102 gives the bytes 01 02.
        QByteArray bytes(static_cast<int>(it->size()), Qt::Uninitialized);
        if (!bytes.isEmpty())
            it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
        return bytes;
    });
}

// ---- typed values ----

namespace
{

// Numerator and denominator from a list: 0 and 1 where elements are missing.
Exiv2::Rational rationalFromList(const QVariantList& list)
{
    // Elements after the second are ignored, so a list of 1, 200, 7 gives 1/200 and a list holding
    // just 3 gives 3/1.
    return Exiv2::Rational(list.isEmpty() ? 0 : list.at(0).toInt(), list.size() < 2 ? 1 : list.at(1).toInt());
}

// Shared by setExifTagVariant(), which passes on its caller's choice of method, and
// createExifUserStringFromValue(), which always asks for the small denominator.
Exiv2::Rational rationalFromDouble(double value, bool preferSmallDenominator)
{
    long numerator = 0;
    long denominator = 1;
    if (preferSmallDenominator)
        Pictavo::convertToRationalSmallDenominator(value, &numerator, &denominator);
    else
        Pictavo::convertToRational(value, &numerator, &denominator, 4);
    // The engine's Rational is a pair of 32-bit signed integers, hence the narrowing from long.
    return Exiv2::Rational(static_cast<int32_t>(numerator), static_cast<int32_t>(denominator));
}

} // namespace

// The stored type, not the key, decides the type of the result. An absent tag, a failure and an
// unhandled type all give an invalid QVariant, while a missing component of a number goes through
// nullValue() with the expected type.
QVariant Pictavo::getExifTagVariant(const char* key, bool rationalAsPair, bool replaceLineBreaks, int component) const
{
    return d->guarded(keyContext("Cannot find Exif key '%1' in the image using Exiv2 ", key), QVariant(), [&] {
        const Exiv2::ExifData& exif = d->exif();
        const auto it = exif.findKey(exifKey(key));
        if (it == exif.end())
            return QVariant();

        // A negative component, taken as unsigned, is never present.
        const bool present =
            static_cast<unsigned long>(static_cast<unsigned int>(component)) < static_cast<unsigned long>(it->count());
        switch (it->typeId())
        {
            case Exiv2::unsignedByte:
            case Exiv2::unsignedShort:
            case Exiv2::unsignedLong:
            case Exiv2::signedShort:
            case Exiv2::signedLong:
                // With a count of 3, components 0 to 2 can be read; component 3 ends here.
                if (!present)
                    return QtCompat::nullValue(QMetaType::Int);
                // The cast to int restores the sign of a value fetched as unsigned: 4294967295
                // becomes -1.
                return QVariant(static_cast<int>(Engine::toUint32(it->value(), component)));
            case Exiv2::unsignedRational:
            case Exiv2::signedRational:
            {
                // The type passed follows rationalAsPair, so the caller meets the same type
                // whether or not the component exists.
                if (!present)
                    return QtCompat::nullValue(rationalAsPair ? QMetaType::QVariantList : QMetaType::Double);
                const Exiv2::Rational rational = Engine::toRational(it->value(), component);
                // Pairs are returned before the zero check below, since no division is needed: 5/0
                // comes back as the list 5, 0.
                if (rationalAsPair)
                    return QVariant(QVariantList{rational.first, rational.second});
                // Without this test a zero denominator would produce infinity or NaN instead of a
                // null.
                if (rational.second == 0)
                    return QtCompat::nullValue(QMetaType::Double);
                // The numerator is made a double first; an integer division would turn 1/3 into 0.
                return QVariant(static_cast<double>(rational.first) / rational.second);
            }
            case Exiv2::asciiString:
            case Exiv2::string:
            case Exiv2::comment:
                // The component is ignored, as text is returned whole. Unlike getExifTagString(),
                // the value is printed without the other tags as context.
                return QVariant(replacingLineBreaks(decodeExifText(printedValue(*it)), replaceLineBreaks));
            // These are the engine's own date and time types. An Exif date stored as ASCII takes
            // the text case above and is returned as a string.
            case Exiv2::date:
            case Exiv2::time:
                return QVariant(QtCompat::isoDateTime(QString::fromLatin1(it->toString().c_str())));
            // Types not listed above, such as undefined bytes, have no variant form here;
            // getExifTagData() reads them raw.
            default:
                return QVariant();
        }
    });
}

// Picks the typed setter from the variant's type. Those setters run setProgramId() and the guard
// themselves, so only the date case, which writes directly, has to do both here.
bool Pictavo::setExifTagVariant(const char* key, const QVariant& value, bool preferSmallDenominator,
                                bool withProgramId) const
{
    switch (value.userType())
    {
        case QVariant::Bool:
        case QVariant::Int:
        case QVariant::UInt:
        case QVariant::LongLong:
        case QVariant::ULongLong:
            return setExifTagLong(key, value.toInt(), withProgramId);
        case QVariant::Double:
        {
            const Exiv2::Rational rational = rationalFromDouble(value.toDouble(), preferSmallDenominator);
            return setExifTagRational(key, rational.first, rational.second, withProgramId);
        }
        // Read as numerator and denominator, the same shape getExifTagVariant() returns with
        // rationalAsPair set, so such a list can be written back as it is.
        case QVariant::List:
        {
            const Exiv2::Rational rational = rationalFromList(value.toList());
            return setExifTagRational(key, rational.first, rational.second, withProgramId);
        }
        case QVariant::Char:
        case QVariant::String:
            return setExifTagString(key, value.toString(), withProgramId);
        // An empty array yields false, because setExifTagData() refuses it.
        case QVariant::ByteArray:
            return setExifTagData(key, value.toByteArray(), withProgramId);
        case QVariant::Date:
        case QVariant::DateTime:
        {
            const QDateTime dateTime = value.toDateTime();
            // Checked before setProgramId(), so an invalid date leaves the metadata entirely
            // unchanged.
            if (!dateTime.isValid())
                return false;
            if (!setProgramId(withProgramId))
                return false;
            return d->guardedStep(QStringLiteral("Cannot set Date & Time in image using Exiv2 "), [&] {
                readIntoDatum<Exiv2::ExifData, Exiv2::ExifKey>(d->exif(), keyString(key), exifDateTimeText(dateTime));
            });
        }
        // An unsupported type is refused before anything is written, the program id included.
        default:
            return false;
    }
}

// Shows how the engine would print a value under this key without storing it. The key matters
// because the engine picks its print function by tag, so the same number can read differently
// under another key.
QString Pictavo::createExifUserStringFromValue(const char* key, const QVariant& value, bool replaceLineBreaks)
{
    return d->guarded(QStringLiteral("Cannot create Exif user string from value using Exiv2 "), QString(), [&] {
        // A datum of its own: the container's data is neither used nor changed.
        Exiv2::Exifdatum datum(exifKey(key));
        switch (value.userType())
        {
            case QVariant::Bool:
            case QVariant::Int:
            case QVariant::LongLong:
            case QVariant::ULongLong:
                datum = static_cast<int32_t>(value.toInt());
                break;
            // Unsigned input keeps an unsigned datum, so 3000000000 is not turned into a negative
            // number.
            case QVariant::UInt:
                datum = static_cast<uint32_t>(value.toUInt());
                break;
            case QVariant::Double:
                datum = rationalFromDouble(value.toDouble(), true);
                break;
            case QVariant::List:
                datum = rationalFromList(value.toList());
                break;
            case QVariant::Char:
            case QVariant::String:
                datum = exifText(value.toString());
                break;
            case QVariant::Date:
            case QVariant::DateTime:
                // An invalid date leaves the datum without a value, which then ends like the
                // default case below.
                if (value.toDateTime().isValid())
                    datum = exifDateTimeText(value.toDateTime());
                break;
            default:
                break; // no value: the engine refuses to print it
        }
        return replacingLineBreaks(decodeExifText(printedValue(datum)), replaceLineBreaks);
    });
}

// ---- caption ----

QString Pictavo::getExifComment() const
{
    // The user comment takes precedence over the image description; the second is consulted only
    // if the first is missing or blank.
    return d->guarded(QStringLiteral("Cannot find Exif User Comment using Exiv2 "), QString(), [&] {
        const Exiv2::ExifData& exif = d->exif();
        if (exif.empty())
            return QString();

        const auto userComment = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
        if (userComment != exif.end())
        {
            const QString text = decodeExifComment(*userComment);
            if (hasText(text))
                return text;
        }

        const auto description = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
        if (description == exif.end())
            return QString();
        // A plain description has no "charset=" prefix: it is decoded as text bytes.
        const QString text = decodeExifComment(*description);
        // The trimmed copy serves only the tests; the caption is returned with its original
        // whitespace. Camera default texts are filtered here alone, not in the user comment.
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || isCameraDefaultDescription(trimmed))
            return QString();
        return text;
    });
}

bool Pictavo::setExifComment(const QString& comment, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    // Both tags go first, and the results are ignored because a tag that was not there also gives
    // false. If the user comment stayed behind, getExifComment() would go on returning the old
    // caption after a null comment.
    removeExifTag("Exif.Image.ImageDescription", true);
    removeExifTag("Exif.Photo.UserComment", true);
    // Null means remove the caption and stop. An empty but non-null string goes on and is written
    // to both tags.
    if (comment.isNull())
        return true;

    setExifTagString("Exif.Image.ImageDescription", comment, withProgramId);

    return d->guardedStep(QStringLiteral("Cannot set Exif Comment using Exiv2 "), [&] {
        // The prefix tells the engine how to store the comment value.
        const bool asciiOnly =
            std::all_of(comment.cbegin(), comment.cend(), [](QChar c) { return c.unicode() < 0x80; });
        // One character from U+0080 upwards is enough to select Unicode: "Cafe" is stored as
        // Ascii, "Café" as Unicode with its text passed as UTF-8. Empty text counts as ASCII. In
        // the first branch toLatin1() loses nothing, since every character is below 0x80.
        const QByteArray text = asciiOnly ? QByteArray("charset=\"Ascii\" ") + comment.toLatin1()
                                          : QByteArray("charset=\"Unicode\" ") + comment.toUtf8();
        d->exif()["Exif.Photo.UserComment"] = std::string(text.constData());
    });
}

// ---- data list ----

Pictavo::TagValueMap Pictavo::getExifTagsDataList(const QStringList& groupFilter, bool invertFilter) const
{
    // The last function given turns each datum into its listed text; values are printed without
    // the other tags as context.
    return d->guarded(QStringLiteral("Cannot parse EXIF metadata using Exiv2 "), TagValueMap(), [&] {
        // Of repeated keys, the last one stored is listed.
        return tagsDataList(
            d->exif(), groupFilter, invertFilter, RepeatedKey::LastWins,
            [](const std::string& key) { return QString::fromLatin1(key.c_str()); },
            [](const Exiv2::Exifdatum& datum, const std::string& key) {
                // The user comment carries its own character set, so it needs the comment decoder
                // rather than the general text path.
                if (key == "Exif.Photo.UserComment")
                    return decodeExifComment(datum);
                // Only the size in bytes is listed for this tag, not its content: a value of 2048
                // bytes appears as "2048".
                if (key == "Exif.Image.0x935c")
                    return QString::number(datum.size());
                // No formatting state carries over from one value to the next.
                return decodeExifText(printedValue(datum));
            });
    });
}

} // namespace PictavoIface

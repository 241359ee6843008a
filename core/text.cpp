// SPDX-License-Identifier: GPL-2.0-or-later
// The library's text rules: see core/text_p.h.

#include "core/text_p.h"
#include "core/datums_p.h"
#include "core/qtcompat_p.h"

#include <QLocale>
#include <QTextCodec>

#include <sstream>

namespace PictavoIface
{

namespace
{

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

bool isTextCharacter(unsigned char c)
{
    return (c >= 32 && c <= 126) || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 27;
}

/// The file comment's guess: true when the C string holds only text
/// characters below 128 and well-formed multi-byte sequences, at least one
/// of them complete. Looser than isValidUtf8 on purpose: the comment rule
/// also takes the five- and six-byte forms of the first UTF-8 definition, so
/// a comment written with them reads as UTF-8.
bool looksLikeUtf8(const char* text)
{
    int multiByte = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;)
    {
        const unsigned char c = *p++;
        if (c < 0x80)
        {
            if (!isTextCharacter(c))
                return false;
            continue;
        }
        int continuation;
        if ((c & 0xE0) == 0xC0)
            continuation = 1;
        else if ((c & 0xF0) == 0xE0)
            continuation = 2;
        else if ((c & 0xF8) == 0xF0)
            continuation = 3;
        else if ((c & 0xFC) == 0xF8)
            continuation = 4;
        else if ((c & 0xFE) == 0xFC)
            continuation = 5;
        else
            return false; // 10xxxxxx or 1111111x in lead position
        for (; continuation > 0; --continuation)
        {
            if (!*p)
                return multiByte > 0; // unfinished sequence at the end does not count
            if (!isContinuation(*p++))
                return false;
        }
        ++multiByte;
    }
    return multiByte > 0;
}

/// Valid UTF-8 read as UTF-8, anything else as Latin-1: a byte sequence
/// that is not UTF-8 is almost never meant as UTF-8, while Latin-1 text that
/// happens to be valid UTF-8 is rare.
QString utf8OrLatin1(const QByteArray& bytes)
{
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

/// The string value of @p datum made valid UTF-8 by @p convert, unless its
/// bytes are valid UTF-8 already.
template <typename Datum, typename Convert>
void convertStringValue(Datum& datum, Convert&& convert)
{
    const std::string stored = datum.toString();
    if (isValidUtf8(stored.data(), static_cast<int>(stored.size())))
        return;
    const Engine::ValuePtr value = Exiv2::Value::create(datum.typeId());
    value->read(convert(stored));
    datum.setValue(value.get());
}

} // namespace

// ---- general ----

bool isValidUtf8(const char* data, int size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + (size > 0 ? size : 0);
    while (p < end)
    {
        const unsigned char c = *p++;
        if (c < 0x80)
            continue;
        int continuation;
        uint32_t codePoint;
        uint32_t smallest;
        if (c >= 0xC2 && c <= 0xDF)
        {
            continuation = 1;
            codePoint = c & 0x1F;
            smallest = 0x80;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            continuation = 2;
            codePoint = c & 0x0F;
            smallest = 0x800;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            continuation = 3;
            codePoint = c & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false; // a continuation byte, C0/C1 (overlong) or F5 and above
        }
        if (end - p < continuation)
            return false;
        for (; continuation > 0; --continuation)
        {
            if (!isContinuation(*p))
                return false;
            codePoint = (codePoint << 6) | (*p++ & 0x3F);
        }
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
    }
    return true;
}

QByteArray untilNul(const std::string& text)
{
    return QByteArray(text.c_str());
}

QString replacingLineBreaks(QString text, bool replace)
{
    if (replace)
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

std::string keyString(const char* key)
{
    return key ? std::string(key) : std::string();
}

QString keyContext(const char* message, const char* key)
{
    return QString::fromLatin1(message).arg(QString::fromLatin1(key));
}

const std::string& printedValue(const Exiv2::Metadatum& datum, const Exiv2::ExifData* metadata)
{
    struct Printer
    {
        std::ostringstream stream;
        const std::ios_base::fmtflags flags = stream.flags();
        const std::streamsize precision = stream.precision();
        const char fill = stream.fill();
        std::string text;
    };
    thread_local Printer printer;
    std::ostringstream& stream = printer.stream;
    stream.str(std::string());
    stream.clear();
    stream.flags(printer.flags);
    stream.precision(printer.precision);
    stream.width(0);
    stream.fill(printer.fill);
    datum.write(stream, metadata);
    printer.text = stream.str();
    return printer.text;
}

std::string utf8Text(const QString& text)
{
    return std::string(text.toUtf8().constData());
}

std::string latin1Text(const QString& text)
{
    return std::string(text.toLatin1().constData());
}

std::string exifDateTimeText(const QDateTime& dateTime)
{
    return latin1Text(QLocale::c().toString(dateTime, QStringLiteral("yyyy:MM:dd hh:mm:ss")));
}

std::string legacyTextAsUtf8(const std::string& bytes)
{
    const QByteArray text = untilNul(bytes);
    if (isValidUtf8(text))
        return text.toStdString();
    return QString::fromLatin1(text).toUtf8().toStdString();
}

// ---- Exif ----

std::string exifText(const QString& text)
{
    return utf8Text(text);
}

QString decodeExifText(const QByteArray& bytes)
{
    return utf8OrLatin1(QByteArray(bytes.constData()));
}

QString decodeExifText(const std::string& bytes)
{
    return utf8OrLatin1(untilNul(bytes));
}

void convertExifTextToUtf8(Exiv2::ExifData& exif)
{
    for (Exiv2::Exifdatum& datum : exif)
        if (datum.typeId() == Exiv2::asciiString)
            convertStringValue(datum, [](const std::string& stored) { return exifTextAsUtf8(stored); });
}

// ---- IPTC ----

const char iptcCharsetKey[] = "Iptc.Envelope.CharacterSet";
const char iptcUtf8Marker[] = "\x1b%G";

bool hasIptcUtf8Marker(const Exiv2::IptcData& iptc)
{
    for (const Exiv2::Iptcdatum& datum : iptc)
        if (datum.key() == iptcCharsetKey)
            return datum.toString() == iptcUtf8Marker;
    return false;
}

QString decodeIptcText(const QByteArray& bytes, bool utf8Marked)
{
    const QByteArray text(bytes.constData());
    return utf8Marked ? QString::fromUtf8(text) : utf8OrLatin1(text);
}

QString decodeIptcText(const std::string& bytes, bool utf8Marked)
{
    const QByteArray text = untilNul(bytes);
    return utf8Marked ? QString::fromUtf8(text) : utf8OrLatin1(text);
}

std::string iptcTextAsUtf8(const std::string& bytes, bool utf8Marked)
{
    return decodeIptcText(bytes, utf8Marked).toUtf8().toStdString();
}

void convertIptcTextToUtf8(Exiv2::IptcData& iptc)
{
    const bool marked = hasIptcUtf8Marker(iptc);
    for (Exiv2::Iptcdatum& datum : iptc)
        if (datum.typeId() == Exiv2::string && datum.key() != iptcCharsetKey)
            convertStringValue(datum, [marked](const std::string& stored) { return iptcTextAsUtf8(stored, marked); });
}

void setIptcUtf8Marker(Exiv2::IptcData& iptc)
{
    if (!hasIptcUtf8Marker(iptc))
        convertIptcTextToUtf8(iptc);
    iptc[iptcCharsetKey] = Exiv2::StringValue(iptcUtf8Marker);
}

void setIptcUtf8Text(Exiv2::IptcData& iptc, const char* key, const QString& text)
{
    // The new text goes in first: text its dataset's type cannot read leaves
    // the data as it was. Then the datasets already there are converted to
    // UTF-8 (the new one is UTF-8 already and stays as it is), and the marker
    // follows.
    const bool marked = hasIptcUtf8Marker(iptc);
    readIntoDatum<Exiv2::IptcData, Exiv2::IptcKey>(iptc, key, utf8Text(text));
    if (!marked)
        convertIptcTextToUtf8(iptc);
    iptc[iptcCharsetKey] = Exiv2::StringValue(iptcUtf8Marker);
}

std::string iptcLimitedText(const QString& text, int maxBytes)
{
    std::string bytes = utf8Text(text);
    if (maxBytes <= 0)
        return std::string();
    if (bytes.size() <= static_cast<size_t>(maxBytes))
        return bytes;
    size_t cut = static_cast<size_t>(maxBytes);
    // Back to the lead byte of the character that would be split.
    while (cut > 0 && isContinuation(static_cast<unsigned char>(bytes[cut])))
        --cut;
    bytes.resize(cut);
    return bytes;
}

// ---- XMP ----

QString decodeXmpText(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

// ---- comments ----

QString decodeTextBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    const char* text = bytes.constData(); // a QByteArray is always NUL-terminated
    if (looksLikeUtf8(text))
        return QString::fromUtf8(text);
    return QtCompat::fromLocal8Bit(text);
}

QString decodeJisText(const char* text)
{
    // The one use of a text codec: Qt has no other JIS decoder.
    if (QTextCodec* codec = QTextCodec::codecForName("JIS7"))
        return codec->toUnicode(text);
    return decodeTextBytes(QByteArray(text));
}

} // namespace PictavoIface

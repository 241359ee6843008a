// The file comment and the text decoders for comments and language prefixes.

#include "core/comments_p.h"
#include "core/pictavo_p.h"

#include <QTextCodec>

namespace PictavoIface
{

namespace
{

bool isTextCharacter(unsigned char c)
{
    return (c >= 32 && c <= 126) || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13
           || c == 27;
}

/// True when the C string holds only text characters below 128 and
/// well-formed multi-byte sequences, at least one of them complete.
bool looksLikeUtf8(const char* text)
{
    int multiByte = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; )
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
            return false;   // 10xxxxxx or 1111111x in lead position
        for (; continuation > 0; --continuation)
        {
            if (!*p)
                return multiByte > 0;   // unfinished sequence at the end does not count
            if ((*p++ & 0xC0) != 0x80)
                return false;
        }
        ++multiByte;
    }
    return multiByte > 0;
}

/// The character-set name of an Exif comment, with or without the double
/// quotes: the engine prints it bare ("charset=Ascii"), older writers quoted.
bool isCharset(const QByteArray& name, const char* bare)
{
    const QByteArray unquoted = name.startsWith('"') && name.endsWith('"') && name.size() >= 2
                                    ? name.mid(1, name.size() - 2)
                                    : name;
    return unquoted == bare;
}

} // namespace

QString decodeTextBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    const char* text = bytes.constData();   // a QByteArray is always NUL-terminated
    if (looksLikeUtf8(text))
        return QString::fromUtf8(text);
    return QtCompat::fromLocal8Bit(text);
}

QString decodeExifComment(const Exiv2::Exifdatum& datum)
{
    return guarded(QStringLiteral("Cannot convert Comment using Exiv2 "), QString(), [&] {
        const std::string value = datum.value().toString();
        QByteArray text(value.data(), static_cast<int>(value.size()));
        QByteArray charset;
        if (text.size() > 8 && text.startsWith("charset="))
        {
            const int space = text.indexOf(' ');
            if (space >= 0)
            {
                charset = text.mid(8, space - 8);
                text = text.mid(space + 1);
            }
        }
        // Each branch reads the text as a C string, up to its first NUL.
        const char* bytes = text.constData();
        if (isCharset(charset, "Unicode"))
            return QString::fromUtf8(bytes);
        if (isCharset(charset, "Jis"))
        {
            // Without a JIS codec on the platform the bytes are guessed like any other text.
            if (QTextCodec* codec = QTextCodec::codecForName("JIS7"))
                return codec->toUnicode(bytes);
            return decodeTextBytes(QByteArray(bytes));
        }
        if (isCharset(charset, "Ascii"))
            return QString::fromLatin1(bytes);
        return decodeTextBytes(QByteArray(bytes));
    });
}

bool Pictavo::hasComments() const
{
    return !d->comment().isEmpty();
}

bool Pictavo::setComments(const QByteArray& data) const
{
    d->comment() = data;
    return true;
}

bool Pictavo::clearComments() const
{
    return setComments(QByteArray());
}

QByteArray Pictavo::getComments() const
{
    return d->comment();
}

QString Pictavo::getCommentsDecoded() const
{
    return decodeTextBytes(d->comment());
}

QString Pictavo::detectLanguageAlt(const QString& value, QString& language)
{
    static const QString prefix = QStringLiteral("lang=\"");
    if (value.size() > 6 && value.startsWith(prefix))
    {
        const int quote = value.indexOf(QLatin1Char('"'), 6);
        if (quote >= 0)
        {
            language = value.mid(6, quote - 6);
            if (language.isNull())
                language = QLatin1String("");
            return quote + 2 < value.size() ? value.mid(quote + 2) : QString(QLatin1String(""));
        }
    }
    language = QString();
    return value;
}

} // namespace PictavoIface

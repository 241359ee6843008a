// SPDX-License-Identifier: GPL-2.0-or-later
// The file comment and the text decoders for comments and language prefixes.

#include "core/comments_p.h"
#include "core/pictavo_p.h"
#include "core/text_p.h"

namespace PictavoIface
{

namespace
{

/// The character-set name of an Exif comment, with or without the double
/// quotes: the engine prints it bare ("charset=Ascii"), older writers quoted.
bool isCharset(const QByteArray& name, const char* bare)
{
    const QByteArray unquoted =
        name.startsWith('"') && name.endsWith('"') && name.size() >= 2 ? name.mid(1, name.size() - 2) : name;
    return unquoted == bare;
}

} // namespace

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
            return decodeJisText(bytes);
        if (isCharset(charset, "Ascii"))
            return QString::fromLatin1(bytes);
        // Plain Exif text (the image description) follows the Exif text rule;
        // a comment value of undefined character set is guessed.
        if (datum.typeId() == Exiv2::asciiString)
            return decodeExifText(QByteArray(bytes));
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

// SPDX-License-Identifier: GPL-2.0-or-later
// File names as bytes, and text made safe for a terminal.
//
// Qt decodes the command line and file names with the locale's codec. Under a
// UTF-8 locale its codec turns every byte that is no UTF-8 into U+FFFD, so a
// name such as "a\xff.jpg" cannot be opened, and worse, "a\xef\xbf\xbd.jpg"
// (U+FFFD's own spelling) is opened in its place. The tool therefore uses a
// UTF-8 codec that keeps each such byte as a lone surrogate U+DC80..U+DCFF
// and turns it back into the same byte when the name is encoded again, so
// QFile::decodeName and QFile::encodeName round-trip any name.

#include "commands.h"

#include <QFile>
#include <QSet>
#include <QTextCodec>

namespace Tool
{

namespace
{

/// Reads one UTF-8 sequence at @p p (@p n bytes left): its length, 0 when
/// it is the valid start of a sequence cut off by the end of the input, -1
/// when it is no UTF-8 (overlong forms and surrogates included).
int readSequence(const uchar* p, int n, uint* codePoint)
{
    const uchar lead = p[0];
    if (lead < 0x80)
    {
        *codePoint = lead;
        return 1;
    }
    int length;
    uint value;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, value = lead & 0x07;
    else
        return -1;
    for (int i = 1; i < length; ++i)
    {
        if (i >= n)
            return 0;
        const uchar byte = p[i];
        if ((byte & 0xC0) != 0x80)
            return -1;
        if (i == 1
            && ((lead == 0xE0 && byte < 0xA0) || (lead == 0xED && byte > 0x9F) || (lead == 0xF0 && byte < 0x90)
                || (lead == 0xF4 && byte > 0x8F)))
            return -1;
        value = (value << 6) | (byte & 0x3F);
    }
    *codePoint = value;
    return length;
}

class ByteKeepingUtf8Codec : public QTextCodec
{
public:
    QByteArray name() const override { return "UTF-8 (keeping other bytes)"; }
    int mibEnum() const override { return -106; }

protected:
    QString convertToUnicode(const char* input, int length, ConverterState* state) const override
    {
        // A sequence cut off at the end of the previous chunk comes first.
        QByteArray bytes;
        if (state)
            for (int k = 0; k < state->remainingChars && k < 3; ++k)
                bytes += char(state->state_data[k]);
        bytes.append(input, length);
        if (state)
            state->remainingChars = 0;

        QString text;
        text.reserve(bytes.size());
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
        const int n = bytes.size();
        for (int i = 0; i < n;)
        {
            uint codePoint = 0;
            const int read = readSequence(p + i, n - i, &codePoint);
            if (read == 0 && state && n - i <= 3)
            {
                state->remainingChars = n - i;
                for (int k = 0; k < n - i; ++k)
                    state->state_data[k] = p[i + k];
                break;
            }
            if (read <= 0)
            {
                text += QChar(ushort(0xDC00 + p[i]));
                ++i;
                continue;
            }
            if (codePoint > 0xFFFF)
            {
                text += QChar(QChar::highSurrogate(codePoint));
                text += QChar(QChar::lowSurrogate(codePoint));
            }
            else
            {
                text += QChar(ushort(codePoint));
            }
            i += read;
        }
        return text;
    }

    QByteArray convertFromUnicode(const QChar* input, int length, ConverterState* state) const override
    {
        QByteArray bytes;
        bytes.reserve(length);
        for (int i = 0; i < length; ++i)
        {
            const ushort unit = input[i].unicode();
            if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(input[i + 1].unicode()))
            {
                bytes += QString(input + i, 2).toUtf8();
                ++i;
            }
            else if (unit >= 0xDC80 && unit <= 0xDCFF)
            {
                bytes += char(unit - 0xDC00);
            }
            else if (QChar::isSurrogate(unit))
            {
                bytes += '?';
                if (state)
                    ++state->invalidChars;
            }
            else
            {
                bytes += QString(input + i, 1).toUtf8();
            }
        }
        return bytes;
    }
};

} // namespace

namespace
{
QSet<QString>& lossyNames()
{
    static QSet<QString> names;
    return names;
}
} // namespace

QString decodeOperand(const char* argument)
{
    const QString name = QFile::decodeName(argument);
    if (QFile::encodeName(name) != QByteArray(argument))
        lossyNames().insert(name);
    return name;
}

bool nameLostBytes(const QString& name)
{
    return lossyNames().contains(name);
}

void keepFileNameBytes()
{
    const QTextCodec* locale = QTextCodec::codecForLocale();
    if (locale && locale->mibEnum() == 106)
        QTextCodec::setCodecForLocale(new ByteKeepingUtf8Codec); // owned by Qt's codec list
}

QString printable(const QString& text)
{
    const auto hex = [](uint value, int digits) {
        return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
    };
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size(); ++i)
    {
        const ushort unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        {
            shown += text.at(i);
            shown += text.at(++i);
        }
        else if (unit == '\t' || (unit >= 0x20 && unit < 0x7F) || (unit > 0x9F && !QChar::isSurrogate(unit)))
        {
            shown += text.at(i);
        }
        else if (unit == '\n')
        {
            shown += QLatin1String("\\n");
        }
        else if (unit == '\r')
        {
            shown += QLatin1String("\\r");
        }
        else if (unit < 0x80)
        {
            shown += QLatin1String("\\x") + hex(unit, 2);
        }
        else if (unit >= 0xDC80 && unit <= 0xDCFF)
        {
            shown += QLatin1String("\\x") + hex(unit - 0xDC00u, 2); // a byte of a name that is no UTF-8
        }
        else
        {
            shown += QLatin1String("\\u") + hex(unit, 4);
        }
    }
    return shown;
}

} // namespace Tool

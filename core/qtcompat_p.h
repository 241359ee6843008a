// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Every difference between Qt 5.15 and Qt 6 that the library's sources meet
// lives here (namespace QtCompat); no other source tests the Qt version. The
// text codecs come from Qt 6's Core5Compat module, so QTextCodec is used as
// it stands. Where Qt 6 changed a behaviour the library relies on, the Qt 6
// side rebuilds the Qt 5.15 behaviour, so both builds give the same results.

#include <pictavo/pictavoqt.h>

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTextStream>
#include <QTime>
#include <QTransform>
#include <QVariant>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QLocale>
#include <QStringView>
#include <QTextCodec>

#include <cmath>
#endif

namespace QtCompat
{

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

/// Whether an application can give Qt a locale codec of its own, through
/// which QFile::decodeName and encodeName keep the bytes of a name that is no
/// UTF-8. Qt 6 decodes every name as UTF-8 and has no such codec.
constexpr bool localeCodecReplaceable = false;

/// A null value of @p type (valid, isNull() true).
inline QVariant nullValue(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

/// The affine part of @p transform, as the interface's QMatrix.
inline PictavoIface::QMatrix affinePart(const QTransform& transform)
{
    return QTransform(transform.m11(), transform.m12(), transform.m21(), transform.m22(), transform.dx(),
                      transform.dy());
}

/// Makes @p stream read and write UTF-8, whatever the locale says.
inline void setUtf8(QTextStream& stream)
{
    stream.setEncoding(QStringConverter::Utf8);
}

/// @p text decoded with the local 8-bit encoding. Qt 6's own decoder always
/// takes UTF-8 on Unix; the library decodes with QTextCodec::codecForLocale(),
/// which is what Qt 5 does, so that an application's setCodecForLocale() still
/// chooses the encoding. Null for a null pointer, empty for an empty text.
inline QString fromLocal8Bit(const char* text)
{
    if (!text)
        return QString();
    if (!*text)
        return QString(QLatin1String(""));
    return QTextCodec::codecForLocale()->toUnicode(text);
}

/// @p list as Qt 5 writes a list into a debug stream: "(a, b)", no type name.
template <typename T>
struct DebugList
{
    const QList<T>& list;
};

template <typename T>
inline DebugList<T> debugList(const QList<T>& list)
{
    return {list};
}

template <typename T>
inline QDebug operator<<(QDebug debug, const DebugList<T>& items)
{
    const bool spaces = debug.autoInsertSpaces();
    debug.nospace() << '(';
    for (qsizetype i = 0; i < items.list.size(); ++i)
    {
        if (i > 0)
            debug << ", ";
        debug << items.list.at(i);
    }
    debug << ')';
    debug.setAutoInsertSpaces(spaces);
    return debug.maybeSpace();
}

// The ISO 8601 readers below read text as Qt 5.15 does (Qt 6 is stricter:
// it refuses text after the seconds, such as the offset of an IPTC time
// "HH:MM:SS+HH:MM", and signs inside fields). The library reads dates and
// times written by cameras and other programs, so both builds take the same
// texts and give the same values.
namespace Iso
{

struct ParsedInt
{
    int value = 0;
    bool ok = false;
};

/// A field: no blank anywhere, then the C locale's integer reading.
inline ParsedInt readInt(QStringView text)
{
    for (const QChar c : text)
        if (c.isSpace())
            return {};
    ParsedInt result;
    result.value = QLocale::c().toInt(text, &result.ok);
    return result;
}

/// "[+-]HH", "[+-]HHMM" or "[+-]HH:MM", in seconds.
inline int offsetSeconds(QStringView text, bool* valid)
{
    *valid = false;
    if (text.size() < 2 || text.size() > 6)
        return 0;
    int sign;
    if (text.at(0) == QLatin1Char('+'))
        sign = 1;
    else if (text.at(0) == QLatin1Char('-'))
        sign = -1;
    else
        return 0;
    const QStringView time = text.mid(1);
    qsizetype hoursLength = time.indexOf(QLatin1Char(':'));
    qsizetype minutesIndex;
    if (hoursLength == -1)
        minutesIndex = hoursLength = 2;
    else
        minutesIndex = hoursLength + 1;
    const QLocale c = QLocale::c();
    bool ok = false;
    const int hours = c.toInt(time.left(qMin(hoursLength, time.size())), &ok);
    if (!ok || hours < 0 || hours > 23)
        return 0;
    const QStringView minutesText = time.mid(qMin(minutesIndex, time.size()));
    const int minutes = minutesText.isEmpty() ? 0 : c.toInt(minutesText, &ok);
    if (!ok || minutes < 0 || minutes > 59)
        return 0;
    *valid = true;
    return sign * (hours * 60 + minutes) * 60;
}

/// "HH:mm", "HH:mm,f", "HH:mm:ss" and "HH:mm:ss,fff"; what follows the
/// seconds, other than a fraction, is not looked at. "24:00" is midnight of
/// the next day (@p midnight24).
inline QTime time(QStringView text, bool* midnight24)
{
    if (midnight24)
        *midnight24 = false;
    const qsizetype size = text.size();
    if (size < 5 || text.at(2) != QLatin1Char(':'))
        return QTime();
    ParsedInt hour = readInt(text.mid(0, 2));
    const ParsedInt minute = readInt(text.mid(3, 2));
    if (!hour.ok || !minute.ok)
        return QTime();
    int second = 0;
    int msec = 0;
    if (size == 5)
    {
    }
    else if (text.at(5) == QLatin1Char(',') || text.at(5) == QLatin1Char('.'))
    {
        // A fraction of a minute, at most five digits of it, no blank.
        bool ok = false;
        const QStringView fractionText = text.mid(6, qMin(qsizetype(5), size - 6));
        for (const QChar c : fractionText)
            if (c.isSpace())
                return QTime();
        const long fraction = QLocale::c().toLong(fractionText, &ok);
        if (!ok)
            return QTime();
        const float minuteFraction = double(fraction) / std::pow(double(10), fractionText.size());
        const float secondWithMs = minuteFraction * 60;
        const float secondNoMs = std::floor(secondWithMs);
        const float secondFraction = secondWithMs - secondNoMs;
        second = int(secondNoMs);
        msec = qMin(qRound(secondFraction * 1000.0), 999);
    }
    else if (text.at(5) == QLatin1Char(':'))
    {
        const ParsedInt sec = readInt(text.mid(6, 2));
        if (!sec.ok)
            return QTime();
        second = sec.value;
        if (size > 8 && (text.at(8) == QLatin1Char(',') || text.at(8) == QLatin1Char('.')))
        {
            // At most four digits of the fraction; blanks after them allowed, not before.
            QStringView msecText = text.mid(9, qMin(qsizetype(4), size - 9));
            if (!msecText.isEmpty() && !msecText.at(0).isDigit())
                return QTime();
            msecText = msecText.trimmed();
            bool ok = true;
            const int msecValue = msecText.isEmpty() ? 0 : QLocale::c().toInt(msecText, &ok);
            if (!ok)
                return QTime();
            const double secondFraction = msecValue / std::pow(double(10), msecText.size());
            msec = qMin(qRound(secondFraction * 1000.0), 999);
        }
    }
    else
    {
        return QTime();
    }
    if (hour.value == 24 && minute.value == 0 && second == 0 && msec == 0)
    {
        if (midnight24)
            *midnight24 = true;
        hour.value = 0;
    }
    return QTime(hour.value, minute.value, second, msec);
}

} // namespace Iso

/// QDate::fromString(@p text, Qt::ISODate) as Qt 5.15 reads it.
inline QDate isoDate(const QString& text)
{
    if (text.size() >= 10 && text.at(4).isPunct() && text.at(7).isPunct()
        && (text.size() == 10 || !text.at(10).isDigit()))
    {
        const QStringView view(text);
        const Iso::ParsedInt year = Iso::readInt(view.mid(0, 4));
        const Iso::ParsedInt month = Iso::readInt(view.mid(5, 2));
        const Iso::ParsedInt day = Iso::readInt(view.mid(8, 2));
        if (year.ok && year.value > 0 && year.value <= 9999 && month.ok && day.ok)
            return QDate(year.value, month.value, day.value);
    }
    return QDate();
}

/// QTime::fromString(@p text, Qt::ISODate) as Qt 5.15 reads it.
inline QTime isoTime(const QString& text)
{
    if (text.isEmpty())
        return QTime();
    return Iso::time(text, nullptr);
}

/// QDateTime::fromString(@p text, Qt::ISODate) as Qt 5.15 reads it: a date,
/// then "T" or a blank and a time, then "Z" or an offset, or no zone (local time).
inline QDateTime isoDateTime(const QString& text)
{
    const qsizetype size = text.size();
    if (size < 10)
        return QDateTime();
    QDate date = isoDate(text.left(10));
    if (!date.isValid())
        return QDateTime();
    if (size == 10)
        return date.startOfDay();

    QStringView rest = QStringView(text).mid(10);
    if (rest.size() < 2
        || !(rest.startsWith(QLatin1Char('T'), Qt::CaseInsensitive) || rest.startsWith(QLatin1Char(' '))))
        return QDateTime();
    rest = rest.mid(1);

    Qt::TimeSpec spec = Qt::LocalTime;
    int offset = 0;
    if (rest.endsWith(QLatin1Char('Z'), Qt::CaseInsensitive))
    {
        spec = Qt::UTC;
        rest.chop(1);
    }
    else
    {
        qsizetype sign = rest.size() - 1;
        bool found = false;
        do
        {
            const QChar c = rest.at(sign);
            found = c == QLatin1Char('+') || c == QLatin1Char('-');
        } while (!found && --sign >= 0);
        if (found)
        {
            bool ok;
            offset = Iso::offsetSeconds(rest.mid(sign), &ok);
            if (!ok)
                return QDateTime();
            rest = rest.left(sign);
            spec = Qt::OffsetFromUTC;
        }
    }

    bool midnight24 = false;
    const QTime time = Iso::time(rest, &midnight24);
    if (!time.isValid())
        return QDateTime();
    if (midnight24)
        date = date.addDays(1);
    return QDateTime(date, time, spec, offset);
}

#else

constexpr bool localeCodecReplaceable = true;

inline QVariant nullValue(QMetaType::Type type)
{
    return QVariant(static_cast<QVariant::Type>(type));
}

inline QMatrix affinePart(const QTransform& transform)
{
    return transform.toAffine();
}

inline void setUtf8(QTextStream& stream)
{
    stream.setCodec("UTF-8");
}

inline QString fromLocal8Bit(const char* text)
{
    return QString::fromLocal8Bit(text);
}

template <typename T>
inline const QList<T>& debugList(const QList<T>& list)
{
    return list;
}

inline QDate isoDate(const QString& text)
{
    return QDate::fromString(text, Qt::ISODate);
}

inline QTime isoTime(const QString& text)
{
    return QTime::fromString(text, Qt::ISODate);
}

inline QDateTime isoDateTime(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

#endif

} // namespace QtCompat

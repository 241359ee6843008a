// SPDX-License-Identifier: GPL-2.0-or-later
// The date and time a picture was taken, and when it was digitized. Cameras
// and applications record them in many places across Exif, XMP (the video
// properties included) and IPTC; the readers take the first usable one in a
// fixed order, the writer puts one value everywhere. Beside the wall-clock
// time, a file may record the offset from UTC (Exif "OffsetTime*", the zone of
// an XMP date, the offset of an IPTC time) and a fraction of the second (Exif
// "SubSecTime*", an XMP fraction); the offset-aware readers add them, and the
// writer records one instant in every family.

#include "core/pictavo_p.h"
#include "properties/datetime_p.h"
#include "properties/properties_p.h"

#include <QDebug>

#include <string>

namespace PictavoIface
{

namespace
{

/// An Exif date and the tags that complete it: the fraction of its second and
/// its offset from UTC ("+HH:MM").
struct ExifDateKeys
{
    const char* dateTime;
    const char* subSecond;
    const char* offset;
};

const ExifDateKeys exifOriginal = {"Exif.Photo.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal",
                                   "Exif.Photo.OffsetTimeOriginal"};
const ExifDateKeys exifDigitized = {"Exif.Photo.DateTimeDigitized", "Exif.Photo.SubSecTimeDigitized",
                                    "Exif.Photo.OffsetTimeDigitized"};
const ExifDateKeys exifModified = {"Exif.Image.DateTime", "Exif.Photo.SubSecTime", "Exif.Photo.OffsetTime"};

// Creation sources in the order of trust: the camera's own Exif first, then
// what applications put into XMP, IPTC last.
const ExifDateKeys* const exifCreationKeys[] = {&exifOriginal, &exifDigitized, &exifModified};
const char* const xmpCreationKeys[] = {
    "Xmp.exif.DateTimeOriginal",  "Xmp.exif.DateTimeDigitized",  "Xmp.photoshop.DateCreated",
    "Xmp.xmp.CreateDate",         "Xmp.tiff.DateTime",           "Xmp.xmp.ModifyDate",
    "Xmp.xmp.MetadataDate",       "Xmp.video.DateTimeOriginal",  "Xmp.video.DateUTC",
    "Xmp.video.ModificationDate", "Xmp.video.DateTimeDigitized",
};

// The XMP keys the setter writes, in its order; the digitization ones apart.
const char* const xmpWrittenKeys[] = {
    "Xmp.exif.DateTimeOriginal",  "Xmp.photoshop.DateCreated", "Xmp.tiff.DateTime",
    "Xmp.xmp.CreateDate",         "Xmp.xmp.MetadataDate",      "Xmp.xmp.ModifyDate",
    "Xmp.video.DateTimeOriginal", "Xmp.video.DateUTC",         "Xmp.video.ModificationDate",
};
const char* const xmpDigitizedKeys[] = {
    "Xmp.exif.DateTimeDigitized",
    "Xmp.video.DateTimeDigitized",
};

struct IptcDateTimeKeys
{
    const char* date;
    const char* time;
};

const IptcDateTimeKeys iptcCreated = {"Iptc.Application2.DateCreated", "Iptc.Application2.TimeCreated"};
const IptcDateTimeKeys iptcDigitized = {"Iptc.Application2.DigitizationDate", "Iptc.Application2.DigitizationTime"};

/// The engine's own text of the first datum with @p key, as Latin-1; null
/// when there is none.
template <typename Datum>
QString textOfDatum(const Datum* datum)
{
    return datum ? QString::fromLatin1(datum->toString().c_str()) : QString();
}

template <typename Data, typename Key>
QString textOf(const Data& data, const char* key)
{
    const auto it = data.findKey(Key(key));
    return textOfDatum(it == data.end() ? nullptr : &*it);
}

template <>
QString textOf<Exiv2::ExifData, Exiv2::ExifKey>(const Exiv2::ExifData& exif, const char* key)
{
    return textOfDatum(findExifDatum(exif, key));
}

template <>
QString textOf<Exiv2::XmpData, Exiv2::XmpKey>(const Exiv2::XmpData& xmp, const char* key)
{
    return textOfDatum(findXmpDatum(xmp, key));
}

/// A single-text source. Qt's ISO parser takes the Exif form
/// "yyyy:MM:dd hh:mm:ss" as well as ISO 8601 text with or without a zone.
template <typename Data, typename Key>
QDateTime dateTimeOf(const Data& data, const char* key)
{
    const QString text = textOf<Data, Key>(data, key);
    if (text.isNull())
        return QDateTime();
    return QtCompat::isoDateTime(text);
}

/// An IPTC date and time pair, as local time; usable only when both are there.
QDateTime dateTimeOf(const Exiv2::IptcData& iptc, const IptcDateTimeKeys& keys)
{
    const QString date = textOf<Exiv2::IptcData, Exiv2::IptcKey>(iptc, keys.date);
    const QString time = textOf<Exiv2::IptcData, Exiv2::IptcKey>(iptc, keys.time);
    if (date.isNull() || time.isNull())
        return QDateTime();
    return QDateTime(QtCompat::isoDate(date), QtCompat::isoTime(time));
}

void noteSource(const char* label, const QDateTime& value)
{
    qCDebug(pictavoLog).nospace().noquote() << label << value.toString(Qt::ISODate);
}

/// A date and time found, with the source that gave it: the Exif date or the
/// IPTC pair whose companion values the offset-aware readers add. An XMP
/// value carries its own zone and fraction.
struct Found
{
    QDateTime value;
    const ExifDateKeys* exif = nullptr;
    const IptcDateTimeKeys* iptc = nullptr;
};

/// The first usable Exif date among @p sources, with a debug line naming it.
template <size_t N>
Found firstUsableExif(const Exiv2::ExifData& exif, const ExifDateKeys* const (&sources)[N])
{
    for (const ExifDateKeys* source : sources)
    {
        const QDateTime value = dateTimeOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, source->dateTime);
        if (value.isValid())
        {
            noteSource(QByteArray("DateTime => ").append(source->dateTime).append(" => ").constData(), value);
            return {value, source, nullptr};
        }
    }
    return {};
}

/// The first usable source among @p keys, with a debug line naming it.
template <size_t N>
Found firstUsableXmp(const Exiv2::XmpData& xmp, const char* const (&keys)[N])
{
    for (const char* key : keys)
    {
        const QDateTime value = dateTimeOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, key);
        if (value.isValid())
        {
            noteSource(QByteArray("DateTime => ").append(key).append(" => ").constData(), value);
            return {value, nullptr, nullptr};
        }
    }
    return {};
}

Found firstUsableIptc(const Exiv2::IptcData& iptc)
{
    for (const IptcDateTimeKeys* keys : {&iptcCreated, &iptcDigitized})
    {
        const QDateTime value = dateTimeOf(iptc, *keys);
        if (value.isValid())
        {
            noteSource(QByteArray("DateTime => ").append(keys->date).append(" => ").constData(), value);
            return {value, nullptr, keys};
        }
    }
    return {};
}

/// The creation date and time: Exif first, then XMP, then IPTC.
Found creation(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc)
{
    Found found;
    if (!exif.empty())
        found = firstUsableExif(exif, exifCreationKeys);
    if (!found.value.isValid() && !xmp.empty())
        found = firstUsableXmp(xmp, xmpCreationKeys);
    if (!found.value.isValid() && !iptc.empty())
        found = firstUsableIptc(iptc);
    return found;
}

/// The digitization date and time: Exif, then the two XMP keys, then IPTC.
Found digitization(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc)
{
    Found found;
    if (!exif.empty())
    {
        found = {dateTimeOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, exifDigitized.dateTime), &exifDigitized, nullptr};
        if (found.value.isValid())
            noteSource("DateTime (Exif digitalized): ", found.value);
    }

    if (!found.value.isValid() && !xmp.empty())
    {
        found = {dateTimeOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, "Xmp.exif.DateTimeDigitized"), nullptr, nullptr};
        if (found.value.isValid())
        {
            noteSource("DateTime (XMP-Exif digitalized): ", found.value);
        }
        else
        {
            found.value = dateTimeOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, "Xmp.video.DateTimeDigitized");
            if (found.value.isValid())
                noteSource("DateTime (XMP-Video digitalized): ", found.value);
        }
    }

    if (!found.value.isValid() && !iptc.empty())
    {
        found = {dateTimeOf(iptc, iptcDigitized), nullptr, &iptcDigitized};
        if (found.value.isValid())
            noteSource("Date (IPTC digitalized): ", found.value);
    }
    return found;
}

bool isLatinDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

/// An offset from UTC written "+HH:MM" or "-HH:MM" (blanks around it
/// ignored), in seconds; false for anything else, such as the blank value
/// cameras write when they do not know the offset. Real zones lie within 14
/// hours of UTC.
bool parseOffset(const QString& text, int* seconds)
{
    const QString t = text.trimmed();
    if (t.size() != 6 || (t.at(0) != QLatin1Char('+') && t.at(0) != QLatin1Char('-')) || t.at(3) != QLatin1Char(':')
        || !isLatinDigit(t.at(1)) || !isLatinDigit(t.at(2)) || !isLatinDigit(t.at(4)) || !isLatinDigit(t.at(5)))
        return false;
    const int hours = t.mid(1, 2).toInt();
    const int minutes = t.mid(4, 2).toInt();
    if (minutes > 59 || hours * 60 + minutes > 14 * 60)
        return false;
    *seconds = (t.at(0) == QLatin1Char('-') ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

/// An Exif sub-second value: the decimal digits of the fraction ("92" is
/// 0.92 s), blanks around them ignored; the milliseconds, or -1 when the text
/// is not such digits.
int parseSubSecond(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return -1;
    for (const QChar c : digits)
        if (!isLatinDigit(c))
            return -1;
    return digits.leftJustified(3, QLatin1Char('0'), true).toInt();
}

/// @p found with what the file records beside its source: the sub-seconds
/// and offset of an Exif date, the offset of an IPTC time. An XMP value
/// already holds its own.
QDateTime completed(const Found& found, const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc)
{
    QDateTime value = found.value;
    if (!value.isValid())
        return value;
    int offset = 0;
    if (found.exif)
    {
        const int milliseconds = parseSubSecond(textOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, found.exif->subSecond));
        const QTime time = value.time();
        if (milliseconds >= 0)
            value.setTime(QTime(time.hour(), time.minute(), time.second(), milliseconds));
        if (parseOffset(textOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, found.exif->offset), &offset))
            value = QDateTime(value.date(), value.time(), Qt::OffsetFromUTC, offset);
    }
    else if (found.iptc)
    {
        // The engine prints an IPTC time as "HH:MM:SS+HH:MM"; one it could
        // not read stays text, and the time is then midnight without offset.
        const QString time = textOf<Exiv2::IptcData, Exiv2::IptcKey>(iptc, found.iptc->time);
        if (QtCompat::isoTime(time).isValid() && time.size() > 6 && parseOffset(time.right(6), &offset))
            value = QDateTime(value.date(), value.time(), Qt::OffsetFromUTC, offset);
    }
    return value;
}

/// @p dateTime as the writer records it: a local time as it is; any other
/// (UTC, an offset, a time zone) as its wall-clock time at its offset from
/// UTC in whole minutes, the only offsets the formats hold (the instant stays).
QDateTime recordedForm(const QDateTime& dateTime)
{
    if (dateTime.timeSpec() == Qt::LocalTime)
        return dateTime;
    return dateTime.toOffsetFromUtc(qRound(dateTime.offsetFromUtc() / 60.0) * 60);
}

/// "+HH:MM" or "-HH:MM" for an offset in whole minutes.
std::string offsetText(int seconds)
{
    const int minutes = qAbs(seconds) / 60;
    return QString::asprintf("%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60).toStdString();
}

/// The Exif sub-second digits of @p milliseconds, trailing zeros dropped
/// ("25" for 250 ms).
std::string subSecondText(int milliseconds)
{
    QString digits = QString::asprintf("%03d", milliseconds);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits.toStdString();
}

/// Writes an Exif date with the tags that complete it: its sub-seconds when
/// @p dateTime has some and its offset when @p dateTime is not a local time,
/// each removed otherwise, so no value left from an older date pairs with
/// the new one. @p dateTime is in its recorded form.
void writeExifDate(Exiv2::ExifData& exif, const ExifDateKeys& keys, const QDateTime& dateTime)
{
    exif[keys.dateTime] = exifDateTimeText(dateTime);
    const int milliseconds = dateTime.time().msec();
    if (milliseconds != 0)
        exif[keys.subSecond] = subSecondText(milliseconds);
    else
        eraseAllWithKey(exif, keys.subSecond);
    if (dateTime.timeSpec() != Qt::LocalTime)
        exif[keys.offset] = offsetText(dateTime.offsetFromUtc());
    else
        eraseAllWithKey(exif, keys.offset);
}

/// ISO 8601 text of @p dateTime, with milliseconds when it has any; the zone
/// designator unless it is a local time.
QString isoText(const QDateTime& dateTime)
{
    return dateTime.toString(dateTime.time().msec() != 0 ? Qt::ISODateWithMs : Qt::ISODate);
}

// The XMP dates the engine turns into Exif when it reads an XMP file, in
// every supported engine version.
struct XmpDateInExif
{
    const char* xmpKey;
    const ExifDateKeys* exif;
};
const XmpDateInExif xmpDatesInExif[] = {
    {"Xmp.xmp.ModifyDate", &exifModified},
    {"Xmp.photoshop.DateCreated", &exifOriginal},
    {"Xmp.xmp.CreateDate", &exifDigitized},
};

} // namespace

void restateXmpDatesInExif(Exiv2::Image& image)
{
    if (!dynamic_cast<Exiv2::XmpSidecar*>(&image))
        return;
    Exiv2::ExifData& exif = image.exifData();
    const Exiv2::XmpData& xmp = image.xmpData();
    for (const XmpDateInExif& date : xmpDatesInExif)
    {
        if (exif.findKey(Exiv2::ExifKey(date.exif->dateTime)) == exif.end())
            continue;
        const QDateTime stated = QtCompat::isoDateTime(xmpStoredText(xmp, date.xmpKey));
        if (stated.isValid())
            writeExifDate(exif, *date.exif, recordedForm(stated));
    }
}

void mergeExifDateCompanions(Exiv2::ExifData& target, const Exiv2::ExifData& source)
{
    for (const ExifDateKeys* keys : {&exifModified, &exifOriginal, &exifDigitized})
    {
        if (source.findKey(Exiv2::ExifKey(keys->dateTime)) == source.end())
            continue;
        for (const char* key : {keys->subSecond, keys->offset})
        {
            const Exiv2::ExifKey companion(key);
            const auto from = source.findKey(companion);
            const auto to = target.findKey(companion);
            if (from == source.end())
            {
                if (to != target.end())
                    target.erase(to);
            }
            else if (to != target.end())
            {
                *to = *from;
            }
            else
            {
                target.add(*from);
            }
        }
    }
}

QDateTime Pictavo::getImageDateTime() const
{
    return d->guarded(QStringLiteral("Cannot parse Exif date & time tag using Exiv2 "), QDateTime(),
                      [&] { return creation(d->exif(), d->xmp(), d->iptc()).value; });
}

QDateTime Pictavo::getImageDateTimeWithOffset() const
{
    return d->guarded(QStringLiteral("Cannot parse Exif date & time tag using Exiv2 "), QDateTime(), [&] {
        const Exiv2::ExifData& exif = d->exif();
        const Exiv2::IptcData& iptc = d->iptc();
        return completed(creation(exif, d->xmp(), iptc), exif, iptc);
    });
}

bool Pictavo::setImageDateTime(const QDateTime& dateTime, bool includeDigitized, bool withProgramId) const
{
    if (!dateTime.isValid())
        return false;
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set Date & Time into image using Exiv2 "), [&] {
        const QDateTime recorded = recordedForm(dateTime);
        Exiv2::ExifData& exif = d->exif();
        writeExifDate(exif, exifModified, recorded);
        writeExifDate(exif, exifOriginal, recorded);
        if (includeDigitized)
            writeExifDate(exif, exifDigitized, recorded);

        // Appended beside any older entry under the same key; the XMP encoder
        // writes each key once, the later value winning, so a saved file holds
        // only the new date and time. "Xmp.video.DateUTC" is UTC by its
        // definition: a local time goes there converted in this machine's zone.
        const Engine::ValuePtr xmpForm = Exiv2::Value::create(Exiv2::xmpText);
        xmpForm->read(latin1Text(isoText(recorded)));
        const Engine::ValuePtr xmpUtcForm = Exiv2::Value::create(Exiv2::xmpText);
        xmpUtcForm->read(latin1Text(isoText(recorded.toUTC())));
        Exiv2::XmpData& xmp = d->xmp();
        for (const char* key : xmpWrittenKeys)
            xmp.add(Exiv2::XmpKey(key), qstrcmp(key, "Xmp.video.DateUTC") == 0 ? xmpUtcForm.get() : xmpForm.get());
        if (includeDigitized)
            for (const char* key : xmpDigitizedKeys)
                xmp.add(Exiv2::XmpKey(key), xmpForm.get());

        // An IPTC time always holds an offset: a local time gets this
        // machine's offset at that date, so the instant is the one meant.
        const QTime time = recorded.time();
        const std::string iptcDate = latin1Text(recorded.date().toString(Qt::ISODate));
        const std::string iptcTime =
            QString::asprintf("%02d:%02d:%02d", time.hour(), time.minute(), time.second()).toStdString()
            + offsetText(qRound(recorded.offsetFromUtc() / 60.0) * 60);
        Exiv2::IptcData& iptc = d->iptc();
        iptc[iptcCreated.date] = iptcDate;
        iptc[iptcCreated.time] = iptcTime;
        if (includeDigitized)
        {
            iptc[iptcDigitized.date] = iptcDate;
            iptc[iptcDigitized.time] = iptcTime;
        }
    });
}

QDateTime Pictavo::getDigitizationDateTime(bool useCreationIfMissing) const
{
    const QDateTime found = d->guarded(QStringLiteral("Cannot parse Exif digitization date & time tag using Exiv2 "),
                                       QDateTime(), [&] { return digitization(d->exif(), d->xmp(), d->iptc()).value; });

    if (found.isValid())
        return found;
    return useCreationIfMissing ? getImageDateTime() : QDateTime();
}

QDateTime Pictavo::getDigitizationDateTimeWithOffset(bool useCreationIfMissing) const
{
    const QDateTime found =
        d->guarded(QStringLiteral("Cannot parse Exif digitization date & time tag using Exiv2 "), QDateTime(), [&] {
            const Exiv2::ExifData& exif = d->exif();
            const Exiv2::IptcData& iptc = d->iptc();
            return completed(digitization(exif, d->xmp(), iptc), exif, iptc);
        });

    if (found.isValid())
        return found;
    return useCreationIfMissing ? getImageDateTimeWithOffset() : QDateTime();
}

} // namespace PictavoIface

// The date and time a picture was taken, and when it was digitized. Cameras
// and applications record them in many places across Exif, XMP (the video
// properties included) and IPTC; the readers take the first usable one in a
// fixed order, the writer puts one value everywhere.

#include "core/pictavo_p.h"
#include "properties/properties_p.h"

#include <QDebug>

#include <string>

namespace PictavoIface
{

namespace
{

// Creation sources in the order of trust: the camera's own Exif first, then
// what applications put into XMP, IPTC last.
const char* const exifCreationKeys[] = {
    "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime",
};
const char* const xmpCreationKeys[] = {
    "Xmp.exif.DateTimeOriginal", "Xmp.exif.DateTimeDigitized", "Xmp.photoshop.DateCreated",
    "Xmp.xmp.CreateDate",        "Xmp.tiff.DateTime",          "Xmp.xmp.ModifyDate",
    "Xmp.xmp.MetadataDate",      "Xmp.video.DateTimeOriginal", "Xmp.video.DateUTC",
    "Xmp.video.ModificationDate", "Xmp.video.DateTimeDigitized",
};

// The XMP keys the setter writes, in its order; the digitization ones apart.
const char* const xmpWrittenKeys[] = {
    "Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.tiff.DateTime",
    "Xmp.xmp.CreateDate",        "Xmp.xmp.MetadataDate",      "Xmp.xmp.ModifyDate",
    "Xmp.video.DateTimeOriginal", "Xmp.video.DateUTC",        "Xmp.video.ModificationDate",
};
const char* const xmpDigitizedKeys[] = {
    "Xmp.exif.DateTimeDigitized", "Xmp.video.DateTimeDigitized",
};

struct IptcDateTimeKeys
{
    const char* date;
    const char* time;
};

const IptcDateTimeKeys iptcCreated   = {"Iptc.Application2.DateCreated", "Iptc.Application2.TimeCreated"};
const IptcDateTimeKeys iptcDigitized = {"Iptc.Application2.DigitizationDate",
                                        "Iptc.Application2.DigitizationTime"};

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
    return QDateTime::fromString(text, Qt::ISODate);
}

/// An IPTC date and time pair, as local time; usable only when both are there.
QDateTime dateTimeOf(const Exiv2::IptcData& iptc, const IptcDateTimeKeys& keys)
{
    const QString date = textOf<Exiv2::IptcData, Exiv2::IptcKey>(iptc, keys.date);
    const QString time = textOf<Exiv2::IptcData, Exiv2::IptcKey>(iptc, keys.time);
    if (date.isNull() || time.isNull())
        return QDateTime();
    return QDateTime(QDate::fromString(date, Qt::ISODate), QTime::fromString(time, Qt::ISODate));
}

void noteSource(const char* label, const QDateTime& value)
{
    qCDebug(pictavoLog).nospace().noquote() << label << value.toString(Qt::ISODate);
}

/// The first usable source among @p keys, with a debug line naming it.
template <typename Data, typename Key, size_t N>
QDateTime firstUsable(const Data& data, const char* const (&keys)[N])
{
    for (const char* key : keys)
    {
        const QDateTime value = dateTimeOf<Data, Key>(data, key);
        if (value.isValid())
        {
            noteSource(QByteArray("DateTime => ").append(key).append(" => ").constData(), value);
            return value;
        }
    }
    return QDateTime();
}

QDateTime firstUsableIptc(const Exiv2::IptcData& iptc)
{
    for (const IptcDateTimeKeys& keys : {iptcCreated, iptcDigitized})
    {
        const QDateTime value = dateTimeOf(iptc, keys);
        if (value.isValid())
        {
            noteSource(QByteArray("DateTime => ").append(keys.date).append(" => ").constData(), value);
            return value;
        }
    }
    return QDateTime();
}

} // namespace

QDateTime Pictavo::getImageDateTime() const
{
    return guarded(QStringLiteral("Cannot parse Exif date & time tag using Exiv2 "), QDateTime(), [&] {
        QDateTime found;
        const Exiv2::ExifData& exif = d->exif();
        if (!exif.empty())
            found = firstUsable<Exiv2::ExifData, Exiv2::ExifKey>(exif, exifCreationKeys);

        const Exiv2::XmpData& xmp = d->xmp();
        if (!found.isValid() && !xmp.empty())
            found = firstUsable<Exiv2::XmpData, Exiv2::XmpKey>(xmp, xmpCreationKeys);

        const Exiv2::IptcData& iptc = d->iptc();
        if (!found.isValid() && !iptc.empty())
            found = firstUsableIptc(iptc);

        return found;
    });
}

bool Pictavo::setImageDateTime(const QDateTime& dateTime, bool includeDigitized, bool withProgramId) const
{
    if (!dateTime.isValid())
        return false;
    if (!setProgramId(withProgramId))
        return false;

    return guardedStep(QStringLiteral("Cannot set Date & Time into image using Exiv2 "), [&] {
        const std::string exifForm = exifDateTimeText(dateTime);
        Exiv2::ExifData& exif = d->exif();
        exif["Exif.Image.DateTime"] = exifForm;
        exif["Exif.Photo.DateTimeOriginal"] = exifForm;
        if (includeDigitized)
            exif["Exif.Photo.DateTimeDigitized"] = exifForm;

        // Appended beside any older entry under the same key; the XMP encoder
        // writes each key once, the later value winning, so a saved file holds
        // only the new date and time.
        const Engine::ValuePtr xmpForm = Exiv2::Value::create(Exiv2::xmpText);
        xmpForm->read(latin1Text(dateTime.toString(Qt::ISODate)));
        Exiv2::XmpData& xmp = d->xmp();
        for (const char* key : xmpWrittenKeys)
            xmp.add(Exiv2::XmpKey(key), xmpForm.get());
        if (includeDigitized)
            for (const char* key : xmpDigitizedKeys)
                xmp.add(Exiv2::XmpKey(key), xmpForm.get());

        const std::string iptcDate = latin1Text(dateTime.date().toString(Qt::ISODate));
        const std::string iptcTime = latin1Text(dateTime.time().toString(Qt::ISODate));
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
    const QDateTime found = guarded(
        QStringLiteral("Cannot parse Exif digitization date & time tag using Exiv2 "), QDateTime(), [&] {
        QDateTime value;
        const Exiv2::ExifData& exif = d->exif();
        if (!exif.empty())
        {
            value = dateTimeOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, "Exif.Photo.DateTimeDigitized");
            if (value.isValid())
                noteSource("DateTime (Exif digitalized): ", value);
        }

        const Exiv2::XmpData& xmp = d->xmp();
        if (!value.isValid() && !xmp.empty())
        {
            value = dateTimeOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, "Xmp.exif.DateTimeDigitized");
            if (value.isValid())
            {
                noteSource("DateTime (XMP-Exif digitalized): ", value);
            }
            else
            {
                value = dateTimeOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, "Xmp.video.DateTimeDigitized");
                if (value.isValid())
                    noteSource("DateTime (XMP-Video digitalized): ", value);
            }
        }

        const Exiv2::IptcData& iptc = d->iptc();
        if (!value.isValid() && !iptc.empty())
        {
            value = dateTimeOf(iptc, iptcDigitized);
            if (value.isValid())
                noteSource("Date (IPTC digitalized): ", value);
        }
        return value;
    });

    if (found.isValid())
        return found;
    return useCreationIfMissing ? getImageDateTime() : QDateTime();
}

} // namespace PictavoIface

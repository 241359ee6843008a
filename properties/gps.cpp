// SPDX-License-Identifier: GPL-2.0-or-later
// The GPS position in Exif (the GPSInfo directory) and XMP (the Exif
// schema's GPS properties). Readers prefer XMP and fall back to Exif; the
// writer clears every GPS tag of both families and writes a fresh,
// consistent set; the update changes only the position and keeps the rest.

#include "core/pictavo_p.h"
#include "properties/gpsconversions_p.h"
#include "properties/properties_p.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace PictavoIface
{

namespace
{

// Turns stored GPS tags into signed decimal degrees and metres-style signed altitudes, and turns
// such numbers back into tags. The getters share one coordinate reader, driven by a small key
// table for each axis, and the text getters format what the numeric getters return. The writing
// overloads end in one pointer-based method, which clears the old tags, lays down version and
// datum, and then adds the position; the update path instead replaces single keys in place. Exif
// and XMP hold a magnitude plus a separate sign or direction, so the number and its reference must
// be written together.
const QString readContext = QStringLiteral("Cannot get GPS tag using Exiv2 ");

// Every GPS property of the XMP Exif schema.
const char* const xmpGpsKeys[] = {
    "Xmp.exif.GPSLatitudeRef",     "Xmp.exif.GPSLongitudeRef",
    "Xmp.exif.GPSVersionID",       "Xmp.exif.GPSLatitude",
    "Xmp.exif.GPSLongitude",       "Xmp.exif.GPSAltitudeRef",
    "Xmp.exif.GPSAltitude",        "Xmp.exif.GPSTimeStamp",
    "Xmp.exif.GPSSatellites",      "Xmp.exif.GPSStatus",
    "Xmp.exif.GPSMeasureMode",     "Xmp.exif.GPSDOP",
    "Xmp.exif.GPSSpeedRef",        "Xmp.exif.GPSSpeed",
    "Xmp.exif.GPSTrackRef",        "Xmp.exif.GPSTrack",
    "Xmp.exif.GPSImgDirectionRef", "Xmp.exif.GPSImgDirection",
    "Xmp.exif.GPSMapDatum",        "Xmp.exif.GPSDestLatitude",
    "Xmp.exif.GPSDestLongitude",   "Xmp.exif.GPSDestBearingRef",
    "Xmp.exif.GPSDestBearing",     "Xmp.exif.GPSDestDistanceRef",
    "Xmp.exif.GPSDestDistance",    "Xmp.exif.GPSProcessingMethod",
    "Xmp.exif.GPSAreaInformation", "Xmp.exif.GPSDifferential",
};

/// One coordinate's keys and the letter that makes it negative.
struct CoordinateKeys
{
    // Text such as "33,45.00000000S", where the last character gives the direction, so no separate
    // XMP reference key is needed for reading.
    const char* xmp;
    const char* exifRef;
    const char* exif;
    // Compared with the first byte of the Exif reference; a different letter leaves the coordinate
    // positive.
    char negative;
};

const CoordinateKeys latitudeKeys = {"Xmp.exif.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude",
                                     'S'};
const CoordinateKeys longitudeKeys = {"Xmp.exif.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef",
                                      "Exif.GPSInfo.GPSLongitude", 'W'};

/// The data bytes of the first Exif datum with @p key (big-endian copy, as
/// getExifTagData gives them); empty when there is none.
QByteArray exifBytes(const Exiv2::ExifData& exif, const char* key)
{
    // A null pointer means the key is absent. The bytes are copied out below, so the result does
    // not depend on the datum staying in place.
    const Exiv2::Exifdatum* it = findExifDatum(exif, key);
    if (!it)
        return QByteArray();
    // The array can stay uninitialized because the copy fills it. A datum of size zero gives an
    // empty array, which callers treat like a missing tag.
    QByteArray bytes(static_cast<int>(it->size()), Qt::Uninitialized);
    if (!bytes.isEmpty())
        it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
    return bytes;
}

/// Component @p n of @p value as a fraction; false for a zero denominator.
bool fraction(const Exiv2::Value& value, long n, double& result)
{
    // The caller checks the component count first, since this helper tests only the denominator.
    // On false the result keeps its earlier value.
    const Exiv2::Rational r = Engine::toRational(value, n);
    if (r.second == 0)
        return false;
    // Both parts are cast before dividing, otherwise integer division would drop the fraction: 1/4
    // must give 0.25, not 0.
    result = static_cast<double>(r.first) / static_cast<double>(r.second);
    return true;
}

/// The magnitude's whole part, clamped to what an Exif rational can hold.
long wholePart(double magnitude)
{
    // Takes a non-negative magnitude, so floor and truncation agree. A value such as 1e12 becomes
    // 2147483647 instead of overflowing.
    return saturated<int32_t>(std::floor(magnitude));
}

/// The Exif coordinate text: whole degrees, minutes in millionths
/// (truncated, so six decimals are kept exactly), zero seconds.
std::string exifCoordinate(double decimalDegrees)
{
    // The sign is dropped here because Exif rationals for coordinates are unsigned; the caller has
    // to write the matching reference letter. For example, -33.75 gives "33/1 45000000/1000000
    // 0/1", and only the "S" beside it tells the hemisphere.
    const double magnitude = std::fabs(decimalDegrees);
    const long degrees = wholePart(magnitude);
    // The fraction of a degree times 60 minutes times 1000000 gives the numerator directly: 0.75
    // becomes 45000000, that is 45 minutes. The seconds can stay zero because the minutes carry
    // the whole fraction.
    const long minutes = wholePart((magnitude - std::floor(magnitude)) * 60000000.0);
    char text[100];
    std::snprintf(text, sizeof(text), "%ld/1 %ld/1000000 0/1", degrees, minutes);
    return text;
}

/// A latitude or longitude: the XMP coordinate text, else the Exif triple
/// and its reference letter.
bool readCoordinate(const Pictavo& meta, Pictavo::Private& d, const CoordinateKeys& keys, double* coordinate)
{
    // A null output is refused before the output is set to 0. Callers may use the output only when
    // true is returned, because a failure halfway through the Exif triple leaves a partial sum in
    // it.
    if (!coordinate)
        return false;
    *coordinate = 0.0;

    return d.guarded(readContext, false, [&] {
        // The XMP text carries its own direction letter.
        if (Pictavo::convertFromGPSCoordinateString(meta.getXmpTagString(keys.xmp, true), coordinate))
            return true;

        const Exiv2::ExifData& exif = d.exif();
        // The reference is required: without it the hemisphere is unknown, so a bare triple is not
        // reported as a position.
        const QByteArray reference = exifBytes(exif, keys.exifRef);
        if (reference.isEmpty())
            return false;

        const Exiv2::Exifdatum* it = findExifDatum(exif, keys.exif);
        // Exactly three components are needed, which also makes the reads of index 0, 1 and 2
        // below valid.
        if (!it || it->count() != 3)
            return false;
        const Exiv2::Value& value = it->value();

        // Degrees, minutes and seconds are summed as degrees + minutes/60 + seconds/3600. A triple
        // of 33/1 45/1 36/1 gives 33 + 0.75 + 0.01 = 33.76, and a reference of "S" turns it into
        // -33.76.
        double part = 0.0;
        if (!fraction(value, 0, part))
            return false;
        *coordinate = part;

        if (!fraction(value, 1, part))
            return false;
        // Minutes of exactly -1 add nothing to the sum; the seconds below are treated the same
        // way.
        if (part != -1.0)
            *coordinate += part / 60.0;

        // Seconds written as 0/0 mean none.
        const Exiv2::Rational seconds = Engine::toRational(value, 2);
        // This test has to come before the general one, which rejects any zero denominator and
        // would lose the degrees and minutes already read. Seconds such as 5/0 still fail.
        if (seconds.first == 0 && seconds.second == 0)
            part = 0.0;
        else if (!fraction(value, 2, part))
            return false;
        if (part != -1.0)
            *coordinate += part / 3600.0;

        // The sign is applied last, to the finished sum. Negating the degrees earlier would make
        // the minutes and seconds pull the value towards zero.
        if (reference.at(0) == keys.negative)
            *coordinate = -*coordinate;
        return true;
    });
}

} // namespace

// ---- Reading ----

bool Pictavo::getGPSAltitude(double* altitude) const
{
    // After this check the output starts at 0, so a caller that ignores the result still gets a
    // defined altitude when no tag is found.
    if (!altitude)
        return false;
    *altitude = 0.0;

    return d->guarded(readContext, false, [&] {
        // The reference's stored text: its printed form is a phrase
        // ("Below sea level"), never "1".
        const QString xmpReference = xmpStoredText(d->xmp(), "Xmp.exif.GPSAltitudeRef");
        // XMP is used only when both its reference and its altitude have text; if either is empty,
        // the Exif pair is tried instead.
        if (!xmpReference.isEmpty())
        {
            const QString xmpAltitude = getXmpTagString("Xmp.exif.GPSAltitude", true);
            if (!xmpAltitude.isEmpty())
            {
                // The stored text is a fraction: "15625/1250" splits at the slash into 15625 and
                // 1250 and gives 12.5.
                const double numerator = xmpAltitude.section(QLatin1Char('/'), 0, 0).toDouble();
                const double denominator = xmpAltitude.section(QLatin1Char('/'), 1, 1).toDouble();
                // Text without a slash has an empty second section, which reads as 0 and ends here
                // too. Once XMP altitude text is present, a bad fraction means failure and Exif is
                // not consulted.
                if (denominator == 0.0)
                    return false;
                *altitude = numerator / denominator;
                if (xmpReference == QLatin1String("1"))
                    *altitude = -*altitude;
                return true;
            }
        }

        const Exiv2::ExifData& exif = d->exif();
        const QByteArray reference = exifBytes(exif, "Exif.GPSInfo.GPSAltitudeRef");
        if (reference.isEmpty())
            return false;
        const Exiv2::Exifdatum* it = findExifDatum(exif, "Exif.GPSInfo.GPSAltitude");
        // The count is checked before component 0 is read.
        if (!it || it->count() == 0)
            return false;
        if (!fraction(it->value(), 0, *altitude))
            return false;
        // The Exif reference is a raw byte, so it is compared with the number 1, whereas the XMP
        // reference above is the character "1".
        if (reference.at(0) == 1)
            *altitude = -*altitude;
        return true;
    });
}

bool Pictavo::getGPSLatitudeNumber(double* latitude) const
{
    return readCoordinate(*this, *d, latitudeKeys, latitude);
}

bool Pictavo::getGPSLongitudeNumber(double* longitude) const
{
    return readCoordinate(*this, *d, longitudeKeys, longitude);
}

bool Pictavo::getGPSInfo(double& altitude, double& latitude, double& longitude) const
{
    // A position without an altitude is a position: the altitude stays 0.
    getGPSAltitude(&altitude);
    // Both coordinates are required. When the latitude fails, the longitude argument is left as
    // the caller passed it.
    if (!getGPSLatitudeNumber(&latitude))
        return false;
    return getGPSLongitudeNumber(&longitude);
}

QString Pictavo::getGPSLatitudeString() const
{
    double latitude = 0.0;
    // A null string reports a missing position, which keeps it distinct from a real latitude of 0,
    // formatted as "0,0.00000000N".
    if (!getGPSLatitudeNumber(&latitude))
        return QString();
    return convertToGPSCoordinateString(true, latitude);
}

QString Pictavo::getGPSLongitudeString() const
{
    double longitude = 0.0;
    if (!getGPSLongitudeNumber(&longitude))
        return QString();
    return convertToGPSCoordinateString(false, longitude);
}

// ---- Writing ----

bool Pictavo::initializeGPSInfo(bool withProgramId)
{
    if (!setProgramId(withProgramId))
        return false;

    // The Exif entries go first, and XMP is touched only if that step succeeds. The version is
    // four bytes in Exif, read from space-separated numbers, but dotted text in XMP.
    const bool done = d->guardedStep(QStringLiteral("Cannot initialize GPS data using Exiv2 "), [&] {
        const Engine::ValuePtr version = Exiv2::Value::create(Exiv2::unsignedByte);
        version->read("2 0 0 0");
        // Set by key, not appended: a second version entry in the GPS
        // directory makes the saved file invalid (a duplicate tag, entries
        // out of order), so calling this twice must leave one.
        Exiv2::ExifData& exif = d->exif();
        exif["Exif.GPSInfo.GPSVersionID"] = *version;
        exif["Exif.GPSInfo.GPSMapDatum"] = std::string("WGS-84");
    });
    if (!done)
        return false;

    setXmpTagString("Xmp.exif.GPSVersionID", QStringLiteral("2.0.0.0"), false);
    setXmpTagString("Xmp.exif.GPSMapDatum", QStringLiteral("WGS-84"), false);
    return true;
}

bool Pictavo::setGPSInfo(const double* altitude, double latitude, double longitude, bool withProgramId)
{
    // A position that is not a number cannot be written truthfully.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || (altitude && !std::isfinite(*altitude)))
        return false;
    // The numbers are checked before this point, so a rejected position leaves the existing tags
    // as they were.
    if (!setProgramId(withProgramId))
        return false;

    // Clearing comes before the writes for two reasons: tags describing the old position, such as
    // speed or destination, must not stay beside the new one, and the altitude reference below is
    // appended with add, which does not replace an existing entry. The version and datum are set
    // after the clearing, or they would be removed with the rest.
    removeGPSInfo(true);
    if (!initializeGPSInfo(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set Exif GPS tag using Exiv2 "), [&] {
        Exiv2::ExifData& exif = d->exif();
        // With a null altitude no altitude tags are written, and since the old ones were cleared,
        // the picture ends up without an altitude.
        if (altitude)
        {
            const char* const reference = *altitude < 0 ? "1" : "0";
            const Engine::ValuePtr referenceValue = Exiv2::Value::create(Exiv2::unsignedByte);
            referenceValue->read(reference);
            exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"), referenceValue.get());

            long numerator = 0;
            long denominator = 1;
            // The magnitude is converted with four decimals and the reference holds the sign. For
            // -12.5 the reference is "1" and the fraction starts as 125000/10000; halving both
            // while they stay whole gives 15625/1250.
            convertToRational(std::fabs(*altitude), &numerator, &denominator, 4);
            char text[100];
            std::snprintf(text, sizeof(text), "%ld/%ld", numerator, denominator);
            exif["Exif.GPSInfo.GPSAltitude"] = std::string(text);

            setXmpTagString("Xmp.exif.GPSAltitudeRef", QLatin1String(reference), false);
            setXmpTagString("Xmp.exif.GPSAltitude", QLatin1String(text), false);
        }

        const char* const latitudeReference = latitude < 0 ? "S" : "N";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(latitudeReference);
        exif["Exif.GPSInfo.GPSLatitude"] = exifCoordinate(latitude);
        setXmpTagString("Xmp.exif.GPSLatitudeRef", QLatin1String(latitudeReference), false);
        // XMP gets degrees and decimal minutes with the letter attached: -33.75 becomes
        // "33,45.00000000S", which the reader turns back into -33.75.
        setXmpTagString("Xmp.exif.GPSLatitude", convertToGPSCoordinateString(true, latitude), false);

        const char* const longitudeReference = longitude < 0 ? "W" : "E";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(longitudeReference);
        exif["Exif.GPSInfo.GPSLongitude"] = exifCoordinate(longitude);
        setXmpTagString("Xmp.exif.GPSLongitudeRef", QLatin1String(longitudeReference), false);
        setXmpTagString("Xmp.exif.GPSLongitude", convertToGPSCoordinateString(false, longitude), false);
    });
}

bool Pictavo::setGPSInfo(double altitude, double latitude, double longitude, bool withProgramId)
{
    // The address of the parameter is valid for the whole call. This overload therefore always
    // writes an altitude, 0 included; passing a null pointer to the other one is how to leave it
    // out.
    return setGPSInfo(&altitude, latitude, longitude, withProgramId);
}

bool Pictavo::setGPSInfo(double altitude, const QString& latitude, const QString& longitude, bool withProgramId)
{
    double latitudeDegrees = 0.0;
    double longitudeDegrees = 0.0;
    // Both texts are parsed before the metadata is touched, so one unusable coordinate leaves the
    // old position in place. "33,45,0S" is read as 33 + 45/60, negated to -33.75.
    if (!convertFromGPSCoordinateString(latitude, &latitudeDegrees)
        || !convertFromGPSCoordinateString(longitude, &longitudeDegrees))
        return false;
    return setGPSInfo(&altitude, latitudeDegrees, longitudeDegrees, withProgramId);
}

bool Pictavo::removeGPSInfo(bool withProgramId)
{
    if (!setProgramId(withProgramId))
        return false;

    const bool done = d->guardedStep(QStringLiteral("Cannot remove Exif GPS tag using Exiv2 "), [&] {
        // The whole GPSInfo group, repeated entries included.
        Exiv2::ExifData& exif = d->exif();
        for (auto it = exif.begin(); it != exif.end();)
        {
            // Erasing returns the iterator to the next entry, so the loop advances by itself only
            // when nothing was erased; doing both would skip entries.
            if (it->groupName() == "GPSInfo")
                it = exif.erase(it);
            else
                ++it;
        }
    });
    if (!done)
        return false;

    // XMP is cleaned key by key from the fixed list, so a GPS property that the writers add must
    // also be in that list to be removed here.
    for (const char* key : xmpGpsKeys)
        removeXmpTag(key, false);
    return true;
}

bool Pictavo::updateGPSInfo(const double* altitude, double latitude, double longitude, bool withProgramId) const
{
    // The same check as in the full write, made before anything changes: NaN and infinity have no
    // coordinate form.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || (altitude && !std::isfinite(*altitude)))
        return false;
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot update Exif GPS tag using Exiv2 "), [&] {
        Exiv2::ExifData& exif = d->exif();
        Exiv2::XmpData& xmp = d->xmp();
        // Every entry of a replaced key goes, repeated ones included, so the
        // saved directory holds each tag once.
        const auto replaceExif = [&exif](const char* key, const Exiv2::Value& value) {
            eraseAllWithKey(exif, key);
            exif.add(Exiv2::ExifKey(key), &value);
        };
        // Builds a value of an explicit Exif type from text. The value is independent of the
        // metadata, so erasing the old entries before adding it cannot invalidate it, and the
        // temporary lives until the replacing call has returned.
        const auto exifValue = [](Exiv2::TypeId type, const std::string& text) {
            Engine::ValuePtr value = Exiv2::Value::create(type);
            value->read(text);
            return value;
        };

        // An existing version is kept, and one is added only where it is missing. Exif and XMP are
        // tested separately because one may hold a version while the other does not.
        if (exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID")) == exif.end())
            replaceExif("Exif.GPSInfo.GPSVersionID", *exifValue(Exiv2::unsignedByte, "2 0 0 0"));
        if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSVersionID")) == xmp.end())
            replaceXmpText(xmp, "Xmp.exif.GPSVersionID", "2.0.0.0");
        // The position given is a WGS-84 one; an older datum would misplace it.
        replaceExif("Exif.GPSInfo.GPSMapDatum", *exifValue(Exiv2::asciiString, "WGS-84"));
        replaceXmpText(xmp, "Xmp.exif.GPSMapDatum", "WGS-84");

        // A null altitude here means "leave it alone": the old altitude and its reference stay,
        // unlike in the full write, where they are gone.
        if (altitude)
        {
            const char* const reference = *altitude < 0 ? "1" : "0";
            long numerator = 0;
            long denominator = 1;
            convertToRational(std::fabs(*altitude), &numerator, &denominator, 4);
            char text[100];
            std::snprintf(text, sizeof(text), "%ld/%ld", numerator, denominator);
            // Reference and magnitude are replaced as a pair. Changing an altitude from -12.5 to
            // 12.5 alters only the reference, so a stale one would flip the sign.
            replaceExif("Exif.GPSInfo.GPSAltitudeRef", *exifValue(Exiv2::unsignedByte, reference));
            replaceExif("Exif.GPSInfo.GPSAltitude", *exifValue(Exiv2::unsignedRational, text));
            replaceXmpText(xmp, "Xmp.exif.GPSAltitudeRef", reference);
            replaceXmpText(xmp, "Xmp.exif.GPSAltitude", text);
        }

        const char* const latitudeReference = latitude < 0 ? "S" : "N";
        // The letter is replaced together with the unsigned triple, in Exif and in XMP. Readers
        // try XMP first, so updating Exif alone would leave the old position visible.
        replaceExif("Exif.GPSInfo.GPSLatitudeRef", *exifValue(Exiv2::asciiString, latitudeReference));
        replaceExif("Exif.GPSInfo.GPSLatitude", *exifValue(Exiv2::unsignedRational, exifCoordinate(latitude)));
        replaceXmpText(xmp, "Xmp.exif.GPSLatitudeRef", latitudeReference);
        replaceXmpText(xmp, "Xmp.exif.GPSLatitude", utf8Text(convertToGPSCoordinateString(true, latitude)));

        const char* const longitudeReference = longitude < 0 ? "W" : "E";
        replaceExif("Exif.GPSInfo.GPSLongitudeRef", *exifValue(Exiv2::asciiString, longitudeReference));
        replaceExif("Exif.GPSInfo.GPSLongitude", *exifValue(Exiv2::unsignedRational, exifCoordinate(longitude)));
        replaceXmpText(xmp, "Xmp.exif.GPSLongitudeRef", longitudeReference);
        replaceXmpText(xmp, "Xmp.exif.GPSLongitude", utf8Text(convertToGPSCoordinateString(false, longitude)));
    });
}

bool Pictavo::updateGPSInfo(double altitude, double latitude, double longitude, bool withProgramId) const
{
    return updateGPSInfo(&altitude, latitude, longitude, withProgramId);
}

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
// The composite image properties people edit: pictavo date, orientation and gps,
// and the fields info shares with them.

#include "commands.h"

#include <pictavo/rotationmatrix.h>

#include <QDateTime>

#include <cmath>

using PictavoIface::Pictavo;
using PictavoIface::RotationMatrix;

namespace
{

/// ISO 8601 text of a date and time as the file records it: milliseconds
/// when it has any, the offset from UTC when it has one (none for a local time).
QString isoText(const QDateTime& dateTime)
{
    // The choice rests on the milliseconds alone: 14:30:00.250 keeps its ".250", while a time
    // recorded with a fraction of exactly zero prints without one, as 14:30:00. Qt adds the offset
    // by itself from the time specification held in the value.
    return dateTime.toString(dateTime.time().msec() != 0 ? Qt::ISODateWithMs : Qt::ISODate);
}

// JSON side of an absent date: a default-built QJsonValue is null, so the key stays in the object
// and a script can tell "not recorded" from a misspelt key.
QJsonValue dateTimeValue(const QDateTime& dateTime)
{
    return dateTime.isValid() ? QJsonValue(isoText(dateTime)) : QJsonValue();
}

// Text side of the same rule: an invalid QDateTime would print as an empty string, so the word
// "none" stands in for it.
QString dateTimeText(const QDateTime& dateTime)
{
    return dateTime.isValid() ? isoText(dateTime) : QStringLiteral("none");
}

/// The Exif name of @p orientation: where the stored first row and column
/// lie once upright. Null outside 1 to 8.
QString orientationName(int orientation)
{
    // The entries follow the Exif numbers 1 to 8 in order, so entry n - 1 belongs to orientation
    // n. Reordering them would rename every orientation without any compile error.
    static const char* const names[] = {"top, left", "top, right", "bottom, right", "bottom, left",
                                        "left, top", "right, top", "right, bottom", "left, bottom"};
    // This check must come before the lookup, since a 0 would read names[-1]. The null result also
    // serves the callers: runOrientation refuses such a number and addOrientationFields shows it
    // as unknown.
    if (orientation < Pictavo::OrientationTopLeft || orientation > Pictavo::OrientationLeftBottom)
        return QString();
    // For example, 6 reads names[5], "right, top": the stored first row lies at the right and the
    // first column at the top.
    return QLatin1String(names[orientation - 1]);
}

// Presence travels in its own flag because 0.0 is a real reading: a latitude on the equator must
// come out as 0, not as null.
QJsonValue numberOrNull(bool present, double value)
{
    return present ? QJsonValue(value) : QJsonValue();
}

// Tests isNull(), not isEmpty(): a text that exists but is empty stays "" in the JSON, and only a
// missing one becomes null.
QJsonValue textOrNull(const QString& text)
{
    return text.isNull() ? QJsonValue() : QJsonValue(text);
}

// ---- date ----

int runDate(const Tool::Arguments& arguments)
{
    const bool digitized = arguments.isSet(QStringLiteral("digitized"));

    if (arguments.isSet(QStringLiteral("set")))
    {
        const QString text = arguments.value(QStringLiteral("set"));
        // Parsed once, ahead of runFiles, so a mistyped date ends the command as a usage error and
        // no file is processed with it.
        const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
        if (!dateTime.isValid())
            return Tool::usageError(arguments.command,
                                    QStringLiteral("'%1' is not an ISO 8601 date and time").arg(text));
        // dateTime is captured by reference and lives in this block, so the job must run before
        // runFiles returns. If jobs were ever queued for later, it would have to be captured by
        // value.
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write,
                              [&dateTime, digitized](Tool::FileJob& job) {
                                  // When the setter succeeds, || stops there and the job gives
                                  // true. Otherwise fail() takes the message and its result
                                  // becomes that of the job.
                                  return job.container.setImageDateTime(dateTime, digitized)
                                         || job.fail(QStringLiteral("cannot set the date and time"));
                              });
    }
    // Reached only without --set. The option would have no effect on printing, so it is refused
    // instead of being ignored.
    if (digitized)
        return Tool::usageError(arguments.command, QStringLiteral("--digitized goes with --set"));

    // A file without dates is no failure here: the job gives true whatever addDateFields finds,
    // and the missing dates show as "none" and null.
    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        Tool::addDateFields(job);
        return true;
    });
}

// ---- orientation ----

/// The change the user asks for, as done to the picture as it is shown.
RotationMatrix::TransformationAction requestedAction(const Tool::Arguments& arguments)
{
    // Call this only when --rotate or --flip is set. It has no result for "no change", so without
    // either option it would fall through to a vertical mirror.
    const QString rotate = arguments.value(QStringLiteral("rotate"));
    if (rotate == QLatin1String("90"))
        return RotationMatrix::Turn90Clockwise;
    if (rotate == QLatin1String("180"))
        return RotationMatrix::Turn180;
    if (rotate == QLatin1String("270"))
        return RotationMatrix::Turn270Clockwise;
    // No rotation matched, so this is a flip. Only "horizontal" is compared; any other text counts
    // as vertical, which relies on the two values listed for --flip in orientationRegistration.
    return arguments.value(QStringLiteral("flip")) == QLatin1String("horizontal") ? RotationMatrix::MirrorLeftRight
                                                                                  : RotationMatrix::MirrorTopBottom;
}

// Works in one of three ways, tested in this order: write a given number, compose a change with
// what each file has, or print. Arguments are checked before runFiles, so a usage error does not
// depend on the files.
int runOrientation(const Tool::Arguments& arguments)
{
    const bool set = arguments.isSet(QStringLiteral("set"));
    const bool change = arguments.isSet(QStringLiteral("rotate")) || arguments.isSet(QStringLiteral("flip"));

    if (set)
    {
        bool isNumber = false;
        // isNumber is needed because toInt() gives 0 for text such as "abc". Asking
        // orientationName for the range keeps the accepted numbers equal to those that have a
        // name: 0 and 9 are refused, 1 and 8 pass.
        const int value = arguments.value(QStringLiteral("set")).toInt(&isNumber);
        if (!isNumber || orientationName(value).isNull())
            return Tool::usageError(arguments.command, QStringLiteral("--set takes an orientation from 1 to 8"));
        // The cast checks nothing itself; it relies on the test above having limited value to 1 to
        // 8.
        const auto orientation = static_cast<Pictavo::ImageOrientation>(value);
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [orientation](Tool::FileJob& job) {
            return job.container.setImageOrientation(orientation)
                   || job.fail(QStringLiteral("cannot set the orientation"));
        });
    }
    if (change)
    {
        // The action depends on the arguments alone, so it is worked out once. The matrix is built
        // inside the job because each file brings its own orientation.
        const RotationMatrix::TransformationAction action = requestedAction(arguments);
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [action](Tool::FileJob& job) {
            // The picture is shown after its orientation's own change; the
            // requested one comes after that. No orientation, or one outside
            // 1 to 8, counts as upright, as readers show such a picture.
            RotationMatrix matrix(action);
            // The order of the factors matters, as turns and mirrors do not commute. A file at 6
            // (shown turned 90 clockwise) with --rotate 90 ends at 3, a half turn. With --flip
            // horizontal it ends at 5; composed the other way round it would end at 7.
            matrix *= job.container.getImageOrientation();
            // The library's setter turns the thumbnail by the same change.
            return job.container.setImageOrientation(matrix.exifOrientation())
                   || job.fail(QStringLiteral("cannot set the orientation"));
        });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        Tool::addOrientationFields(job);
        return true;
    });
}

// ---- gps ----

/// "LAT,LON[,ALT]" in decimal degrees and metres (a point as the decimal
/// separator, whatever the locale). False unless each part is a finite number
/// and the coordinates are in range.
bool parsePosition(const QString& text, double* latitude, double* longitude, double* altitude, bool* hasAltitude)
{
    // Empty parts are kept by split(), so "48.2,,5" has three parts and fails at the empty middle
    // one instead of passing as a latitude and a longitude of 5.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    // The third number stays 0.0 when no altitude is given. That value alone would look like sea
    // level, so hasAltitude must be consulted.
    double numbers[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < parts.size(); ++i)
    {
        bool ok = false;
        numbers[i] = parts.at(i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(numbers[i]))
            return false;
    }
    *latitude = numbers[0];
    *longitude = numbers[1];
    *altitude = numbers[2];
    *hasAltitude = parts.size() == 3;
    // The limits themselves are allowed: 90 and -180 pass, 90.1 does not. The outputs are already
    // written by now, so a caller must not use them after a false result.
    return std::fabs(*latitude) <= 90.0 && std::fabs(*longitude) <= 180.0;
}

/// True when the file holds any tag removeGPSInfo() would take away.
bool hasGPSTags(const Pictavo& container)
{
    if (!container.getExifTagsDataList({QStringLiteral("GPSInfo")}).isEmpty())
        return true;
    // The exif group of XMP also holds properties unrelated to position, so finding the group is
    // not enough and each key is compared by its prefix.
    const Pictavo::TagValueMap xmp = container.getXmpTagsDataList({QStringLiteral("exif")});
    for (auto it = xmp.begin(); it != xmp.end(); ++it)
        if (it.key().startsWith(QLatin1String("Xmp.exif.GPS")))
            return true;
    return false;
}

// Chooses between writing, removing and printing, in that order. Only the position text needs
// checking beforehand.
int runGPS(const Tool::Arguments& arguments)
{
    const bool set = arguments.isSet(QStringLiteral("set"));
    const bool remove = arguments.isSet(QStringLiteral("remove"));

    if (set)
    {
        double latitude = 0.0;
        double longitude = 0.0;
        double altitude = 0.0;
        bool hasAltitude = false;
        if (!parsePosition(arguments.value(QStringLiteral("set")), &latitude, &longitude, &altitude, &hasAltitude))
            return Tool::usageError(arguments.command,
                                    QStringLiteral("--set takes LAT,LON[,ALT]: latitude -90 to 90 and longitude "
                                                   "-180 to 180 in decimal degrees, altitude in metres"));
        // A null pointer means "no altitude", which keeps it apart from an altitude of 0. The
        // lambda's [=] copies this pointer and not the number behind it, so altitude has to
        // outlive the runFiles call, as it does in this block.
        const double* const altitudeGiven = hasAltitude ? &altitude : nullptr;
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [=](Tool::FileJob& job) {
            // A position typed in by hand, and recorded as such: TIFF readers
            // require the method of every GPS position. The method came with
            // version 2.2 of the GPS tags, so the version says so.
            Pictavo& container = job.container;
            // setGPSInfo goes first, so the version and method written after it are the ones that
            // remain. The && chain stops at the first setter that fails, and fail() then reports
            // one message for the whole group. The version is spelt as separate bytes for Exif and
            // with points for XMP.
            return (container.setGPSInfo(altitudeGiven, latitude, longitude)
                    && container.setExifTagString("Exif.GPSInfo.GPSVersionID", QStringLiteral("2 2 0 0"))
                    && container.setXmpTagString("Xmp.exif.GPSVersionID", QStringLiteral("2.2.0.0"))
                    && container.setExifTagString("Exif.GPSInfo.GPSProcessingMethod",
                                                  QStringLiteral("charset=Ascii MANUAL")))
                   || job.fail(QStringLiteral("cannot set the GPS position"));
        });
    }
    if (remove)
    {
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [](Tool::FileJob& job) {
            // Decided before the removal, because afterwards there would be nothing left to tell
            // whether the file had held a position.
            job.unchanged = !hasGPSTags(job.container);
            // With nothing to remove, || ends here with true and removeGPSInfo is not called, so a
            // file without GPS tags counts as done, not as failed.
            return job.unchanged || job.container.removeGPSInfo()
                   || job.fail(QStringLiteral("cannot remove the GPS position"));
        });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        Tool::addGPSFields(job);
        return true;
    });
}

// The lambda is called on the spot while static objects are initialised, which lets the command be
// filled in member by member and still be handed to a const object.
const Tool::Registration dateRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("date");
    command.synopsis = QStringLiteral("date [OPTIONS] FILE... [--set ISO-8601 [--digitized]]");
    command.summary = QStringLiteral("print or set the date and time the picture was taken");
    command.help = QStringLiteral("Prints the date and time each FILE was taken (from Exif, else XMP, else IPTC)\n"
                                  "and the time it was digitized, in ISO 8601, with the fraction of a second and\n"
                                  "the offset from UTC when the file records them. With --set (such as\n"
                                  "2024-05-17T14:30:00, or with a zone 2024-05-17T14:30:00+02:00 or ...Z),\n"
                                  "writes it to every Exif, XMP and IPTC creation tag, the offset included;\n"
                                  "--digitized writes it to the digitization tags too.");
    command.options = Tool::readingAndWritingOptions();
    // Each prepend() goes to the front, so the last one added comes first: the list reads set,
    // digitized, then the shared options. The value name is empty here because the option is only
    // asked about with isSet().
    command.options.prepend(
        {QStringLiteral("digitized"), QString(), QStringLiteral("with --set, also write the digitization time"), {}});
    command.options.prepend(
        {QStringLiteral("set"), QStringLiteral("ISO-8601"), QStringLiteral("write this date and time"), {}});
    command.needsFiles = true;
    command.run = runDate;
    return command;
}());

// Built like dateRegistration, with the addition of fixed value lists and a group of options that
// exclude each other.
const Tool::Registration orientationRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("orientation");
    command.synopsis = QStringLiteral("orientation [OPTIONS] FILE... [--set N | --rotate DEGREES | --flip DIRECTION]");
    command.summary = QStringLiteral("print, set, rotate or flip the orientation");
    command.help = QStringLiteral("Prints the orientation of each FILE: the Exif number (1 upright to 8) and its\n"
                                  "name. --set writes N; --rotate and --flip turn or mirror the picture as it is\n"
                                  "shown, composed with its current orientation. Only the tags change, never\n"
                                  "the pixels; the thumbnail's orientation is carried along.");
    command.options = Tool::readingAndWritingOptions();
    command.options.prepend({QStringLiteral("flip"),
                             QStringLiteral("DIRECTION"),
                             QStringLiteral("mirror the shown picture: horizontal or vertical"),
                             {QStringLiteral("horizontal"), QStringLiteral("vertical")}});
    // These values are the strings requestedAction compares with. A value added here without a
    // branch there would be treated as a flip.
    command.options.prepend({QStringLiteral("rotate"),
                             QStringLiteral("DEGREES"),
                             QStringLiteral("turn the shown picture clockwise: 90, 180 or 270"),
                             {QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")}});
    command.options.prepend(
        {QStringLiteral("set"), QStringLiteral("N"), QStringLiteral("write orientation N (1 to 8)"), {}});
    command.needsFiles = true;
    // One inner list is one group of options that may not be combined. runOrientation itself tests
    // --set first and would ignore the others.
    command.exclusiveOptions = {{QStringLiteral("set"), QStringLiteral("rotate"), QStringLiteral("flip")}};
    command.run = runOrientation;
    return command;
}());

const Tool::Registration gpsRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("gps");
    command.synopsis = QStringLiteral("gps [OPTIONS] FILE... [--set LAT,LON[,ALT] | --remove]");
    command.summary = QStringLiteral("print, set or remove the GPS position");
    command.help = QStringLiteral("Prints the GPS position of each FILE in signed decimal degrees (negative south\n"
                                  "and west) and as coordinate text, and the altitude in metres (negative below\n"
                                  "sea level). With --set, replaces every GPS tag by the position given, such\n"
                                  "as --set=-33.8688,151.2093,-12.5, recorded as entered by hand (the Exif\n"
                                  "processing method MANUAL); with --remove, removes them all.");
    command.options = Tool::readingAndWritingOptions();
    command.options.prepend({QStringLiteral("remove"), QString(), QStringLiteral("remove the GPS position"), {}});
    command.options.prepend({QStringLiteral("set"),
                             QStringLiteral("LAT,LON[,ALT]"),
                             QStringLiteral("write this position (decimal degrees, metres)"),
                             {}});
    command.needsFiles = true;
    // runGPS would act on --set and pass over --remove, so the pair is declared exclusive here.
    command.exclusiveOptions = {{QStringLiteral("set"), QStringLiteral("remove")}};
    command.run = runGPS;
    return command;
}());

} // namespace

namespace Tool
{

// Reads each date once and fills both outputs from it, so the text and the JSON cannot disagree.
void addDateFields(FileJob& job)
{
    const QDateTime taken = job.container.getImageDateTimeWithOffset();
    const QDateTime digitized = job.container.getDigitizationDateTimeWithOffset();
    job.field(QStringLiteral("Date and time"), dateTimeText(taken));
    job.field(QStringLiteral("Digitized"), dateTimeText(digitized));
    job.json.insert(QStringLiteral("dateTime"), dateTimeValue(taken));
    job.json.insert(QStringLiteral("digitizationDateTime"), dateTimeValue(digitized));
}

void addOrientationFields(FileJob& job)
{
    const int orientation = job.container.getImageOrientation();
    const QString name = orientationName(orientation);
    // Three cases follow from this flag and the name: nothing recorded gives "none" and null, 6
    // gives "6 (right, top)", and a stray 9 gives "9 (unknown)" with the number kept in the JSON
    // and a null name.
    const bool recorded = orientation != Pictavo::OrientationUnspecified;
    job.field(QStringLiteral("Orientation"),
              !recorded
                  ? QStringLiteral("none")
                  : QStringLiteral("%1 (%2)").arg(orientation).arg(name.isNull() ? QStringLiteral("unknown") : name));
    job.json.insert(QStringLiteral("orientation"), recorded ? QJsonValue(orientation) : QJsonValue());
    job.json.insert(QStringLiteral("orientationName"), textOrNull(name));
}

// The three numbers are fetched with separate success flags because a file may hold some of them
// and not others. The flags, not the values, decide what is shown.
void addGPSFields(FileJob& job)
{
    const Pictavo& container = job.container;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    const bool hasLatitude = container.getGPSLatitudeNumber(&latitude);
    const bool hasLongitude = container.getGPSLongitudeNumber(&longitude);
    const bool hasAltitude = container.getGPSAltitude(&altitude);
    const QString latitudeText = container.getGPSLatitudeString();
    const QString longitudeText = container.getGPSLongitudeString();

    // The text line needs both coordinates: a file with a latitude alone prints "none" here while
    // the JSON still gives that latitude. The four-argument arg() replaces all places in one pass,
    // so a % in a coordinate text is not taken for a placeholder.
    job.field(QStringLiteral("GPS position"),
              hasLatitude && hasLongitude ? QStringLiteral("%1, %2 (%3 %4)")
                                                .arg(QString::number(latitude, 'f', 6),
                                                     QString::number(longitude, 'f', 6), latitudeText, longitudeText)
                                          : QStringLiteral("none"));
    // Format 'g' drops trailing zeros, so -12.5 prints as "-12.5 m", whereas the coordinates above
    // keep six decimals.
    job.field(QStringLiteral("GPS altitude"),
              hasAltitude ? QString::number(altitude, 'g', 10) + QLatin1String(" m") : QStringLiteral("none"));

    // A single null replaces the object only when all three numbers are missing. Otherwise the
    // object has its five keys, each null where its part is absent.
    if (!hasLatitude && !hasLongitude && !hasAltitude)
    {
        job.json.insert(QStringLiteral("gps"), QJsonValue());
        return;
    }
    job.json.insert(QStringLiteral("gps"), QJsonObject{
                                               {QStringLiteral("latitude"), numberOrNull(hasLatitude, latitude)},
                                               {QStringLiteral("longitude"), numberOrNull(hasLongitude, longitude)},
                                               {QStringLiteral("latitudeString"), textOrNull(latitudeText)},
                                               {QStringLiteral("longitudeString"), textOrNull(longitudeText)},
                                               {QStringLiteral("altitude"), numberOrNull(hasAltitude, altitude)},
                                           });
}

} // namespace Tool

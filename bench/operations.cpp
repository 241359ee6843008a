// SPDX-License-Identifier: GPL-2.0-or-later
// Per-operation costs on a loaded container, each beside what the raw engine
// pays for the same step, and how getters and the detach grow with the
// number of entries of a family (10 to 10,000 Exif and XMP entries).

#include "bench.h"
#include "scan.h"

#include <pictavo/pictavo.h>
#include <pictavo/pictavopreviews.h>

#include "core/enginecompat_p.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

namespace Bench
{

namespace
{

using PictavoIface::Pictavo;
using PictavoIface::PictavoData;
namespace Engine = PictavoIface::Engine;

// The first JPEG of the data set, as bytes and as a loaded container.
const QString& samplePath()
{
    // The choice is made on the first call and kept, so the list from files() must be filled, with
    // at least one entry, before then. The suffix is compared case-sensitively; when no name ends
    // in ".JPG" the first file of the list is used instead.
    static const QString path = [] {
        for (const QString& file : files())
            if (file.endsWith(QLatin1String(".JPG")))
                return file;
        return files().first();
    }();
    return path;
}

const QByteArray& sampleBytes()
{
    // Read once and kept for the whole run, so benchmarks working from memory do not go back to
    // the disk for each iteration.
    static const QByteArray bytes = [] {
        QFile file(samplePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    return bytes;
}

// One shared container, parsed on first use. It is handed out as const; a benchmark that writes
// builds its own container from data() instead, so the getters keep seeing the values as loaded.
const Pictavo& loaded()
{
    static const Pictavo meta = [] {
        Pictavo m;
        m.loadFromData(sampleBytes());
        return m;
    }();
    return meta;
}

// The same file read by the raw engine, for the raw getters.
const Exiv2::Image& rawSample()
{
    // The image stays in a static, so references to its families stay valid between calls.
    // sampleBytes() completes its own static before this one is complete, so the bytes are
    // destroyed after the image that was opened on them.
    static const Engine::ImagePtr image = [] {
        Engine::ImagePtr i = Engine::openMemory(sampleBytes());
        i->readMetadata();
        return i;
    }();
    return *image;
}

// ---- loading ----

void BM_LoadFile_Library(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new container for each iteration, so that no load finds the state of the one before.
        // Its construction and destruction are part of the measured time.
        Pictavo meta;
        benchmark::DoNotOptimize(meta.load(samplePath()));
    }
}

void BM_LoadFile_Raw(benchmark::State& state)
{
    for (auto _ : state)
    {
        Engine::ImagePtr image = Engine::openLocalFile(samplePath());
        image->readMetadata();
        // Reading a count from the parsed data gives the optimiser a result it must keep.
        benchmark::DoNotOptimize(image->exifData().count());
    }
}

// A photo manager's load and preview list of one file: the previews opened
// by path (the file's metadata read a second time), or from the loaded
// container.
void BM_LoadAndPreviews(benchmark::State& state, bool fromContainer)
{
    for (auto _ : state)
    {
        Pictavo meta;
        meta.load(samplePath());
        // Held by pointer because the two cases use different constructors. It is declared after
        // meta and so destroyed before it, which keeps the container alive for as long as the
        // previews made from it.
        const std::unique_ptr<PictavoIface::PictavoPreviews> previews(
            fromContainer ? new PictavoIface::PictavoPreviews(meta) : new PictavoIface::PictavoPreviews(samplePath()));
        benchmark::DoNotOptimize(previews->count());
    }
}

void BM_LoadFromData_Library(benchmark::State& state)
{
    for (auto _ : state)
    {
        Pictavo meta;
        benchmark::DoNotOptimize(meta.loadFromData(sampleBytes()));
    }
}

void BM_LoadFromData_Raw(benchmark::State& state)
{
    for (auto _ : state)
    {
        Engine::ImagePtr image = Engine::openMemory(sampleBytes());
        image->readMetadata();
        benchmark::DoNotOptimize(image->exifData().count());
    }
}

// ---- getters ----

template <typename F>
void run(benchmark::State& state, F f)
{
    // The functor returns its result by value, so building and destroying that result is timed
    // along with the look-up.
    for (auto _ : state)
        benchmark::DoNotOptimize(f());
}

void registerGetters()
{
    // This call already reads and parses the sample, so the work falls into registration and not
    // into the first timed getter. The lambdas below may capture m by reference although they run
    // after this function has returned: it refers to the static inside loaded().
    const Pictavo& m = loaded();
    auto add = [](const char* name, auto f) {
        // The functor is captured by copy, because add's parameter is gone by the time the
        // benchmark runs.
        benchmark::RegisterBenchmark(name, [f](benchmark::State& state) { run(state, f); });
    };
    add("BM_Get/ExifTagString", [&m] { return m.getExifTagString("Exif.Photo.ExposureTime"); });
    add("BM_Get/ExifTagLong", [&m] {
        // The output variable lives inside the functor, so each call starts from the same state.
        long v = 0;
        return m.getExifTagLong("Exif.Photo.ISOSpeedRatings", v);
    });
    add("BM_Get/ExifTagRational", [&m] {
        long n = 0, d = 0;
        return m.getExifTagRational("Exif.Photo.FNumber", n, d);
    });
    add("BM_Get/ExifTagData", [&m] { return m.getExifTagData("Exif.Photo.UserComment"); });
    // Times a look-up that finds nothing, which holds only while the sample file has no Gamma
    // entry.
    add("BM_Get/ExifTagString_absent", [&m] { return m.getExifTagString("Exif.Photo.Gamma"); });
    add("BM_Get/ExifEncoded", [&m] { return m.getExifEncoded(); });
    add("BM_Get/IptcTagString", [&m] { return m.getIptcTagString("Iptc.Application2.City"); });
    add("BM_Get/IptcKeywords", [&m] { return m.getIptcKeywords(); });
    add("BM_Get/IptcEncoded", [&m] { return m.getIptc(); });
    add("BM_Get/XmpTagString", [&m] { return m.getXmpTagString("Xmp.xmp.CreatorTool"); });
    add("BM_Get/XmpPacket", [&m] { return m.getXmp(); });
    add("BM_Get/Comments", [&m] { return m.getCommentsDecoded(); });

    // What the raw engine pays for the first getter: a key, a look-up, a print.
    add("BM_Get/Raw_ExifFindAndPrint", [] {
        // Depends on the sample having an ExposureTime, as the iterator is used directly. The
        // whole family goes to write() because the engine's print functions may consult other
        // tags, and the text ends as a QString so that the conversion is counted as well.
        const Exiv2::ExifData& exif = rawSample().exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.ExposureTime"));
        std::ostringstream os;
        it->write(os, &exif);
        return QString::fromLocal8Bit(os.str().c_str());
    });

    // The composite getters, each beside the raw scan's reader of the same
    // property (same sources, same order, same rules).
    add("BM_Get/ImageDateTime", [&m] { return m.getImageDateTime(); });
    add("BM_Get/ImageOrientation", [&m] { return m.getImageOrientation(); });
    add("BM_Get/ImageDimensions", [&m] { return m.getImageDimensions(); });
    add("BM_Get/GPSInfo", [&m] {
        double altitude = 0, latitude = 0, longitude = 0;
        return m.getGPSInfo(altitude, latitude, longitude);
    });
    add("BM_Get/Raw_ImageDateTime", [] {
        const Exiv2::Image& i = rawSample();
        return RawRead::dateTime(i.exifData(), i.xmpData(), i.iptcData());
    });
    add("BM_Get/Raw_ImageOrientation",
        [] { return RawRead::orientation(rawSample().exifData(), rawSample().xmpData()); });
    add("BM_Get/Raw_ImageDimensions",
        [] { return RawRead::dimensions(rawSample().exifData(), rawSample().xmpData()); });
    add("BM_Get/Raw_GPSInfo", [] {
        // The reader fills in this record, so each call gets a new one; its construction is part
        // of the time.
        ScanRecord record;
        return RawRead::gps(rawSample().exifData(), rawSample().xmpData(), record);
    });
}

// ---- setters (each on a private container, writing the same value again) ----

void registerSetters()
{
    auto add = [](const char* name, auto f) {
        benchmark::RegisterBenchmark(name, [f](benchmark::State& state) {
            // Each run starts from the loaded data in a container of its own. Without the access
            // on the next line, the first timed setter would also pay for copying the shared data.
            Pictavo m(loaded().data());
            m.hasExif(); // detach once, outside the timing
            for (auto _ : state)
                benchmark::DoNotOptimize(f(m));
        });
    };
    add("BM_Set/ExifTagString",
        [](const Pictavo& m) { return m.setExifTagString("Exif.Image.Artist", QStringLiteral("Jane")); });
    add("BM_Set/ExifTagLong", [](const Pictavo& m) { return m.setExifTagLong("Exif.Photo.ISOSpeedRatings", 400); });
    // 56/10 stands for f/5.6.
    add("BM_Set/ExifTagRational", [](const Pictavo& m) { return m.setExifTagRational("Exif.Photo.FNumber", 56, 10); });
    add("BM_Set/ExifTagData",
        [](const Pictavo& m) { return m.setExifTagData("Exif.Photo.MakerNote", QByteArray(64, 'x')); });
    add("BM_Set/IptcTagString",
        [](const Pictavo& m) { return m.setIptcTagString("Iptc.Application2.City", QStringLiteral("Bern")); });
    add("BM_Set/IptcKeywords", [](const Pictavo& m) {
        // Static, so the list is built once and later iterations time the setter alone.
        static const QStringList keywords{QStringLiteral("lake"), QStringLiteral("evening")};
        return m.setIptcKeywords(keywords, keywords);
    });
    add("BM_Set/XmpTagString",
        [](const Pictavo& m) { return m.setXmpTagString("Xmp.xmp.CreatorTool", QStringLiteral("Bench")); });
}

// ---- composite setters ----

// The composite setters run on a private container (the raw ones on copies
// of the three families), set back to the loaded file every 1000 calls with
// the timing paused: writing the date and time appends its XMP entries, so
// an endless run would grow the family without bound.
constexpr int resetEvery = 1000;

/// Runs @p step on @p target, calling @p reset first and every resetEvery
/// calls, outside the timing.
template <typename Target, typename Reset, typename Step>
void runResetting(benchmark::State& state, Target& target, Reset reset, Step step)
{
    // The counter holds the steps done since the last reset and starts full, so the first
    // iteration resets before any step. That iteration leaves it at 1; iteration 2 compares 1,
    // iteration 1000 compares 999, and iteration 1001 compares 1000 and resets again, which makes
    // exactly 1000 steps per reset.
    int calls = resetEvery;
    for (auto _ : state)
    {
        if (calls++ == resetEvery)
        {
            // Pausing and resuming the timer has a cost of its own, which is why it is done once
            // per 1000 steps and not around each one.
            state.PauseTiming();
            reset(target);
            calls = 1;
            state.ResumeTiming();
        }
        step(target);
    }
}

// The raw counterpart of a private container: the three families held by value, so a setter
// changes these copies and leaves rawSample() as it was read.
struct RawFamilies
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
};

template <typename F>
void runCompositeSetter(benchmark::State& state, F f)
{
    // Starts empty; the reset that comes before the first step fills it.
    Pictavo m;
    runResetting(
        state, m,
        [](Pictavo& target) {
            // Goes back to the shared loaded data, which drops what the earlier steps wrote. The
            // access after it forces the copy while the timer is still paused; otherwise the next
            // timed step would pay for it.
            target.setData(loaded().data());
            target.hasExif(); // detach
        },
        [&f](Pictavo& target) { benchmark::DoNotOptimize(f(target)); });
}

template <typename F>
void runRawCompositeSetter(benchmark::State& state, F f)
{
    RawFamilies families;
    runResetting(
        state, families,
        [](RawFamilies& target) {
            // Assignment replaces the whole family, so entries appended by earlier steps
            // disappear.
            target.exif = rawSample().exifData();
            target.iptc = rawSample().iptcData();
            target.xmp = rawSample().xmpData();
        },
        [&f](RawFamilies& target) {
            f(target);
            // The raw setters return nothing, so a count of the changed family is used to keep
            // their writes from being optimised away.
            benchmark::DoNotOptimize(target.exif.count());
        });
}

// What the library's setters write, done directly on the engine's families.
void rawSetDateTime(RawFamilies& f, const QDateTime& dateTime)
{
    static const char* const xmpKeys[] = {
        "Xmp.exif.DateTimeOriginal",  "Xmp.photoshop.DateCreated", "Xmp.tiff.DateTime",
        "Xmp.xmp.CreateDate",         "Xmp.xmp.MetadataDate",      "Xmp.xmp.ModifyDate",
        "Xmp.video.DateTimeOriginal", "Xmp.video.DateUTC",         "Xmp.video.ModificationDate",
    };
    // Exif separates the date with colons: 5 June 2021, 14:30:12 becomes "2021:06:05 14:30:12".
    // The XMP form below is "2021-06-05T14:30:12".
    const std::string exifForm = dateTime.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toStdString();
    f.exif["Exif.Image.DateTime"] = exifForm;
    f.exif["Exif.Photo.DateTimeOriginal"] = exifForm;
    const Exiv2::XmpTextValue xmpForm(dateTime.toString(Qt::ISODate).toStdString());
    // add() appends even when the key is already there, so each call grows the family by nine
    // entries, up to 9000 before runResetting() restores it. The Exif and IPTC writes use
    // operator[], which overwrites an existing entry.
    for (const char* key : xmpKeys)
        f.xmp.add(Exiv2::XmpKey(key), &xmpForm);
    f.iptc["Iptc.Application2.DateCreated"] = dateTime.date().toString(Qt::ISODate).toStdString();
    f.iptc["Iptc.Application2.TimeCreated"] = dateTime.time().toString(Qt::ISODate).toStdString();
}

void rawSetOrientation(RawFamilies& f, uint16_t orientation)
{
    f.exif["Exif.Image.Orientation"] = orientation;
    f.xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
    // These two tags carry a rotation of their own, so they are removed and no older value stays
    // beside the new one. findKey() gives end() for a missing tag, and end() must not be passed to
    // erase().
    for (const char* key : {"Exif.MinoltaCs7D.Rotation", "Exif.MinoltaCs5D.Rotation"})
    {
        const auto it = f.exif.findKey(Exiv2::ExifKey(key));
        if (it != f.exif.end())
            f.exif.erase(it);
    }
    // The composition with the thumbnail's orientation is a table look-up;
    // what costs is finding and writing the tag.
    const auto thumbnail = f.exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.Orientation"));
    // Rewrites the tag only where the file has one; operator[] would create it in files without a
    // thumbnail orientation.
    if (thumbnail != f.exif.end())
        thumbnail->setValue(std::to_string(orientation));
}

// Formats a coordinate the XMP way: whole degrees, decimal minutes and a direction letter that
// replaces the sign. For 46.948 the fraction 0.948 times 60 gives 56.88 minutes, so the text is
// "46,56.88000000N"; for -7.5 as a longitude it is "7,30.00000000W". Zero counts as north or east.
std::string rawCoordinateText(bool latitude, double degrees)
{
    const double magnitude = std::fabs(degrees);
    char text[64];
    std::snprintf(text, sizeof text, "%d,%.8f%c", static_cast<int>(magnitude), (magnitude - std::floor(magnitude)) * 60,
                  latitude ? (degrees < 0 ? 'S' : 'N') : (degrees < 0 ? 'W' : 'E'));
    return text;
}

// Formats a coordinate as the three Exif rationals for degrees, minutes and seconds. The minutes
// carry the whole fraction in millionths, so the seconds are 0/1: 7.5 gives "7/1 30000000/1000000
// 0/1". The sign is lost here, so the caller must write the matching reference tag.
std::string rawExifCoordinate(double degrees)
{
    const double magnitude = std::fabs(degrees);
    char text[64];
    std::snprintf(text, sizeof text, "%ld/1 %ld/1000000 0/1", static_cast<long>(magnitude),
                  static_cast<long>((magnitude - std::floor(magnitude)) * 60000000.0));
    return text;
}

void rawSetGps(RawFamilies& f, double altitude, double latitude, double longitude)
{
    static const char* const xmpGpsKeys[] = {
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
    // Clears the whole Exif GPS group first, so no old position data remains beside the new.
    // Erasing invalidates the iterator, so the loop continues from the one erase() returns and
    // steps forward only when nothing was erased.
    for (auto it = f.exif.begin(); it != f.exif.end();)
        it = it->groupName() == "GPSInfo" ? f.exif.erase(it) : std::next(it);
    // XMP keeps its GPS properties in the same group as other Exif properties, so they are removed
    // by name and not by group as above.
    for (const char* key : xmpGpsKeys)
    {
        const auto it = f.xmp.findKey(Exiv2::XmpKey(key));
        if (it != f.xmp.end())
            f.xmp.erase(it);
    }
    // The version is four separate bytes in Exif, hence the typed value read from "2 0 0 0"; a
    // plain string assignment would not state that type. XMP takes the dotted text.
    Exiv2::DataValue version(Exiv2::unsignedByte);
    version.read("2 0 0 0");
    f.exif["Exif.GPSInfo.GPSVersionID"] = version;
    f.exif["Exif.GPSInfo.GPSMapDatum"] = std::string("WGS-84");
    f.xmp["Xmp.exif.GPSVersionID"] = std::string("2.0.0.0");
    f.xmp["Xmp.exif.GPSMapDatum"] = std::string("WGS-84");
    // The reference byte carries the sign: 0 for above sea level, 1 for below. add() would leave a
    // second entry if one existed, but the group was emptied above.
    Exiv2::DataValue reference(Exiv2::unsignedByte);
    reference.read(altitude < 0 ? "1" : "0");
    f.exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"), &reference);
    char text[64];
    // The altitude is stored without sign in steps of a ten-thousandth of a metre, rounded to the
    // nearest: 412.5 becomes "4125000/10000". The same text serves both Exif and XMP.
    std::snprintf(text, sizeof text, "%ld/10000", static_cast<long>(std::lround(std::fabs(altitude) * 10000)));
    f.exif["Exif.GPSInfo.GPSAltitude"] = std::string(text);
    f.xmp["Xmp.exif.GPSAltitudeRef"] = std::string(altitude < 0 ? "1" : "0");
    f.xmp["Xmp.exif.GPSAltitude"] = std::string(text);
    f.exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(latitude < 0 ? "S" : "N");
    f.exif["Exif.GPSInfo.GPSLatitude"] = rawExifCoordinate(latitude);
    f.xmp["Xmp.exif.GPSLatitudeRef"] = std::string(latitude < 0 ? "S" : "N");
    f.xmp["Xmp.exif.GPSLatitude"] = rawCoordinateText(true, latitude);
    f.exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(longitude < 0 ? "W" : "E");
    f.exif["Exif.GPSInfo.GPSLongitude"] = rawExifCoordinate(longitude);
    f.xmp["Xmp.exif.GPSLongitudeRef"] = std::string(longitude < 0 ? "W" : "E");
    f.xmp["Xmp.exif.GPSLongitude"] = rawCoordinateText(false, longitude);
}

void registerCompositeSetters()
{
    // Static, so the lambdas below can use it without a capture, long after this function has
    // returned.
    static const QDateTime dateTime(QDate(2021, 6, 5), QTime(14, 30, 12));
    auto add = [](const char* name, auto f) {
        benchmark::RegisterBenchmark(name, [f](benchmark::State& state) { runCompositeSetter(state, f); });
    };
    auto addRaw = [](const char* name, auto f) {
        benchmark::RegisterBenchmark(name, [f](benchmark::State& state) { runRawCompositeSetter(state, f); });
    };
    add("BM_Set/ImageDateTime", [](Pictavo& m) { return m.setImageDateTime(dateTime); });
    // Right-top is orientation 6 in the Exif standard, the number given to the raw setter below.
    // The date and the position are likewise the same on both sides, so each pair writes equal
    // values.
    add("BM_Set/ImageOrientation", [](Pictavo& m) { return m.setImageOrientation(Pictavo::OrientationRightTop); });
    add("BM_Set/GPSInfo", [](Pictavo& m) { return m.setGPSInfo(412.5, 46.948, 7.4474); });
    addRaw("BM_Set/Raw_ImageDateTime", [](RawFamilies& f) { rawSetDateTime(f, dateTime); });
    addRaw("BM_Set/Raw_ImageOrientation", [](RawFamilies& f) { rawSetOrientation(f, 6); });
    addRaw("BM_Set/Raw_GPSInfo", [](RawFamilies& f) { rawSetGps(f, 412.5, 46.948, 7.4474); });
}

// ---- snapshot hand-over, detach, saving ----

void BM_Data_HandOver(benchmark::State& state)
{
    const Pictavo& m = loaded();
    for (auto _ : state)
    {
        // Only builds a container on the shared data and never reads from it, so the copy timed by
        // BM_Data_Detach does not happen here. The difference between the two is the price of that
        // copy.
        Pictavo other(m.data());
        benchmark::DoNotOptimize(&other);
    }
}

void BM_Data_Detach(benchmark::State& state)
{
    const Pictavo& m = loaded();
    for (auto _ : state)
    {
        Pictavo other(m.data());
        benchmark::DoNotOptimize(other.hasComments()); // the first access copies the snapshot
    }
}

void BM_Data_Raw_CopyFamilies(benchmark::State& state)
{
    Engine::ImagePtr image = Engine::openMemory(sampleBytes());
    image->readMetadata();
    for (auto _ : state)
    {
        Exiv2::ExifData exif = image->exifData();
        Exiv2::IptcData iptc = image->iptcData();
        Exiv2::XmpData xmp = image->xmpData();
        // The sum draws on all three copies, so none of them can be dropped as unused. This is the
        // raw yardstick for the detach above.
        benchmark::DoNotOptimize(exif.count() + iptc.size() + xmp.count());
    }
}

void BM_Save(benchmark::State& state, int mode)
{
    // Saving rewrites the file, so it works on a copy and leaves the data set alone. The folder is
    // deleted when the benchmark function returns, and each iteration saves over the result of the
    // one before.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("save.jpg"));
    QFile::copy(samplePath(), path);
    Pictavo m(loaded().data());
    m.setMetadataWritingMode(mode);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.save(path));
}

void BM_Save_Raw(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("save.jpg"));
    QFile::copy(samplePath(), path);
    Engine::ImagePtr source = Engine::openMemory(sampleBytes());
    source->readMetadata();
    for (auto _ : state)
    {
        Engine::ImagePtr image = Engine::openLocalFile(path);
        // The file's own metadata is read before the families are replaced, because
        // writeMetadata() writes what the image object holds: without this step, parts not set
        // below, such as the JPEG comment, would be lost.
        image->readMetadata();
        image->setExifData(source->exifData());
        image->setIptcData(source->iptcData());
        image->setXmpData(source->xmpData());
        image->writeMetadata();
    }
}

// ---- growth with the number of entries ----

std::string exifKey(int i)
{
    char key[32];
    std::snprintf(key, sizeof key, "Exif.Image.0x%04x", 0xd000 + i);
    return key;
}

// A container whose Exif data holds @p n entries. They are set one by one:
// the engine reads no directory of more than a few hundred entries, so a
// large family cannot come from a file. The entry looked up is the last
// one, the worst case of a linear search.
const Pictavo& exifContainer(int n)
{
    // The benchmark library may call a benchmark function several times to settle on an iteration
    // count, so each size is built once and kept. References into a std::map stay valid when other
    // sizes are added.
    static std::map<int, Pictavo> containers;
    auto it = containers.find(n);
    if (it != containers.end())
        return it->second;
    Pictavo& m = containers[n];
    for (int i = 0; i < n; ++i)
        m.setExifTagString(exifKey(i).c_str(), QStringLiteral("value %1").arg(i));
    return m;
}

const Pictavo& xmpContainer(int n)
{
    static std::map<int, Pictavo> containers;
    auto it = containers.find(n);
    if (it != containers.end())
        return it->second;
    // The properties are collected on the engine's side and handed over as one packet, so the
    // container is filled by a single call and not by n setter calls.
    Exiv2::XmpData xmp;
    for (int i = 0; i < n; ++i)
        xmp["Xmp.xmp.BenchProperty" + std::to_string(i)] = std::string("value ") + std::to_string(i);
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    Pictavo& m = containers[n];
    m.setXmp(QByteArray::fromStdString(packet));
    return m;
}

// Must follow the naming in xmpContainer(), which numbers from 0: for 10 entries the last key ends
// in "BenchProperty9".
std::string lastXmpKey(int n)
{
    return "Xmp.xmp.BenchProperty" + std::to_string(n - 1);
}

void BM_Scale_ExifGetter(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Pictavo& m = exifContainer(n);
    const std::string key = exifKey(n - 1);
    // Checks once, outside the timing, that the entry exists; otherwise a miss would be reported
    // as the cost of a hit. After SkipWithError() the loop below runs no iterations.
    if (m.getExifTagString(key.c_str()).isNull())
        state.SkipWithError("entry not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(m.getExifTagString(key.c_str()));
    // Hands the entry count to the curve fit that Complexity() asks for at registration.
    state.SetComplexityN(state.range(0));
}

void BM_Scale_ExifGetter_Raw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Exiv2::ExifData exif;
    // Uses the same keys and values as exifContainer(), so both sides search families of equal
    // size and content.
    for (int i = 0; i < n; ++i)
        exif[exifKey(i)] = std::string("value ") + std::to_string(i);
    const std::string key = exifKey(n - 1);
    for (auto _ : state)
    {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        std::ostringstream os;
        it->write(os, &exif);
        benchmark::DoNotOptimize(QString::fromLocal8Bit(os.str().c_str()));
    }
    state.SetComplexityN(state.range(0));
}

void BM_Scale_ExifDetach(benchmark::State& state)
{
    const Pictavo& m = exifContainer(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // Each iteration needs a new container on the shared data, since one that has made its
        // copy would not copy again.
        Pictavo other(m.data());
        benchmark::DoNotOptimize(other.hasExif());
    }
    state.SetComplexityN(state.range(0));
}

// The cost a getter must stay far below: one copy of the whole family.
void BM_Scale_ExifCopy_Raw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Exiv2::ExifData exif;
    for (int i = 0; i < n; ++i)
        exif[exifKey(i)] = std::string("value ") + std::to_string(i);
    for (auto _ : state)
    {
        Exiv2::ExifData copy = exif;
        benchmark::DoNotOptimize(copy.count());
    }
    state.SetComplexityN(state.range(0));
}

void BM_Scale_XmpGetter(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Pictavo& m = xmpContainer(n);
    const std::string key = lastXmpKey(n);
    if (m.getXmpTagString(key.c_str()).isNull())
        state.SkipWithError("entry not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(m.getXmpTagString(key.c_str()));
    state.SetComplexityN(state.range(0));
}

void BM_Scale_XmpGetter_Raw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Exiv2::XmpData xmp;
    // Decodes the packet written by the library's container, so both sides look through the same
    // properties.
    Exiv2::XmpParser::decode(xmp, xmpContainer(n).getXmp().toStdString());
    const std::string key = lastXmpKey(n);
    // The loop uses the iterator without a test, so a missing key has to stop the benchmark here.
    if (xmp.findKey(Exiv2::XmpKey(key)) == xmp.end())
        state.SkipWithError("entry not found");
    for (auto _ : state)
    {
        const auto it = xmp.findKey(Exiv2::XmpKey(key));
        benchmark::DoNotOptimize(QString::fromUtf8(it->toString().c_str()));
    }
    state.SetComplexityN(state.range(0));
}

void BM_Scale_XmpDetach(benchmark::State& state)
{
    const Pictavo& m = xmpContainer(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        Pictavo other(m.data());
        benchmark::DoNotOptimize(other.hasXmp());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Must be called once the file list is ready and before the benchmarks are run: registering the
// getters already picks and loads the sample file.
void registerOperationBenchmarks()
{
    benchmark::RegisterBenchmark("BM_LoadFile/library", BM_LoadFile_Library);
    benchmark::RegisterBenchmark("BM_LoadFile/raw", BM_LoadFile_Raw);
    // The trailing argument is passed on to the function with each run, so one function serves
    // both variants.
    benchmark::RegisterBenchmark("BM_LoadFile/and_previews_by_path", BM_LoadAndPreviews, false);
    benchmark::RegisterBenchmark("BM_LoadFile/and_previews_from_container", BM_LoadAndPreviews, true);
    benchmark::RegisterBenchmark("BM_LoadFromData/library", BM_LoadFromData_Library);
    benchmark::RegisterBenchmark("BM_LoadFromData/raw", BM_LoadFromData_Raw);
    registerGetters();
    registerSetters();
    registerCompositeSetters();
    benchmark::RegisterBenchmark("BM_Data/HandOver", BM_Data_HandOver);
    benchmark::RegisterBenchmark("BM_Data/Detach", BM_Data_Detach);
    benchmark::RegisterBenchmark("BM_Data/Raw_CopyFamilies", BM_Data_Raw_CopyFamilies);
    // Saving goes through the file system, so the times are shown in milliseconds.
    benchmark::RegisterBenchmark("BM_Save/Image", BM_Save, int(Pictavo::ImageOnly))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Save/Sidecar", BM_Save, int(Pictavo::SidecarOnly))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Save/Raw_Image", BM_Save_Raw)->Unit(benchmark::kMillisecond);
    // The settings at the end apply to each of these: the sizes are 10, 100, 1000 and 10000, and
    // the multiplier must be set before Range(), which uses it to work out the steps. A larger
    // upper limit would have to respect the bound of exifKey().
    for (auto* b : {benchmark::RegisterBenchmark("BM_Scale/ExifGetter", BM_Scale_ExifGetter),
                    benchmark::RegisterBenchmark("BM_Scale/ExifGetter_Raw", BM_Scale_ExifGetter_Raw),
                    benchmark::RegisterBenchmark("BM_Scale/ExifDetach", BM_Scale_ExifDetach),
                    benchmark::RegisterBenchmark("BM_Scale/ExifCopy_Raw", BM_Scale_ExifCopy_Raw),
                    benchmark::RegisterBenchmark("BM_Scale/XmpGetter", BM_Scale_XmpGetter),
                    benchmark::RegisterBenchmark("BM_Scale/XmpGetter_Raw", BM_Scale_XmpGetter_Raw),
                    benchmark::RegisterBenchmark("BM_Scale/XmpDetach", BM_Scale_XmpDetach)})
        b->RangeMultiplier(10)->Range(10, 10000)->Complexity();
}

} // namespace Bench

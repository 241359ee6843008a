// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmark binary: the scan of the data set through the library and
// through the raw engine (same files, same run, checksums compared), their peak
// memory in separate child processes, and the per-operation benchmarks of
// operations.cpp. The ratio library/raw is printed at the end.
//
// Usage: pictavo_bench --data=DIR [Google Benchmark flags]
//        pictavo_bench --scan-once=raw|library|none --data=DIR   (one pass, for the memory figures)

#include "bench.h"
#include "scan.h"

#include <pictavo/pictavo.h>

#include <benchmark/benchmark.h>

#include <exiv2/exiv2.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace Bench
{

QStringList& files()
{
    static QStringList list;
    return list;
}

namespace
{

using ScanFunction = bool (*)(const QString&, ScanRecord&);

struct Pass
{
    quint64 checksum = 0;
    int read = 0;
};

Pass scanAll(ScanFunction scan)
{
    Pass pass;
    for (const QString& path : files())
    {
        ScanRecord record;
        if (scan(path, record))
            ++pass.read;
        pass.checksum += checksum(record); // order-independent sum of the file digests
    }
    return pass;
}

void BM_Scan(benchmark::State& state, ScanFunction scan)
{
    Pass pass;
    for (auto _ : state)
    {
        pass = scanAll(scan);
        benchmark::DoNotOptimize(pass);
    }
    state.counters["files"] = files().size();
    state.counters["per_file"] =
        benchmark::Counter(files().size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("checksum " + QString::number(pass.checksum, 16).toStdString());
}

// Collects the scan times while printing as usual, for the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            times[run.benchmark_name() + "/cpu"] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// The median when the benchmark was repeated, else its one run.
    double time(const std::string& name, const char* kind = "") const
    {
        auto it = times.find(name + "_median" + kind);
        if (it == times.end())
            it = times.find(name + kind);
        return it == times.end() ? 0 : it->second;
    }

    std::map<std::string, double> times;
};

// Peak resident memory (KiB) of a child that runs one scan pass (or, with
// @p option "--save-once=", one save of the file @p data).
long childPeak(const char* self, const std::string& mode, const std::string& data, std::string& output,
               const std::string& option = "--scan-once=")
{
    const std::string modeArg = option + mode;
    const std::string dataArg = (option == "--scan-once=" ? "--data=" : "--file=") + data;
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(modeArg.c_str()), const_cast<char*>(dataArg.c_str()),
                    nullptr};
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        return -1;
    }
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return usage.ru_maxrss;
}

// Names the parts in which the two sides differ, file by file.
void printDifferences()
{
    for (const QString& path : files())
    {
        ScanRecord raw, library;
        scanRaw(path, raw);
        scanLibrary(path, library);
        QStringList parts;
        if (raw.dateTime != library.dateTime)
            parts << QStringLiteral("date %1 / %2")
                         .arg(raw.dateTime.toString(Qt::ISODate), library.dateTime.toString(Qt::ISODate));
        if (raw.orientation != library.orientation)
            parts << QStringLiteral("orientation %1 / %2").arg(raw.orientation).arg(library.orientation);
        if (raw.dimensions != library.dimensions)
            parts << QStringLiteral("dimensions");
        if (raw.hasGps != library.hasGps || std::llround(raw.latitude * 1e5) != std::llround(library.latitude * 1e5)
            || std::llround(raw.longitude * 1e5) != std::llround(library.longitude * 1e5)
            || std::llround(raw.altitude * 100) != std::llround(library.altitude * 100))
            parts << QStringLiteral("gps %1,%2,%3 / %4,%5,%6")
                         .arg(raw.latitude)
                         .arg(raw.longitude)
                         .arg(raw.altitude)
                         .arg(library.latitude)
                         .arg(library.longitude)
                         .arg(library.altitude);
        if (raw.iptcKeywords != library.iptcKeywords)
            parts << QStringLiteral("IPTC keywords");
        if (raw.xmpKeywords != library.xmpKeywords)
            parts << QStringLiteral("XMP keywords");
        if (raw.caption != library.caption)
            parts << QStringLiteral("caption [%1] / [%2]").arg(raw.caption, library.caption);
        for (auto it = raw.exifList.cbegin(); it != raw.exifList.cend(); ++it)
            if (library.exifList.value(it.key()) != it.value())
                parts << QStringLiteral("%1 [%2] / [%3]").arg(it.key(), it.value(), library.exifList.value(it.key()));
        if (raw.exifList.size() != library.exifList.size())
            parts << QStringLiteral("Exif list size %1 / %2").arg(raw.exifList.size()).arg(library.exifList.size());
        if (!parts.isEmpty())
            std::printf("%s: %s\n", qPrintable(path), qPrintable(parts.join(QStringLiteral("; "))));
    }
}

// One save of a changed Exif tag into @p path: by the raw engine in place,
// or by the library (a copy beside the file that the engine rewrites).
bool saveOnce(const std::string& mode, const std::string& path)
{
    if (mode == "raw")
    {
        try
        {
            auto image = Exiv2::ImageFactory::open(path);
            image->readMetadata();
            image->exifData()["Exif.Image.Artist"] = std::string("raw");
            image->writeMetadata();
            return true;
        }
        catch (...)
        {
            return false;
        }
    }
    if (mode != "library")
        return mode == "none";
    PictavoIface::Pictavo meta;
    return meta.load(QString::fromStdString(path))
           && meta.setExifTagString("Exif.Image.Artist", QStringLiteral("library")) && meta.applyChanges();
}

// A JPEG of @p megabytes: a small picture and its metadata, then that many
// megabytes of data that the engine copies through when it rewrites the file.
bool writeLargeJpeg(const QString& path, int megabytes)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(path, "JPEG"))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return false;
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131) ^ (i >> 7));
    for (int i = 0; i < megabytes; ++i)
        if (file.write(block) != block.size())
            return false;
    return true;
}

// Peak memory of one save of a large file, each side in a fresh process: the
// library should stay near the engine's own figure (the engine builds the new
// file in memory), not add a copy of the file.
void printSavePeak(const char* self, const std::string& data)
{
    const int megabytes = qEnvironmentVariableIntValue("PICTAVO_BENCH_SAVE_MB") > 0
                              ? qEnvironmentVariableIntValue("PICTAVO_BENCH_SAVE_MB")
                              : 256;
    const QString path = QString::fromStdString(data) + QStringLiteral("/save-peak.jpg");
    long peaks[3] = {-1, -1, -1};
    const char* const modes[3] = {"none", "raw", "library"};
    for (int i = 0; i < 3; ++i)
    {
        if (!writeLargeJpeg(path, megabytes))
            break;
        std::string output;
        peaks[i] = childPeak(self, modes[i], path.toStdString(), output, "--save-once=");
    }
    QFile::remove(path);
    if (peaks[2] < 0 || peaks[1] < 0 || peaks[0] < 0)
    {
        std::printf("save peak RSS: not measured (no room for a file of %d MB?)\n", megabytes);
        return;
    }
    const long raw = peaks[1] - peaks[0];
    const long library = peaks[2] - peaks[0];
    std::printf("save of a %d MB JPEG, peak RSS above start-up (KiB): raw %ld, library %ld, ratio library/raw %.3f\n",
                megabytes, raw, library, raw > 0 ? double(library) / double(raw) : 0.0);
}

ScanFunction scanFor(const std::string& mode)
{
    return mode == "raw" ? scanRaw : mode == "library" ? scanLibrary : nullptr;
}

} // namespace

} // namespace Bench

int main(int argc, char** argv)
{
    using namespace Bench;
    QCoreApplication app(argc, argv);
    std::string data = qEnvironmentVariable("PICTAVO_BENCH_DATA", QStringLiteral("bench-data")).toStdString();
    std::string scanOnce;
    std::string saveOnceMode;
    std::string saveFile;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--data=", 7) == 0)
            data = argv[i] + 7;
        else if (std::strncmp(argv[i], "--save-once=", 12) == 0)
            saveOnceMode = argv[i] + 12;
        else if (std::strncmp(argv[i], "--file=", 7) == 0)
            saveFile = argv[i] + 7;
        else if (std::strncmp(argv[i], "--scan-once=", 12) == 0)
            scanOnce = argv[i] + 12;
        else
            rest.push_back(argv[i]);
    }
    PictavoIface::Pictavo::initializeExiv2();
    if (!saveOnceMode.empty())
        return saveOnce(saveOnceMode, saveFile) ? 0 : 1;
    files() = dataSetFiles(QString::fromStdString(data));
    if (files().isEmpty())
    {
        std::fprintf(stderr, "no image files in %s (make them with pictavo_bench_gen)\n", data.c_str());
        return 2;
    }

    if (!scanOnce.empty())
    {
        const ScanFunction scan = scanFor(scanOnce);
        const Pass pass = scan ? scanAll(scan) : Pass();
        std::printf("%d files, checksum %llx", pass.read, static_cast<unsigned long long>(pass.checksum));
        return 0;
    }

    // Same files, same run: one pass of each side first (it also warms the
    // file cache), then the checksums must agree.
    const Pass raw = scanAll(scanRaw);
    const Pass library = scanAll(scanLibrary);
    std::printf("data set: %d files in %s\n", static_cast<int>(files().size()), data.c_str());
    std::printf("checksum raw     %016llx (%d read)\nchecksum library %016llx (%d read)  %s\n",
                static_cast<unsigned long long>(raw.checksum), raw.read,
                static_cast<unsigned long long>(library.checksum), library.read,
                raw.checksum == library.checksum && raw.read == library.read ? "MATCH" : "MISMATCH");
    if (raw.checksum != library.checksum)
        printDifferences();

    // Peak memory of one scan pass, each side in a fresh process of its own.
    const char* self = "/proc/self/exe";
    char selfPath[4096];
    const ssize_t length = readlink(self, selfPath, sizeof selfPath - 1);
    if (length > 0)
    {
        selfPath[length] = '\0';
        self = selfPath;
    }
    std::string outputs[3];
    const long base = childPeak(self, "none", data, outputs[0]);
    const long rawPeak = childPeak(self, "raw", data, outputs[1]);
    const long libraryPeak = childPeak(self, "library", data, outputs[2]);
    std::printf("peak RSS (KiB): start-up only %ld; raw scan %ld (+%ld) [%s]; library scan %ld (+%ld) [%s]\n", base,
                rawPeak, rawPeak - base, outputs[1].c_str(), libraryPeak, libraryPeak - base, outputs[2].c_str());
    printSavePeak(self, data);
    std::fflush(stdout);

    benchmark::RegisterBenchmark("BM_Scan/raw", BM_Scan, scanRaw)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Scan/library", BM_Scan, scanLibrary)->Unit(benchmark::kMillisecond);
    registerOperationBenchmarks();

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double rawTime = reporter.time("BM_Scan/raw");
    const double libraryTime = reporter.time("BM_Scan/library");
    if (rawTime > 0 && libraryTime > 0)
        std::printf("\nscan per file: raw %.1f us, library %.1f us, ratio library/raw %.3f\n",
                    rawTime * 1000.0 / files().size(), libraryTime * 1000.0 / files().size(), libraryTime / rawTime);
    const double rawCpu = reporter.time("BM_Scan/raw", "/cpu");
    const double libraryCpu = reporter.time("BM_Scan/library", "/cpu");
    if (rawCpu > 0 && libraryCpu > 0)
        std::printf("scan CPU per file: raw %.1f us, library %.1f us, ratio library/raw %.3f\n",
                    rawCpu * 1000.0 / files().size(), libraryCpu * 1000.0 / files().size(), libraryCpu / rawCpu);
    benchmark::Shutdown();
    PictavoIface::Pictavo::cleanupExiv2();
    return raw.checksum == library.checksum ? 0 : 1;
}

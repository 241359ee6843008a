// SPDX-License-Identifier: GPL-2.0-or-later
// The threaded scan: the files of the data set shared out over N threads
// (one atomic job counter, each thread takes the next file), N = 1, 2, 4, ...
// up to the machine's cores, through the library and through the raw engine
// with a lock around its XMP decoding and encoding only. Every file's record
// is compared with a single-thread pass of the same side, and the raw and
// library single-thread passes must agree. Prints files per second (median of
// the interleaved repetitions) and the speed-up over one thread.
//
// Usage: pictavo_bench_threads --data=DIR [--repeat=5] [--threads=1,2,4,8] [--raw-lock=off]
// (--raw-lock=off runs the raw side without its lock, to show what the lock
// prevents: the wrong files are counted, not hidden.)

#include "rawlock.h"
#include "scan.h"

#include <pictavo/pictavo.h>

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace Bench;
using ScanFunction = bool (*)(const QString&, ScanRecord&);

struct Side
{
    const char* name;
    ScanFunction scan;
    bool rawLock;
};

/// One file's result: its digest, or 0 when it could not be read.
quint64 digest(ScanFunction scan, const QString& path)
{
    ScanRecord record;
    return scan(path, record) ? checksum(record) | 1 : 0;
}

struct Run
{
    double filesPerSecond = 0;
    int wrong = 0;
    QStringList wrongFiles;
};

Run runThreads(const Side& side, const QStringList& files, int threads, const std::vector<quint64>& reference)
{
    std::vector<quint64> results(static_cast<size_t>(files.size()));
    std::atomic<int> next{0};
    setRawXmpLock(side.rawLock);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < files.size(); i = next++)
                results[static_cast<size_t>(i)] = digest(side.scan, files.at(i));
        });
    for (std::thread& thread : pool)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    setRawXmpLock(false);
    Run run;
    run.filesPerSecond = files.size() / seconds;
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i] != reference[i])
        {
            ++run.wrong;
            run.wrongFiles << files.at(static_cast<int>(i));
        }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string data = "bench-data";
    int repeat = 5;
    std::vector<int> counts;
    bool rawLock = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--data=", 7) == 0)
            data = argv[i] + 7;
        else if (std::strncmp(argv[i], "--repeat=", 9) == 0)
            repeat = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strcmp(argv[i], "--raw-lock=off") == 0)
            rawLock = false;
        else if (std::strncmp(argv[i], "--threads=", 10) == 0)
            for (const QString& n : QString::fromLatin1(argv[i] + 10).split(QLatin1Char(',')))
                counts.push_back(std::max(1, n.toInt()));
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (counts.empty())
    {
        for (int n = 1; n < cores; n *= 2)
            counts.push_back(n);
        counts.push_back(cores);
    }

    PictavoIface::Pictavo::initializeExiv2();
    const QStringList files = dataSetFiles(QString::fromStdString(data));
    if (files.isEmpty())
    {
        std::fprintf(stderr, "no image files in %s (make them with pictavo_bench_gen)\n", data.c_str());
        return 2;
    }
    if (!rawXmpLockReached())
    {
        std::fprintf(stderr, "the engine's XMP decoding does not reach the raw side's lock: no raw figures\n");
        return 2;
    }

    const Side sides[] = {{"raw", scanRaw, rawLock}, {"library", scanLibrary, false}};
    // The single-thread passes: each side's reference, and both must agree.
    std::vector<quint64> reference[2];
    for (int s = 0; s < 2; ++s)
        for (const QString& path : files)
            reference[s].push_back(digest(sides[s].scan, path));
    int disagree = 0;
    for (int i = 0; i < files.size(); ++i)
        if (reference[0][static_cast<size_t>(i)] != reference[1][static_cast<size_t>(i)])
        {
            if (++disagree <= 10)
                std::printf("raw and library differ on %s\n", qPrintable(files.at(i)));
        }
    std::printf("%d files in %s, %d cores, %d repetitions; single-thread passes %s\n", files.size(), data.c_str(),
                cores, repeat, disagree == 0 ? "agree" : "DISAGREE");

    // Interleaved: every repetition runs every thread count of both sides, so
    // a change of the machine's load falls on all of them alike.
    std::vector<std::vector<double>> rates[2];
    std::vector<int> wrong[2];
    for (int s = 0; s < 2; ++s)
    {
        rates[s].assign(counts.size(), {});
        wrong[s].assign(counts.size(), 0);
    }
    for (int r = 0; r < repeat; ++r)
        for (size_t c = 0; c < counts.size(); ++c)
            for (int s = 0; s < 2; ++s)
            {
                const Run run = runThreads(sides[s], files, counts[c], reference[s]);
                rates[s][c].push_back(run.filesPerSecond);
                wrong[s][c] += run.wrong;
                for (const QString& file : run.wrongFiles.mid(0, 5))
                    std::printf("%s, %d threads: wrong record for %s\n", sides[s].name, counts[c], qPrintable(file));
            }

    std::printf("\n| threads | raw files/s | raw speed-up | library files/s | library speed-up | library/raw speed-up "
                "| wrong files raw / library |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    const double rawBase = median(rates[0][0]);
    const double libraryBase = median(rates[1][0]);
    int allWrong = 0;
    for (size_t c = 0; c < counts.size(); ++c)
    {
        const double raw = median(rates[0][c]);
        const double library = median(rates[1][c]);
        const double rawUp = counts[0] == 1 ? raw / rawBase : 0;
        const double libraryUp = counts[0] == 1 ? library / libraryBase : 0;
        std::printf("| %d | %.0f | %.2f | %.0f | %.2f | %.3f | %d / %d |\n", counts[c], raw, rawUp, library, libraryUp,
                    rawUp > 0 ? libraryUp / rawUp : 0, wrong[0][c], wrong[1][c]);
        allWrong += wrong[0][c] + wrong[1][c];
    }
    PictavoIface::Pictavo::cleanupExiv2();
    return disagree == 0 && allWrong == 0 ? 0 : 1;
}

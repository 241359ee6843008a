// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Support shared by the test executables: a log capture, generated image
// fixtures and raw engine access for injecting and checking metadata.

#include <pictavo/pictavo.h>

#include "core/enginecompat_p.h"
#include "enginesupport.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>

namespace TestSupport
{

/// One message seen by the capture.
struct LogLine
{
    QtMsgType type;
    QString category;
    QString text;
};

/// Captures every Qt message while it lives (and restores the previous handler).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QList<LogLine> lines() const;
    /// Lines of the "libPictavo" category of the given type.
    QStringList lines(QtMsgType type) const;
    QStringList criticals() const { return lines(QtCriticalMsg); }
    QStringList debugs() const { return lines(QtDebugMsg); }
    void clear();
};

/// A container that records every argument its setProgramId() hook gets,
/// and refuses the hook when @c allow is false.
class HookedPictavo : public PictavoIface::Pictavo
{
public:
    bool setProgramId(bool on) const override
    {
        calls << on;
        return allow;
    }
    mutable QList<bool> calls;
    bool allow = true;
};

/// A plain picture with some structure (gradient and bars).
QImage makeImage(int width = 64, int height = 48);
/// The picture encoded in @p format ("JPEG", "PNG", "TIFF").
QByteArray encodeImage(const QImage& image, const char* format);
/// Writes a generated image file; returns false on failure.
bool writeImageFile(const QString& path, const char* format, int width = 64, int height = 48);

/// Opens @p path with the raw engine, reads it, lets @p edit change it and
/// writes it back. Throws nothing: returns false on any failure.
bool editWithEngine(const QString& path, const std::function<void(Exiv2::Image&)>& edit);
/// Opens @p path with the raw engine and reads it; null on failure.
PictavoIface::Engine::ImagePtr readWithEngine(const QString& path);

/// Runs an external program; returns its standard output (and exit code).
QByteArray runProgram(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

/// What a finished program gave: its exit code (-1 when it crashed or did
/// not finish in time) and its two output streams.
struct ProcessRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
/// Runs @p program with @p arguments in @p workingDirectory (the current
/// one when empty), killing it after @p timeoutMs.
ProcessRun runProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory = QString(),
                      int timeoutMs = 120000);

/// The whole file at @p path; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
/// Writes @p bytes as the whole file at @p path; false on failure.
bool writeBytes(const QString& path, const QByteArray& bytes);

} // namespace TestSupport

/// main() for a test: starts the library around the QtTest run.
#define PICTAVO_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        PictavoIface::Pictavo::initializeExiv2();                                                                      \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        const int rc = QTest::qExec(&test, argc, argv);                                                                \
        PictavoIface::Pictavo::cleanupExiv2();                                                                         \
        return rc;                                                                                                     \
    }

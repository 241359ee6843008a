// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport.h"

#include <QBuffer>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QProcess>

namespace TestSupport
{

namespace
{

// Generates pictures, edits and reads metadata through the raw engine, runs programs and records
// Qt messages for the tests. A Qt message handler is a plain function without a context, so the
// capture works through globals: the LogCapture constructor fills them, captureHandler() appends
// to the list and the destructor takes it down. They hold one capture at a time. The remaining
// helpers share no state.
QMutex captureMutex;
QList<LogLine>* captured = nullptr;
QtMessageHandler previousHandler = nullptr;

// Runs on whichever thread logs, hence the lock. Nothing is passed on to the previous handler
// while a capture is installed.
void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QMutexLocker lock(&captureMutex);
    if (captured)
        captured->append({type, QString::fromLatin1(context.category ? context.category : ""), text});
}

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&captureMutex);
    captured = new QList<LogLine>;
    previousHandler = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture()
{
    // The handler goes first: a message already inside captureHandler() then waits for the lock
    // and finds a null list, not a deleted one.
    qInstallMessageHandler(previousHandler);
    QMutexLocker lock(&captureMutex);
    delete captured;
    captured = nullptr;
}

QList<LogLine> LogCapture::lines() const
{
    QMutexLocker lock(&captureMutex);
    return *captured;
}

QStringList LogCapture::lines(QtMsgType type) const
{
    QStringList result;
    for (const LogLine& line : lines())
        if (line.type == type && line.category == QLatin1String("libPictavo"))
            result << line.text;
    return result;
}

void LogCapture::clear()
{
    QMutexLocker lock(&captureMutex);
    captured->clear();
}

QImage makeImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red grows from left to right and green from top to bottom: at width 64, x = 63 gives 63 *
    // 255 / 63 = 255. qMax() avoids a division by zero for a side of one pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / qMax(1, width - 1), (y * 255) / qMax(1, height - 1), 96));
    QPainter painter(&image);
    painter.fillRect(0, 0, qMax(1, width / 4), qMax(1, height / 4), Qt::red);
    return image;
}

QByteArray encodeImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool writeImageFile(const QString& path, const char* format, int width, int height)
{
    return makeImage(width, height).save(path, format);
}

bool editWithEngine(const QString& path, const std::function<void(Exiv2::Image&)>& edit)
{
    try
    {
        PictavoIface::Engine::ImagePtr image = PictavoIface::Engine::openLocalFile(path);
        image->readMetadata();
        // An exception from the callback ends in the catch below too, before anything is written
        // back.
        edit(*image);
        image->writeMetadata();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

PictavoIface::Engine::ImagePtr readWithEngine(const QString& path)
{
    try
    {
        PictavoIface::Engine::ImagePtr image = PictavoIface::Engine::openLocalFile(path);
        image->readMetadata();
        return image;
    }
    catch (...)
    {
        return nullptr;
    }
}

QByteArray runProgram(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
    {
        process.kill();
        // Waits for the killed program to end, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

ProcessRun runProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                      int timeoutMs)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForFinished(timeoutMs))
    {
        process.kill();
        process.waitForFinished();
        // A timeout and a program that could not start both give the defaults: exit code -1 and
        // empty streams, whatever was printed before.
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace TestSupport

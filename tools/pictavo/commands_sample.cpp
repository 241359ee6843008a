// pictavo sample: writes a small generated JPEG to try the other commands on.

#include "commands.h"

#include <pictavo/pictavo.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

using PictavoIface::Pictavo;

namespace
{

// Paints a colour gradient with a yellow rectangle in memory, which runSample saves as a JPEG at
// the one path given, creating its folder first.
QImage sampleImage()
{
    QImage image(320, 240, QImage::Format_RGB32);
    // Red grows from 0 at x = 0 to 255 at x = 319, green likewise down to y = 239. Multiplying
    // first matters: x / 319 would be 0 up to the last column.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 319, y * 255 / 239, 128));
    QPainter painter(&image);
    painter.fillRect(20, 20, 80, 60, Qt::yellow);
    return image;
}

int runSample(const Tool::Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return Tool::usageError(arguments.command, QStringLiteral("give exactly one OUTPUT file"));
    const QString path = arguments.positional.first();
    // The result is not tested here; if the folder is still missing, save() fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!sampleImage().save(path, "JPEG"))
    {
        Tool::err() << "pictavo: " << path << ": cannot write the sample image\n";
        return Tool::ExitFailed;
    }
    Tool::out() << path << '\n';
    return Tool::ExitOk;
}

const Tool::Registration registration({
    QStringLiteral("sample"),
    QStringLiteral("sample OUTPUT.jpg"),
    QStringLiteral("write a generated sample JPEG to try the other commands on"),
    QStringLiteral("Writes a generated 320 x 240 JPEG to OUTPUT.jpg."),
    {},
    runSample,
});

} // namespace

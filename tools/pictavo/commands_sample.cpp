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

QImage sampleImage()
{
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 319, y * 255 / 239, 128));
    QPainter painter(&image);
    painter.fillRect(20, 20, 80, 60, Qt::yellow);
    return image;
}

int runSample(const QStringList& arguments)
{
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1Char('-')))
    {
        Tool::err() << "Usage: pictavo sample OUTPUT.jpg\n";
        return Tool::ExitUsage;
    }
    const QString path = arguments.first();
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
    QStringLiteral("sample OUTPUT.jpg       write a generated sample JPEG"),
    QStringLiteral("Writes a generated 320 x 240 JPEG to OUTPUT.jpg."),
    runSample,
});

} // namespace

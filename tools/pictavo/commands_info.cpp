// pictavo info: what the library knows about each file.

#include "commands.h"

using PictavoIface::Pictavo;

namespace
{

int runInfo(const Tool::Arguments& arguments)
{
    if (arguments.positional.isEmpty())
        return Tool::usageError(arguments.command, QStringLiteral("no file given"));

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        const Pictavo& container = job.container;
        const QSize size = container.getPixelSize();
        const QString sidecar = Pictavo::sidecarPath(job.file);
        const bool hasSidecar = Pictavo::hasSidecar(job.file);

        QStringList present;
        if (container.hasComments())
            present << QStringLiteral("comment");
        if (container.hasExif())
            present << QStringLiteral("Exif");
        if (container.hasIptc())
            present << QStringLiteral("IPTC");
        if (container.hasXmp())
            present << QStringLiteral("XMP");

        job.field(QStringLiteral("MIME type"), container.getMimeType());
        job.field(QStringLiteral("Pixel size"), QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
        job.field(QStringLiteral("Metadata"), container.isEmpty() ? QStringLiteral("none")
                                                                  : present.join(QLatin1String(", ")));
        job.field(QStringLiteral("Sidecar"), sidecar + (hasSidecar ? QLatin1String(" (exists)")
                                                                   : QLatin1String(" (none)")));

        job.json = QJsonObject{
            {QStringLiteral("mimeType"), container.getMimeType()},
            {QStringLiteral("pixelSize"), QJsonObject{{QStringLiteral("width"), size.width()},
                                                      {QStringLiteral("height"), size.height()}}},
            {QStringLiteral("isEmpty"), container.isEmpty()},
            {QStringLiteral("hasComments"), container.hasComments()},
            {QStringLiteral("hasExif"), container.hasExif()},
            {QStringLiteral("hasIptc"), container.hasIptc()},
            {QStringLiteral("hasXmp"), container.hasXmp()},
            {QStringLiteral("sidecarPath"), sidecar},
            {QStringLiteral("hasSidecar"), hasSidecar},
        };
        return true;
    });
}

const Tool::Registration registration({
    QStringLiteral("info"),
    QStringLiteral("info [OPTIONS] FILE..."),
    QStringLiteral("what the library knows about each file"),
    QStringLiteral("Prints the MIME type, the pixel size, which kinds of metadata are present\n"
                   "and the XMP sidecar path of each FILE."),
    Tool::readingOptions(),
    runInfo,
});

} // namespace

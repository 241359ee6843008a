// pictavo info: what a container knows about each file.

#include "commands.h"

#include <pictavo/pictavo.h>

#include <QFileInfo>

using PictavoIface::Pictavo;

namespace
{

const char* yesNo(bool value)
{
    return value ? "yes" : "no";
}

int runInfo(const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments)
    {
        if (argument.startsWith(QLatin1Char('-')))
        {
            Tool::err() << "pictavo info: unknown option '" << argument << "'\n";
            return Tool::ExitUsage;
        }
        files << argument;
    }
    if (files.isEmpty())
    {
        Tool::err() << "pictavo info: no file given\n";
        return Tool::ExitUsage;
    }

    int rc = Tool::ExitOk;
    for (const QString& file : files)
    {
        Pictavo container;
        if (!container.load(file))
        {
            Tool::err() << "pictavo: " << file << ": cannot read metadata\n";
            rc = Tool::ExitFailed;
            continue;
        }
        const QSize size = container.getPixelSize();
        const QString sidecar = Pictavo::sidecarPath(file);
        QTextStream& out = Tool::out();
        out << file << '\n'
            << "  MIME type:   " << container.getMimeType() << '\n'
            << "  Pixel size:  " << size.width() << " x " << size.height() << '\n'
            << "  Empty:       " << yesNo(container.isEmpty()) << '\n'
            << "  Sidecar:     " << sidecar << (Pictavo::hasSidecar(file) ? " (exists)" : " (none)") << '\n';
    }
    return rc;
}

const Tool::Registration registration({
    QStringLiteral("info"),
    QStringLiteral("info FILE...            what the library knows about each file"),
    QStringLiteral("Prints the MIME type, pixel size, which metadata families are present\n"
                   "and the XMP sidecar path of each FILE."),
    runInfo,
});

} // namespace

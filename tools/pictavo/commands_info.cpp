// SPDX-License-Identifier: GPL-2.0-or-later
// pictavo info: what the library knows about each file.

#include "commands.h"

using PictavoIface::Pictavo;

namespace
{

/// Null when nothing tells the workspace.
QString colorWorkSpaceName(Pictavo::ImageColorWorkSpace workspace)
{
    // There is no default label, so a compiler that checks enum switches can point out a workspace
    // added later. Unspecified, and any value outside the four cases, reaches the null return,
    // which runInfo tests to print "none".
    switch (workspace)
    {
        case Pictavo::ColorSpaceSRGB:
            return QStringLiteral("sRGB");
        case Pictavo::ColorSpaceAdobeRGB:
            return QStringLiteral("Adobe RGB");
        case Pictavo::ColorSpaceUncalibrated:
            return QStringLiteral("uncalibrated");
        case Pictavo::ColorSpaceUnspecified:
            break;
    }
    return QString();
}

// Handles every FILE with read access and builds two outputs side by side: text lines through
// job.field() and an object in job.json. A value the metadata lacks is no failure, so the callback
// returns true on every path.
int runInfo(const Tool::Arguments& arguments)
{
    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        const Pictavo& container = job.container;
        const QSize size = container.getPixelSize();
        // The path is reported whether or not the sidecar exists; hasSidecar carries that answer
        // separately.
        const QString sidecar = Pictavo::sidecarPath(job.file);
        const bool hasSidecar = Pictavo::hasSidecar(job.file);

        // The order of these tests is the order of the printed list: a file with XMP and Exif
        // gives "Exif, XMP".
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
        job.field(QStringLiteral("Pixel size"), Tool::sizeText(size));
        job.field(QStringLiteral("Metadata"),
                  container.isEmpty() ? QStringLiteral("none") : present.join(QLatin1String(", ")));
        job.field(QStringLiteral("Sidecar"),
                  sidecar + (hasSidecar ? QLatin1String(" (exists)") : QLatin1String(" (none)")));

        // This assignment replaces the whole object. Keys inserted into job.json before it would
        // be lost, so the add...Fields() helpers and the inserts below have to come after.
        job.json = QJsonObject{
            {QStringLiteral("mimeType"), container.getMimeType()},
            {QStringLiteral("pixelSize"), Tool::sizeObject(size)},
            {QStringLiteral("isEmpty"), container.isEmpty()},
            {QStringLiteral("hasComments"), container.hasComments()},
            {QStringLiteral("hasExif"), container.hasExif()},
            {QStringLiteral("hasIptc"), container.hasIptc()},
            {QStringLiteral("hasXmp"), container.hasXmp()},
            {QStringLiteral("sidecarPath"), sidecar},
            {QStringLiteral("hasSidecar"), hasSidecar},
        };

        Tool::addDateFields(job);
        Tool::addOrientationFields(job);
        const QSize dimensions = container.getImageDimensions();
        // A default-constructed QSize is -1 x -1, which counts as absent here. A size of 0 x 0
        // passes the test and is printed as a size.
        const bool hasDimensions = dimensions.width() >= 0 && dimensions.height() >= 0;
        job.field(QStringLiteral("Dimensions"), hasDimensions ? Tool::sizeText(dimensions) : QStringLiteral("none"));
        // Both branches are made QJsonValue so that the conditional has one type; the
        // default-constructed one is JSON null, which keeps the key present.
        job.json.insert(QStringLiteral("dimensions"),
                        hasDimensions ? QJsonValue(Tool::sizeObject(dimensions)) : QJsonValue());
        const Pictavo::ImageColorWorkSpace workspace = container.getImageColorWorkSpace();
        const QString workspaceName = colorWorkSpaceName(workspace);
        job.field(QStringLiteral("Colour space"), workspaceName.isNull() ? QStringLiteral("none") : workspaceName);
        // JSON gets the enum's number here and its name below. Both are null together, because
        // both depend on workspaceName.
        job.json.insert(QStringLiteral("colorWorkSpace"),
                        workspaceName.isNull() ? QJsonValue() : QJsonValue(int(workspace)));
        job.json.insert(QStringLiteral("colorWorkSpaceName"),
                        workspaceName.isNull() ? QJsonValue() : QJsonValue(workspaceName));
        Tool::addGPSFields(job);
        return true;
    });
}

// The lambda is called on the spot, so the command is built while this namespace-scope object is
// initialized.
const Tool::Registration registration([] {
    Tool::Command command;
    command.name = QStringLiteral("info");
    command.synopsis = QStringLiteral("info [OPTIONS] FILE...");
    command.summary = QStringLiteral("what the library knows about each file");
    command.help = QStringLiteral("Prints the MIME type, the pixel size, which kinds of metadata are present\n"
                                  "and the XMP sidecar path of each FILE, then what the metadata says of the\n"
                                  "picture: date and time, digitization time, orientation, dimensions, colour\n"
                                  "workspace and GPS position (null in JSON where absent).");
    // runInfo asks for read access only, so the options for writing are left out.
    command.options = Tool::readingOptions();
    command.needsFiles = true;
    command.run = runInfo;
    return command;
}());

} // namespace

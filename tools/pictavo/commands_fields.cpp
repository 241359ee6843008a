// SPDX-License-Identifier: GPL-2.0-or-later
// Fields photo managers edit every day: pictavo rating, label and regions.

#include "commands.h"

#include <algorithm>
#include <cmath>

using PictavoIface::Pictavo;
using PictavoIface::PictavoRegion;
using PictavoIface::PictavoRegionList;

namespace
{

// ---- rating ----

int runRating(const Tool::Arguments& arguments)
{
    // The value is checked once, before runFiles() loads anything, so a bad N is a usage error
    // that leaves every file as it was. "3" passes; "6", "three" and an empty value do not.
    if (arguments.isSet(QStringLiteral("set")))
    {
        bool isNumber = false;
        const int rating = arguments.value(QStringLiteral("set")).toInt(&isNumber);
        if (!isNumber || rating < Pictavo::RatingRejected || rating > Pictavo::RatingMaximum)
            return Tool::usageError(arguments.command,
                                    QStringLiteral("--set takes -1 (rejected), 0 (unrated) or 1 to 5 stars"));
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [rating](Tool::FileJob& job) {
            // fail() is reached only when the setter returns false; it stores the reason and
            // returns false itself, so the lambda's result is right either way.
            return job.container.setImageRating(rating) || job.fail(QStringLiteral("cannot set the rating"));
        });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        const int rating = job.container.getImageRating();
        // Unset is kept apart from 0: a file without a rating prints "none" and gives null in
        // JSON, while a recorded 0 prints "0" and gives the number 0.
        const bool recorded = rating != Pictavo::RatingUnset;
        job.lines << (!recorded                           ? QStringLiteral("none")
                      : rating == Pictavo::RatingRejected ? QStringLiteral("-1 (rejected)")
                                                          : QString::number(rating));
        job.json.insert(QStringLiteral("rating"), recorded ? QJsonValue(rating) : QJsonValue());
        return true;
    });
}

// ---- label ----

int runLabel(const Tool::Arguments& arguments)
{
    if (arguments.isSet(QStringLiteral("set")) || arguments.isSet(QStringLiteral("remove")))
    {
        // A removal is a write of the null string, so --set and --remove share one path. The two
        // cannot meet here, since the command declares them exclusive.
        const QString label =
            arguments.isSet(QStringLiteral("remove")) ? QString() : arguments.value(QStringLiteral("set"));
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [&label](Tool::FileJob& job) {
            // Compared before anything is written: setting "Red" on a file already labelled "Red"
            // counts as unchanged. Qt treats a null and an empty string as equal, so --remove on a
            // file without a label is unchanged too.
            job.unchanged = job.container.getImageColorLabel() == label
                            || (label.isEmpty() && job.container.getImageColorLabel().isNull());
            // The order of the terms matters: an unchanged file succeeds without calling the
            // setter, and the failure is recorded only when the setter was called and returned
            // false.
            return job.unchanged || job.container.setImageColorLabel(label)
                   || job.fail(QStringLiteral("cannot write the label"));
        });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        const QString label = job.container.getImageColorLabel();
        // Tests for null, not for empty: no label gives no line and null in JSON, while an empty
        // label that is present gives an empty line and "".
        if (!label.isNull())
            job.lines << label;
        job.json.insert(QStringLiteral("label"), label.isNull() ? QJsonValue() : QJsonValue(label));
        return true;
    });
}

// ---- regions ----

/// "X,Y,W,H": the top left corner and the size, normalised to the stored
/// image. False unless each part is a finite number and the area lies in it.
bool parseArea(const QString& text, QRectF* area)
{
    // Empty parts are kept by split(), so "0.1,,0.3,0.4" still has four parts and fails on the
    // second one as no number, rather than shifting the others.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    double numbers[4];
    for (int i = 0; i < 4; ++i)
    {
        bool ok = false;
        numbers[i] = parts.at(i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(numbers[i]) || numbers[i] < 0.0 || numbers[i] > 1.0)
            return false;
    }
    *area = QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
    // Each number being at most 1 does not keep the area inside the image. "0.1,0.2,0.3,0.4" ends
    // at 0.4 and 0.6 and passes; "0.8,0,0.3,1" ends at 1.1 on the right and fails. For QRectF,
    // right() is exactly x plus width. The area is already assigned at this point, so a caller
    // must go by the result and not by the rectangle.
    return area->right() <= 1.0 && area->bottom() <= 1.0;
}

QString number(double value)
{
    // Six significant digits without trailing zeros, for text output only: 0.25 stays "0.25" and a
    // third becomes "0.333333". JSON gets the unrounded doubles.
    return QString::number(value, 'g', 6);
}

int runRegions(const Tool::Arguments& arguments)
{
    const bool add = arguments.isSet(QStringLiteral("add"));
    // Exclusive groups can only forbid options together, not require one for another, so this
    // dependency is checked here. It also covers --remove and plain listing: "--remove Anna --type
    // Pet" is refused with "--type goes with --add".
    for (const char* option : {"name", "type", "description"})
        if (arguments.isSet(QLatin1String(option)) && !add)
            return Tool::usageError(arguments.command,
                                    QStringLiteral("--%1 goes with --add").arg(QLatin1String(option)));

    if (add)
    {
        PictavoRegion region;
        // The region is built once, before any file is loaded, and then appended to every file
        // given. A malformed area thus stops the command with no file changed.
        if (!parseArea(arguments.value(QStringLiteral("add")), &region.area))
            return Tool::usageError(arguments.command,
                                    QStringLiteral("--add takes X,Y,W,H: the top left corner and the size, "
                                                   "each from 0 to 1 of the stored image"));
        // Only an absent --type gives "Face"; isSet() tells that apart from a type given as an
        // empty string, which is kept. Name and description stay null when they are not given.
        region.type =
            arguments.isSet(QStringLiteral("type")) ? arguments.value(QStringLiteral("type")) : QStringLiteral("Face");
        region.name = arguments.value(QStringLiteral("name"));
        region.description = arguments.value(QStringLiteral("description"));
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [&region](Tool::FileJob& job) {
            // The list as it is read, Microsoft People regions included, so
            // that adding one keeps what was shown before.
            PictavoRegionList regions = job.container.getImageRegions();
            // Appended without looking for an equal region, so running the same --add twice stores
            // it twice. The new region becomes the last one, and the numbers of the others stay as
            // they were listed.
            regions << region;
            // The setter takes the complete list together with the dimensions it applies to, so
            // the dimensions read from this file are handed back with it.
            return job.container.setImageRegions(regions, job.container.getImageRegionsDimensions())
                   || job.fail(QStringLiteral("cannot write the regions"));
        });
    }

    if (arguments.isSet(QStringLiteral("remove")))
    {
        const QString which = arguments.value(QStringLiteral("remove"));
        bool isIndex = false;
        // A value that parses as an integer is always a position, never a name: "2" means the
        // second region even when some region is called "2". The choice is made once and holds for
        // all files.
        const int index = which.toInt(&isIndex);
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [=](Tool::FileJob& job) {
            PictavoRegionList regions = job.container.getImageRegions();
            const int before = regions.size();
            if (isIndex)
            {
                // The range depends on the file, so this is a failure of that file and not a usage
                // error. With three regions, 1 to 3 are valid; 0 and 4 are reported as missing.
                if (index < 1 || index > regions.size())
                    return job.fail(QStringLiteral("there is no region %1").arg(index));
                // N counts from 1 as in the listing, which reads the same list in the same order.
                // After a removal the later regions move up: with region 1 gone, the former 2 is
                // listed as 1.
                regions.removeAt(index - 1);
            }
            else
            {
                // remove_if() moves the regions to keep to the front, in their order, and returns
                // where they end; erase() cuts off the rest. Without erase() the list would keep
                // its old length. The name must match exactly, including case.
                regions.erase(std::remove_if(regions.begin(), regions.end(),
                                             [&which](const PictavoRegion& r) { return r.name == which; }),
                              regions.end());
            }
            // Only a name that matched nothing leaves the size as it was. That counts as success
            // with nothing to save, unlike a number out of range, which fails the file.
            job.unchanged = regions.size() == before;
            return job.unchanged || job.container.setImageRegions(regions, job.container.getImageRegionsDimensions())
                   || job.fail(QStringLiteral("cannot write the regions"));
        });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        const PictavoRegionList regions = job.container.getImageRegions();
        const QSize dimensions = job.container.getImageRegionsDimensions();
        QJsonArray list;
        int index = 0;
        for (const PictavoRegion& region : regions)
        {
            // Numbered from 1, so the number shown is the one --remove takes. The free texts are
            // appended below rather than passed through arg(), so a "%1" within a name is not
            // taken for a place to fill in.
            QString line = QStringLiteral("%1: x=%2 y=%3 w=%4 h=%5")
                               .arg(++index)
                               .arg(number(region.area.x()), number(region.area.y()), number(region.area.width()),
                                    number(region.area.height()));
            if (!region.type.isEmpty())
                line += QLatin1String(" type=") + region.type;
            if (!region.name.isEmpty())
                line += QLatin1String(" name=") + region.name;
            // Line breaks become spaces on a copy, so that each region stays on one line of text
            // output. The JSON object below takes the description as it was read.
            if (!region.description.isEmpty())
                line += QLatin1String(" description=")
                        + QString(region.description).replace(QLatin1Char('\n'), QLatin1Char(' '));
            job.lines << line;
            // Every key is present for each region, also where the text line leaves an empty type,
            // name or description out. A region's position in the array is its number less one.
            list.append(QJsonObject{
                {QStringLiteral("x"), region.area.x()},
                {QStringLiteral("y"), region.area.y()},
                {QStringLiteral("width"), region.area.width()},
                {QStringLiteral("height"), region.area.height()},
                {QStringLiteral("type"), region.type},
                {QStringLiteral("name"), region.name},
                {QStringLiteral("description"), region.description},
            });
        }
        // Set even without regions, as an empty array, so a reader of the JSON need not test for
        // the key. Unknown dimensions become null instead of a size with negative numbers.
        job.json.insert(QStringLiteral("regions"), list);
        job.json.insert(QStringLiteral("appliedToDimensions"),
                        dimensions.isValid() ? QJsonValue(Tool::sizeObject(dimensions)) : QJsonValue());
        return true;
    });
}

const Tool::Registration ratingRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("rating");
    command.synopsis = QStringLiteral("rating [OPTIONS] FILE... [--set N]");
    command.summary = QStringLiteral("print or set the star rating");
    command.help = QStringLiteral("Prints the star rating of each FILE: 1 to 5 stars, 0 unrated, -1 rejected, or\n"
                                  "\"none\". It is read from Xmp.xmp.Rating, else the Exif rating, else the percent\n"
                                  "ratings Windows writes. With --set, writes N to all of them (the percent scale\n"
                                  "as 1, 25, 50, 75, 99; a rejected picture is unrated on the scales without one).");
    command.options = Tool::readingAndWritingOptions();
    command.options.prepend({QStringLiteral("set"),
                             QStringLiteral("N"),
                             QStringLiteral("write rating N: -1 (rejected), 0 (unrated), 1 to 5 stars"),
                             {}});
    // runCommand() refuses a call without a file before runRating() starts, so the work may pass
    // the operands on unchecked.
    command.needsFiles = true;
    command.run = runRating;
    return command;
}());

const Tool::Registration labelRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("label");
    command.synopsis = QStringLiteral("label [OPTIONS] FILE... [--set TEXT | --remove]");
    command.summary = QStringLiteral("print, set or remove the colour label");
    command.help = QStringLiteral("Prints the colour label of each FILE (Xmp.xmp.Label, free text such as Red).\n"
                                  "With --set, writes TEXT; with --remove, removes it.");
    command.options = Tool::readingAndWritingOptions();
    command.options.prepend({QStringLiteral("remove"), QString(), QStringLiteral("remove the label"), {}});
    command.options.prepend(
        {QStringLiteral("set"), QStringLiteral("TEXT"), QStringLiteral("write TEXT as the label"), {}});
    command.needsFiles = true;
    // runLabel() relies on this group: it tests --remove first and would otherwise silently ignore
    // a TEXT given beside it.
    command.exclusiveOptions = {{QStringLiteral("set"), QStringLiteral("remove")}};
    command.run = runLabel;
    return command;
}());

const Tool::Registration regionsRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("regions");
    command.synopsis = QStringLiteral("regions [OPTIONS] FILE... [--add X,Y,W,H [--name NAME] [--type TYPE] "
                                      "[--description TEXT] | --remove N|NAME]");
    command.summary = QStringLiteral("list, add or remove face and other regions");
    command.help = QStringLiteral("Lists the regions of each FILE, one per line, numbered from 1: the MWG regions,\n"
                                  "else Microsoft's People regions. x and y are the top left corner, w and h the\n"
                                  "size, each from 0 to 1 of the image as stored (before the orientation is\n"
                                  "applied). --add appends a region (type Face unless --type is given); --remove\n"
                                  "takes region N out, or every region named NAME. Writing stores the list as\n"
                                  "MWG regions.");
    command.options = Tool::readingAndWritingOptions();
    // Each prepend pushes the earlier ones back, so these calls run from last to first: the
    // finished list starts with add, name, type, description, remove, followed by the shared
    // options.
    command.options.prepend({QStringLiteral("remove"),
                             QStringLiteral("N|NAME"),
                             QStringLiteral("remove region N, or the regions named NAME"),
                             {}});
    command.options.prepend({QStringLiteral("description"),
                             QStringLiteral("TEXT"),
                             QStringLiteral("with --add, the region's description"),
                             {}});
    command.options.prepend({QStringLiteral("type"),
                             QStringLiteral("TYPE"),
                             QStringLiteral("with --add, the region's type: Face (default), Pet, Focus, BarCode"),
                             {}});
    command.options.prepend(
        {QStringLiteral("name"), QStringLiteral("NAME"), QStringLiteral("with --add, the person or pet shown"), {}});
    command.options.prepend({QStringLiteral("add"),
                             QStringLiteral("X,Y,W,H"),
                             QStringLiteral("add a region: top left corner and size, 0 to 1 of the stored image"),
                             {}});
    command.needsFiles = true;
    // Needed because runRegions() handles --add first and returns, so a --remove beside it would
    // go unnoticed. The options that only go with --add are not in a group; runRegions() checks
    // them itself.
    command.exclusiveOptions = {{QStringLiteral("add"), QStringLiteral("remove")}};
    command.run = runRegions;
    return command;
}());

} // namespace

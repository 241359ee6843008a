// pictavo comment: the file comment (the one a JPEG holds beside Exif, IPTC and XMP).

#include "commands.h"

using PictavoIface::Pictavo;

namespace
{

int runComment(const Tool::Arguments& arguments)
{
    if (arguments.positional.isEmpty())
        return Tool::usageError(arguments.command, QStringLiteral("no file given"));

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        const QString comment = job.container.getCommentsDecoded();
        if (!comment.isNull())
            job.lines << comment.split(QLatin1Char('\n'));
        job.json.insert(QStringLiteral("comment"), comment.isNull() ? QJsonValue() : QJsonValue(comment));
        return true;
    });
}

const Tool::Registration registration({
    QStringLiteral("comment"),
    QStringLiteral("comment [OPTIONS] FILE..."),
    QStringLiteral("print the decoded file comment"),
    QStringLiteral("Prints the file comment of each FILE, decoded as UTF-8 when it looks like\n"
                   "UTF-8 and with the local 8-bit encoding otherwise. A file without a comment\n"
                   "prints nothing (null in JSON)."),
    {Tool::jsonOption()},
    runComment,
});

} // namespace

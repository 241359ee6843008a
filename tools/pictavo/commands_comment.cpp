// SPDX-License-Identifier: GPL-2.0-or-later
// pictavo comment: the file comment (the one a JPEG holds beside Exif, IPTC and XMP).

#include "commands.h"

using PictavoIface::Pictavo;

namespace
{

// Makes one pass over the files, writing when --set or --clear is given and reading otherwise.
// runFiles() loads, saves and reports; the lambdas here only touch one container. They may borrow
// local variables because runFiles() returns the exit code only after the last file.
int runComment(const Tool::Arguments& arguments)
{
    const bool set = arguments.isSet(QStringLiteral("set"));
    const bool clear = arguments.isSet(QStringLiteral("clear"));

    if (set || clear)
    {
        // Stored as UTF-8, which is what the reader recognises first.
        const QByteArray text = arguments.value(QStringLiteral("set")).toUtf8();
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [&text, clear](Tool::FileJob& job) {
            if (clear)
            {
                // Asked before the clearing, while the container still shows whether there was a
                // comment; a file without one is then reported as unchanged.
                job.unchanged = !job.container.hasComments();
                return job.container.clearComments();
            }
            return job.container.setComments(text);
        });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
        const QString comment = job.container.getCommentsDecoded();
        // Null means no comment: no line, and null in JSON. A comment that is empty but not null
        // still gives one empty line and "". "a\nb" becomes two lines.
        if (!comment.isNull())
            job.lines << comment.split(QLatin1Char('\n'));
        job.json.insert(QStringLiteral("comment"), comment.isNull() ? QJsonValue() : QJsonValue(comment));
        return true;
    });
}

const Tool::Registration registration([] {
    Tool::Command command;
    command.name = QStringLiteral("comment");
    command.synopsis = QStringLiteral("comment [OPTIONS] FILE... [--set TEXT | --clear]");
    command.summary = QStringLiteral("print, set or clear the file comment");
    command.help = QStringLiteral("Prints the file comment of each FILE, decoded as UTF-8 when it looks like\n"
                                  "UTF-8 and with the local 8-bit encoding otherwise. A file without a comment\n"
                                  "prints nothing (null in JSON). With --set or --clear, writes each FILE.");
    command.options = Tool::readingAndWritingOptions();
    command.options.prepend({QStringLiteral("clear"), QString(), QStringLiteral("remove the comment"), {}});
    // Prepended after "clear", so --set comes first in the option list.
    command.options.prepend(
        {QStringLiteral("set"), QStringLiteral("TEXT"), QStringLiteral("store TEXT (as UTF-8) as the comment"), {}});
    command.needsFiles = true;
    // Because of this group the write lambda can test clear alone: --set is never given beside it.
    command.exclusiveOptions = {{QStringLiteral("set"), QStringLiteral("clear")}};
    command.run = runComment;
    return command;
}());

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures inside the files: pictavo thumbnail and pictavo previews.

#include "commands.h"

#include <pictavo/pictavopreviews.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using PictavoIface::Pictavo;
using PictavoIface::PictavoPreviews;

namespace
{

/// Where the picture taken from @p file goes: @p target itself for one file,
/// else a file named after @p file inside the directory @p target.
QString outputPath(const QString& target, const QString& file, const QString& suffix, bool severalFiles)
{
    // A single FILE may still name a directory, and then gets a generated name. The source's
    // extension is kept in that name: target "out" and file "a/x.jpg" with "-thumbnail.jpg" give
    // "out/x.jpg-thumbnail.jpg", so x.jpg and x.png do not collide.
    if (!severalFiles && !QFileInfo(target).isDir())
        return target;
    return QDir(target).filePath(QFileInfo(file).fileName() + suffix);
}

/// Writes @p bytes to a new file at @p path; false with the reason in @p why.
/// Whatever is already there is never written through: without @p replace
/// the write is refused, with it the entry itself (a file or a link, which
/// is not followed) is removed and a new file made in its place. O_EXCL
/// makes the creation fail on any entry, a link planted meanwhile too.
bool writeNewFile(const QString& path, const QByteArray& bytes, bool replace, QString* why)
{
    // The POSIX calls below take bytes, so the name is converted once and the same bytes are used
    // for every open, stat and unlink.
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // The mode is only the upper limit; the process's umask takes bits away from it.
    int descriptor = ::open(name.constData(), flags, 0666);
    // Only an existing entry leads to a second attempt. Other errors, such as a missing directory
    // or no permission, go straight to the report below.
    if (descriptor < 0 && errno == EEXIST && replace)
    {
        struct stat status;
        // lstat() looks at a link itself and unlink() removes the link, so its target stays as it
        // is. Directories are left alone. The second open uses the same flags, so an entry that
        // appears in between makes it fail rather than be overwritten.
        if (::lstat(name.constData(), &status) == 0 && !S_ISDIR(status.st_mode) && ::unlink(name.constData()) == 0)
            descriptor = ::open(name.constData(), flags, 0666);
    }
    if (descriptor < 0)
    {
        *why = errno == EEXIST ? QStringLiteral("it exists (--force replaces it)")
                               : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    qint64 written = 0;
    // write() may take fewer bytes than offered, so the loop continues from the count reached:
    // 5000 bytes of which 4096 were taken leave 904 for the next call. With empty bytes the loop
    // is not entered and an empty file is made.
    while (written < bytes.size())
    {
        const ssize_t n = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        // A signal that arrives before anything was written is not an error, and the same bytes
        // are offered again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero has to end the loop as well, or it would repeat without progress. The short count
        // then makes the check after close() fail.
        if (n <= 0)
            break;
        written += n;
    }
    // Some file systems report a write error only on closing, so the result counts towards
    // success. close() is called before the check so that the descriptor is released on failure
    // too.
    const bool closed = ::close(descriptor) == 0;
    if (written != bytes.size() || !closed)
    {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

// Takes one of three routes: store a picture, remove the thumbnail, or show it and optionally
// extract it. The checks of the arguments come before any FILE is opened.
int runThumbnail(const Tool::Arguments& arguments)
{
    const QStringList& files = arguments.positional;
    const bool set = arguments.isSet(QStringLiteral("set"));
    const bool remove = arguments.isSet(QStringLiteral("remove"));
    const QString extract = arguments.value(QStringLiteral("extract"));
    // Several thumbnails cannot share one output file. The directory must exist already; unlike
    // runPreviews, this command does not create it.
    if (!extract.isNull() && files.size() > 1 && !QFileInfo(extract).isDir())
        return Tool::usageError(arguments.command, QStringLiteral("--extract with several files needs a directory"));

    if (set)
    {
        // The picture to store is read whole: a FIFO or a device would block
        // or never end.
        const QFileInfo source(arguments.value(QStringLiteral("set")));
        // A path that does not exist passes this test and is reported by the image check below,
        // which names it as unreadable.
        if (source.exists() && !source.isFile())
            return Tool::usageError(arguments.command,
                                    QStringLiteral("'%1' is not a regular file").arg(source.filePath()));
        // The image is decoded once, ahead of the run, so an unreadable picture stops the command
        // before any FILE is changed, and every FILE receives the same thumbnail.
        const QImage thumbnail(arguments.value(QStringLiteral("set")));
        if (thumbnail.isNull())
            return Tool::usageError(
                arguments.command,
                QStringLiteral("cannot read the image '%1'").arg(arguments.value(QStringLiteral("set"))));
        return Tool::runFiles(arguments, files, Tool::Access::Write, [&thumbnail](Tool::FileJob& job) {
            return job.container.setExifThumbnail(thumbnail) || job.fail(QStringLiteral("cannot set the thumbnail"));
        });
    }
    if (remove)
    {
        return Tool::runFiles(arguments, files, Tool::Access::Write, [](Tool::FileJob& job) {
            // Must be asked before the removal, since afterwards there would be no thumbnail
            // either way. The argument is the upright flag, which has no bearing on whether one
            // exists.
            job.unchanged = job.container.getExifThumbnail(false).isNull();
            return job.container.removeExifThumbnail() || job.fail(QStringLiteral("cannot remove the thumbnail"));
        });
    }

    const bool upright = arguments.isSet(QStringLiteral("upright"));
    const bool force = arguments.isSet(QStringLiteral("force"));
    // Holds the paths this run has written. It lives outside the callback so that it carries over
    // from one FILE to the next.
    QSet<QString> written;
    return Tool::runFiles(arguments, files, Tool::Access::Read, [&](Tool::FileJob& job) {
        // The size reported below is that of the returned image, so --upright affects it even
        // without --extract: 160 x 120 turned a quarter is shown as 120 x 160.
        const QImage thumbnail = job.container.getExifThumbnail(upright);
        job.json.insert(QStringLiteral("thumbnail"),
                        thumbnail.isNull() ? QJsonValue() : Tool::sizeObject(thumbnail.size()));
        if (thumbnail.isNull())
        {
            job.field(QStringLiteral("Thumbnail"), QStringLiteral("none"));
            // Having no thumbnail is a normal answer when only looking, but a failure when
            // --extract asked for one. The JSON null is set before this point in both cases.
            return extract.isNull() || job.fail(QStringLiteral("no thumbnail to extract"));
        }
        job.field(QStringLiteral("Thumbnail"), Tool::sizeText(thumbnail.size()));
        if (extract.isNull())
            return true;
        const QString path = outputPath(extract, job.file, QStringLiteral("-thumbnail.jpg"), files.size() > 1);
        // The JPEG is encoded in memory first. If that fails, nothing has been created, and with
        // --force the file already there has not been removed.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QString why;
        // This test comes first because --force would otherwise let x.jpg from a second directory
        // replace the thumbnail just written for the first.
        if (written.contains(path))
            why = QStringLiteral("written for an earlier file of the same name");
        else if (!buffer.open(QIODevice::WriteOnly) || !thumbnail.save(&buffer, "JPEG"))
            why = QStringLiteral("cannot encode the thumbnail");
        else if (writeNewFile(path, bytes, force, &why))
            written.insert(path);
        // An empty reason is the sign of success, so each failing branch of the chain above has to
        // fill it in.
        if (!why.isEmpty())
            return job.fail(QStringLiteral("cannot write %1: %2").arg(path, why));
        job.field(QStringLiteral("Written to"), path);
        job.json.insert(QStringLiteral("extractedTo"), path);
        return true;
    });
}

// Lists the previews of each FILE and, with --extract, writes each one out during the same pass.
// The FILEs themselves are only read.
int runPreviews(const Tool::Arguments& arguments)
{
    const QStringList& files = arguments.positional;
    const QString directory = arguments.value(QStringLiteral("extract"));
    // mkpath() creates missing parents as well and succeeds if the directory is already there, so
    // a repeated run is fine. It happens once, before any FILE is read.
    if (!directory.isNull() && !QDir().mkpath(directory))
        return Tool::usageError(arguments.command, QStringLiteral("cannot create the directory '%1'").arg(directory));

    const bool force = arguments.isSet(QStringLiteral("force"));
    // Two FILEs of one name (a/x.jpg, b/x.jpg) give the same output names:
    // the later one is refused rather than replacing what the run just wrote.
    QSet<QString> written;
    return Tool::runFiles(arguments, files, Tool::Access::Read, [&](Tool::FileJob& job) {
        PictavoPreviews previews(job.file);
        QJsonArray list;
        for (int i = 0; i < previews.count(); ++i)
        {
            // The index starts at 0 and is the same number that appears in the output name, so a
            // JSON entry can be matched with its file.
            QJsonObject preview{
                {QStringLiteral("index"), i},
                {QStringLiteral("mimeType"), previews.mimeType(i)},
                {QStringLiteral("fileExtension"), previews.fileExtension(i)},
                {QStringLiteral("dataSize"), previews.dataSize(i)},
                {QStringLiteral("width"), previews.width(i)},
                {QStringLiteral("height"), previews.height(i)},
            };
            // The arg() call with two strings fills both places in one step, so a percent sign in
            // the first cannot be taken for the place of the second. A line looks like "0:
            // image/jpeg (.jpg), 5000 bytes, 160 x 120".
            job.lines << QStringLiteral("%1: %2 (%3), %4 bytes, %5 x %6")
                             .arg(i)
                             .arg(previews.mimeType(i), previews.fileExtension(i))
                             .arg(previews.dataSize(i))
                             .arg(previews.width(i))
                             .arg(previews.height(i));
            if (!directory.isNull())
            {
                // The index keeps the previews of one FILE apart: the first two of x.cr2 become
                // x.cr2-preview0.jpg and x.cr2-preview1.jpg if both are JPEGs.
                const QString path = QDir(directory).filePath(QStringLiteral("%1-preview%2%3")
                                                                  .arg(QFileInfo(job.file).fileName())
                                                                  .arg(i)
                                                                  .arg(previews.fileExtension(i)));
                const QByteArray bytes = previews.data(i);
                QString why;
                // The branches run from the cheapest refusal to the actual write. The size
                // comparison stops a preview that came back empty or short from being stored as if
                // it were whole.
                if (written.contains(path))
                    why = QStringLiteral("written for an earlier file of the same name");
                else if (bytes.size() != previews.dataSize(i))
                    why = QStringLiteral("cannot read the preview");
                else if (writeNewFile(path, bytes, force, &why))
                    written.insert(path);
                // The first failure ends the work on this FILE: its later previews are not tried
                // and the "previews" list is not added to the JSON. Files written for its earlier
                // previews stay.
                if (!why.isEmpty())
                    return job.fail(QStringLiteral("cannot write %1: %2").arg(path, why));
                // Extends the line appended at the top of this pass, so nothing may add to
                // job.lines in between.
                job.lines.last() += QLatin1String(" -> ") + path;
                // Has to precede list.append(), which stores a copy of the object as it is at that
                // moment.
                preview.insert(QStringLiteral("extractedTo"), path);
            }
            list.append(preview);
        }
        // Only the text output needs words for this case; the JSON gets an empty array. Finding no
        // previews is a success even with --extract.
        if (list.isEmpty())
            job.lines << QStringLiteral("no previews");
        job.json.insert(QStringLiteral("previews"), list);
        return true;
    });
}

const Tool::Registration thumbnailRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("thumbnail");
    command.synopsis =
        QStringLiteral("thumbnail [OPTIONS] FILE... [--extract OUT [--upright] | --set IMAGE | --remove]");
    command.summary = QStringLiteral("show, extract, replace or remove the Exif thumbnail");
    command.help = QStringLiteral("Prints the pixel size of each FILE's Exif thumbnail. --extract writes it to OUT\n"
                                  "(a directory when several files are given: FILE-thumbnail.jpg inside), with\n"
                                  "--upright turned by the orientation rules first. --set stores IMAGE as the\n"
                                  "thumbnail (as a JPEG) and --remove takes it out; both write each FILE.\n"
                                  "--extract never replaces a file that is there unless --force is given, and\n"
                                  "never writes through a symbolic link (--force replaces the link itself).");
    command.options = Tool::readingAndWritingOptions();
    // Prepending reverses the order, so the list starts with extract and force, followed by
    // upright, set and remove.
    command.options.prepend({QStringLiteral("remove"), QString(), QStringLiteral("remove the thumbnail"), {}});
    command.options.prepend(
        {QStringLiteral("set"), QStringLiteral("IMAGE"), QStringLiteral("store IMAGE as the thumbnail"), {}});
    command.options.prepend(
        {QStringLiteral("upright"), QString(), QStringLiteral("turn the extracted thumbnail upright"), {}});
    command.options.prepend(
        {QStringLiteral("force"), QString(), QStringLiteral("with --extract, replace a file that is there"), {}});
    command.options.prepend(
        {QStringLiteral("extract"), QStringLiteral("OUT"), QStringLiteral("write the thumbnail to OUT"), {}});
    command.needsFiles = true;
    // All three choose what the command does, so at most one may be given. runThumbnail tests set,
    // then remove, and treats the rest as showing or extracting.
    command.exclusiveOptions = {{QStringLiteral("extract"), QStringLiteral("set"), QStringLiteral("remove")}};
    command.run = runThumbnail;
    return command;
}());

const Tool::Registration previewsRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("previews");
    command.synopsis = QStringLiteral("previews [OPTIONS] FILE... [--extract DIR]");
    command.summary = QStringLiteral("list or extract the embedded preview images");
    command.help = QStringLiteral("Lists the preview images embedded in each FILE: index, MIME type, file\n"
                                  "extension, byte size and pixel size. --extract writes each preview's bytes\n"
                                  "to DIR as FILE-previewN.EXT. An existing file there is never replaced and\n"
                                  "a link there never followed: such a FILE fails, unless --force, which\n"
                                  "replaces the entry itself (a link is removed, not written through). Two\n"
                                  "FILEs of one name would write the same files: the later one fails.");
    // Extraction writes new files but leaves each FILE as it is, so the reading options are
    // enough.
    command.options = Tool::readingOptions();
    command.options.prepend(
        {QStringLiteral("force"), QString(), QStringLiteral("with --extract, replace files that are there"), {}});
    command.options.prepend(
        {QStringLiteral("extract"), QStringLiteral("DIR"), QStringLiteral("write the previews into DIR"), {}});
    command.needsFiles = true;
    command.run = runPreviews;
    return command;
}());

} // namespace

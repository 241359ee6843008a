// SPDX-License-Identifier: GPL-2.0-or-later
// The per-file runner: loads each file, runs a command's work on it, saves it
// for a writing command and reports alike for every command.

#include "commands.h"

#include <QFileInfo>

#include <unistd.h>

using PictavoIface::Pictavo;

namespace Tool
{

namespace
{

/// Progress on stderr, only when a person watches it: "[3/10] path".
class Progress
{
public:
    explicit Progress(int total) : m_shown(total > 1 && isatty(STDERR_FILENO)), m_total(total) {}
    ~Progress() { clear(); }

    void show(int index, const QString& file)
    {
        if (!m_shown)
            return;
        err() << "\r\x1b[K[" << index << '/' << m_total << "] " << printable(file);
        err().flush();
    }
    /// Takes the progress line away before other output reaches the terminal.
    void clear()
    {
        if (!m_shown)
            return;
        err() << "\r\x1b[K";
        err().flush();
    }

private:
    const bool m_shown;
    const int m_total;
};

} // namespace

void FileJob::field(const QString& label, const QString& value)
{
    lines << (label + QLatin1Char(':')).leftJustified(15) + value;
}

namespace
{

/// The library's reason of the container's last failure, without the file
/// name the tool puts in front anyway.
QString libraryReason(const FileJob& job)
{
    QString reason = job.container.errorString();
    const QString prefix = job.file + QLatin1String(": ");
    if (reason.startsWith(prefix))
        reason.remove(0, prefix.size());
    return reason;
}

/// Saves @p job's container. Returns where it wrote ("image", "sidecar",
/// "image and sidecar"), null when nothing was written; records the failure
/// when the save failed or stored less than the container holds.
QString save(FileJob& job)
{
    const bool saved = job.container.applyChanges();
    const Pictavo::SaveTargets targets = job.container.savedTargets();
    if (!saved)
        job.fail(QStringLiteral("cannot write metadata"));
    else if (job.container.unsavedFamilies() != Pictavo::NoFamily)
        job.fail(QStringLiteral("not all metadata was saved"));
    // A save may have failed after writing one of its targets.
    if (targets == Pictavo::SavedNowhere)
        return QString();
    if (targets == (Pictavo::SavedToImage | Pictavo::SavedToSidecar))
        return QStringLiteral("image and sidecar");
    return targets & Pictavo::SavedToSidecar ? QStringLiteral("sidecar") : QStringLiteral("image");
}

} // namespace

int runFiles(const Arguments& arguments, const QStringList& files, Access access,
             const std::function<bool(FileJob& job)>& work)
{
    const bool json = arguments.isSet(QStringLiteral("json"));
    const bool headers = files.size() > 1;
    QJsonArray documents;
    int rc = ExitOk;
    Progress progress(files.size());

    for (int i = 0; i < files.size(); ++i)
    {
        const QString& file = files.at(i);
        progress.show(i + 1, file);
        takeLibraryMessages();

        Pictavo container;
        configure(container, arguments);
        FileJob job{file, container, QJsonObject(), QStringList(), QString()};

        // A FIFO or a device is refused whether or not a sidecar is there; a
        // missing image may still have one. The library checks again on the
        // file it opens: this check only gives the clearer reason.
        const QFileInfo info(file);
        bool ok;
        if (nameLostBytes(file))
            ok = job.fail(QStringLiteral("the file name is not valid UTF-8, which this build cannot open"));
        else if (info.exists() && !info.isFile())
            ok = job.fail(QStringLiteral("not a regular file"));
        else if (!info.exists() && !Pictavo::hasSidecar(file))
            ok = job.fail(QStringLiteral("no such file"));
        else if (!container.load(file))
            ok = job.fail(QStringLiteral("cannot read metadata"));
        else
            ok = work(job);
        QString savedTo;
        const bool saving = ok && access == Access::Write && !job.unchanged;
        if (saving)
        {
            savedTo = save(job);
            ok = !savedTo.isNull() && job.error.isEmpty();
        }

        const QStringList messages = takeLibraryMessages();
        progress.clear();
        if (!ok)
        {
            rc = ExitFailed;
            QString reason = job.error.isEmpty() ? QStringLiteral("failed") : job.error;
            const QString library = libraryReason(job);
            if (!library.isEmpty())
                reason += QLatin1String(": ") + library;
            err() << "pictavo: " << printable(file) << ": " << printable(reason) << '\n';
            job.json = QJsonObject{{QStringLiteral("error"), reason}};
        }
        else if (saving)
        {
            // A save that went its own way (the sidecar instead of the image,
            // a packet replaced) says so.
            const QString note = libraryReason(job);
            if (!note.isEmpty())
                err() << "pictavo: " << printable(file) << ": note: " << printable(note) << '\n';
        }
        else
        {
            for (const QString& message : messages)
                err() << "pictavo: " << printable(file) << ": note: " << printable(message) << '\n';
        }
        err().flush();

        if (json)
        {
            job.json.insert(QStringLiteral("file"), file);
            if (access == Access::Write && (ok || !savedTo.isNull()))
                job.json.insert(QStringLiteral("savedTo"), savedTo.isNull() ? QJsonValue() : QJsonValue(savedTo));
            documents.append(job.json);
        }
        else if (access == Access::Write && !savedTo.isNull())
        {
            out() << printable(file) << ": saved to " << savedTo << '\n';
        }
        else if (ok && access == Access::Write)
        {
            out() << printable(file) << ": unchanged\n";
        }
        else if (ok)
        {
            // Values and names come from the files: escaped, never raw.
            if (headers)
                out() << printable(file) << '\n';
            for (const QString& line : qAsConst(job.lines))
                out() << (headers ? QLatin1String("  ") : QLatin1String()) << printable(line) << '\n';
        }
        out().flush();
    }
    if (json)
        printJson(documents);
    return rc;
}

} // namespace Tool

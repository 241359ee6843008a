// The tool's framework: the command registry, the shared options, the capture
// of the library's report lines and the per-file runner.

#include "commands.h"

#include "core/qtcompat_p.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using PictavoIface::Pictavo;

namespace Tool
{

namespace
{

QList<Command>& registry()
{
    static QList<Command> list;
    return list;
}

// The library writes its report lines to its logging category; the tool
// collects them so that they do not surface as loose lines and shows them as
// notes beside the file they belong to. Reasons come from the library's
// results (errorString()), not from these lines.
QStringList& capturedMessages()
{
    static QStringList list;
    return list;
}

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "libPictavo") == 0)
    {
        if (type != QtDebugMsg)
            capturedMessages().append(message.simplified());
        return;
    }
    if (previousHandler())
        previousHandler()(type, context, message);
}

struct CaptureInstaller
{
    CaptureInstaller()
    {
        previousHandler() = qInstallMessageHandler(captureHandler);
    }
};
const CaptureInstaller captureInstaller;

/// Progress on stderr, only when a person watches it: "[3/10] path".
class Progress
{
public:
    explicit Progress(int total)
        : m_shown(total > 1 && isatty(STDERR_FILENO)), m_total(total)
    {
    }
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

Registration::Registration(Command command)
{
    registry().append(std::move(command));
}

const QList<Command>& commands()
{
    std::sort(registry().begin(), registry().end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    return registry();
}

const Command* findCommand(const QString& name)
{
    for (const Command& command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

// Metadata text is Unicode; print it as UTF-8 whatever the locale says, so
// that scripts reading the JSON get the same bytes everywhere.
QTextStream& out()
{
    static QTextStream stream(stdout);
    static const bool utf8 = (QtCompat::setUtf8(stream), true);
    Q_UNUSED(utf8);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    static const bool utf8 = (QtCompat::setUtf8(stream), true);
    Q_UNUSED(utf8);
    return stream;
}

int usageError(const QString& command, const QString& message)
{
    err() << "pictavo " << command << ": " << message << '\n'
          << "Try 'pictavo help " << command << "'.\n";
    err().flush();
    return ExitUsage;
}

int noFileGiven(const Arguments& arguments)
{
    return usageError(arguments.command, QStringLiteral("no file given"));
}

namespace
{

/// "give --a or --b, not both" for two options, "give one of --a, --b and
/// --c" for more.
QString exclusionMessage(const QStringList& group)
{
    QStringList names;
    for (const QString& option : group)
        names << QLatin1String("--") + option;
    if (names.size() == 2)
        return QStringLiteral("give %1 or %2, not both").arg(names.first(), names.last());
    const QString last = names.takeLast();
    return QStringLiteral("give one of %1 and %2").arg(names.join(QLatin1String(", ")), last);
}

} // namespace

int runCommand(const Command& command, const Arguments& arguments)
{
    if (command.needsFiles && arguments.positional.isEmpty())
        return noFileGiven(arguments);
    for (const QStringList& group : command.exclusiveOptions)
    {
        const auto given = std::count_if(group.begin(), group.end(),
                                         [&arguments](const QString& option) { return arguments.isSet(option); });
        if (given > 1)
            return usageError(arguments.command, exclusionMessage(group));
    }
    return command.run(arguments);
}

// ---- shared options ----

Option jsonOption()
{
    return {QStringLiteral("json"), QString(),
            QStringLiteral("print one JSON array with one object per file"), {}};
}

Option readSidecarOption()
{
    return {QStringLiteral("read-sidecar"), QString(),
            QStringLiteral("also read the XMP sidecar (FILE.xmp) and merge it"), {}};
}

QList<Option> readingOptions()
{
    return {jsonOption(), readSidecarOption()};
}

QList<Option> writingOptions()
{
    return {
        {QStringLiteral("mode"), QStringLiteral("MODE"),
         QStringLiteral("where to write: image (default), sidecar, both, or fallback\n"
                        "(the image, else the sidecar when the image cannot be written;\n"
                        "the sidecar also takes what the image's format cannot hold)"),
         {QStringLiteral("image"), QStringLiteral("sidecar"), QStringLiteral("both"),
          QStringLiteral("fallback")}},
        readSidecarOption(),
        {QStringLiteral("allow-raw"), QString(),
         QStringLiteral("allow writing into TIFF-based RAW files"), {}},
        {QStringLiteral("touch"), QString(),
         QStringLiteral("let the file's modification time change (kept by default)"), {}},
    };
}

QList<Option> readingAndWritingOptions()
{
    QList<Option> list = writingOptions();
    list.prepend(jsonOption());
    return list;
}

void configure(Pictavo& container, const Arguments& arguments)
{
    container.setUseXMPSidecar4Reading(arguments.isSet(QStringLiteral("read-sidecar")));
    container.setWriteRawFiles(arguments.isSet(QStringLiteral("allow-raw")));
    container.setUpdateFileTimeStamp(arguments.isSet(QStringLiteral("touch")));
    static const QStringList modes = {QStringLiteral("image"), QStringLiteral("sidecar"),
                                      QStringLiteral("both"), QStringLiteral("fallback")};
    const QString mode = arguments.value(QStringLiteral("mode"));
    // The order of the names is the order of Pictavo::WritingMode.
    container.setMetadataWritingMode(mode.isNull() ? Pictavo::ImageOnly
                                                   : static_cast<int>(modes.indexOf(mode)));
}

// ---- keys ----

bool looksLikeKey(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(Exif|Iptc|Xmp)\\.[A-Za-z0-9_-]+\\.[^./\\\\=][^=]*$"));
    return pattern.match(text).hasMatch();
}

Family familyOf(const QString& key)
{
    if (key.startsWith(QLatin1String("Exif.")))
        return Family::Exif;
    return key.startsWith(QLatin1String("Iptc.")) ? Family::Iptc : Family::Xmp;
}

void splitKeysAndFiles(const Arguments& arguments, bool assignments, QStringList* keys,
                       QStringList* files)
{
    for (int i = 0; i < arguments.positional.size(); ++i)
    {
        const QString& argument = arguments.positional.at(i);
        // A glob hands over names that someone else chose: a file named
        // "Exif.Image.Copyright=x" must never become an edit.
        const QFileInfo existing(argument);
        if (i >= arguments.filesOnlyFrom || existing.exists() || existing.isSymLink())
        {
            files->append(argument);
            continue;
        }
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString key = assignments && equals > 0 ? argument.left(equals) : argument;
        const bool isKey = assignments ? equals > 0 && looksLikeKey(key) : looksLikeKey(key);
        (isKey ? keys : files)->append(argument);
    }
}

// ---- per-file work ----

void FileJob::field(const QString& label, const QString& value)
{
    lines << (label + QLatin1Char(':')).leftJustified(15) + value;
}

QStringList takeLibraryMessages()
{
    QStringList messages;
    messages.swap(capturedMessages());
    return messages;
}

int libraryReportCount()
{
    return capturedMessages().size();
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

void printJson(const QJsonValue& value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray())
                                                   : QJsonDocument(value.toObject());
    out() << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    out().flush();
}

QJsonArray toJsonArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

QJsonObject sizeObject(const QSize& size)
{
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

} // namespace Tool

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The tool's framework. Each commands_*.cpp file registers its commands with a
// static Registration object (registry.cpp); main.cpp parses the command line
// against the command's options and hands it to runCommand(), which checks
// what the command declares (files needed, options that exclude each other)
// before its work. Commands that work on files hand each file to runFiles()
// (runner.cpp), which loads it, prints text or JSON and computes the exit
// code, so every command reports alike; the library's report lines are
// captured beside it (logcapture.cpp). The rest is in framework.cpp.

#include <pictavo/pictavo.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <climits>
#include <functional>

namespace Tool
{

/// Exit codes: all files done, some file failed, usage error.
enum ExitCode
{
    ExitOk = 0,
    ExitFailed = 1,
    ExitUsage = 2
};

/// One option of a command, spelled "--name" or "--name VALUE" / "--name=VALUE".
struct Option
{
    QString name; ///< without the leading "--"
    QString valueName; ///< empty for a flag
    QString help;
    QStringList choices; ///< when not empty, the only values accepted
};

/// The parsed command line of one command.
struct Arguments
{
    QString command;
    QStringList positional;
    /// The index in @c positional of the first operand after "--"; every
    /// operand from there on is a file. Past every index when no "--" was
    /// given.
    int filesOnlyFrom = INT_MAX;
    /// Option name to its values in the order given (a flag holds empty strings).
    QMap<QString, QStringList> options;

    bool isSet(const QString& name) const { return options.contains(name); }
    /// The last value given for @p name; null when the option is absent.
    QString value(const QString& name) const
    {
        const QStringList list = options.value(name);
        return list.isEmpty() ? QString() : list.last();
    }
    QStringList values(const QString& name) const { return options.value(name); }
};

/// One command as the registry holds it. Each registration fills the
/// members by name:
///
///     const Tool::Registration registration([] {
///         Tool::Command command;
///         command.name = QStringLiteral("info");
///         ...
///         command.run = runInfo;
///         return command;
///     }());
struct Command
{
    QString name;
    QString synopsis; ///< "info [OPTIONS] FILE..."
    QString summary; ///< one line for the command list
    QString help; ///< longer text for "pictavo help NAME"
    QList<Option> options;
    /// Groups of options that exclude each other: at most one option of
    /// each group may be given. runCommand() checks them.
    QList<QStringList> exclusiveOptions;
    /// True when the command works on files and so needs at least one
    /// operand; runCommand() checks it before the option groups.
    bool needsFiles = false;
    /// The command's work, called by runCommand() once the command line has
    /// passed the checks above.
    std::function<int(const Arguments& arguments)> run;
};

/// Adds a command to the registry (called from static initialisers).
struct Registration
{
    explicit Registration(Command command);
};

const QList<Command>& commands();
const Command* findCommand(const QString& name);
/// Runs @p command on its parsed command line: the usage error "no file
/// given" when it needs files and has no operand, the usage error of the
/// first option group of which more than one option is given, else what
/// its run returns.
int runCommand(const Command& command, const Arguments& arguments);

QTextStream& out();
QTextStream& err();

/// Makes QFile::decodeName and QFile::encodeName keep every byte of a name
/// under a UTF-8 locale, also bytes that are no UTF-8 (names.cpp). Called
/// first thing in main().
void keepFileNameBytes();
/// Decodes the operand @p argument as a file name. Where the name's bytes do
/// not survive decoding (a name that is no UTF-8, where Qt has no way to keep
/// such bytes), the name is noted, and nameLostBytes() tells so, so that no
/// other file of the decoded name is ever opened in its place.
QString decodeOperand(const char* argument);
/// True when @p name was decoded by decodeOperand() from bytes it lost.
bool nameLostBytes(const QString& name);
/// @p text for a terminal: control characters (C0 but the tab, DEL, C1) are
/// shown escaped ("\x1B", "\r", "\u009B") and so are the bytes of a name
/// that are no UTF-8 ("\xFF"), so that no file can send the terminal its
/// own commands. Text output only: JSON escapes them itself.
QString printable(const QString& text);

/// Reports a usage error of @p command on stderr; returns ExitUsage.
int usageError(const QString& command, const QString& message);
/// Reports the usage error "no file given"; returns ExitUsage.
int noFileGiven(const Arguments& arguments);

// ---- shared options ----

/// "--json": for every command that reads.
Option jsonOption();
/// "--read-sidecar": merge the XMP sidecar when loading.
Option readSidecarOption();
/// "--sidecar-name file|base": the sidecar's name for reading and writing.
Option sidecarNameOption();
/// The options of every reading command: --json, --read-sidecar, --sidecar-name.
QList<Option> readingOptions();
/// The options of every writing command: --mode, --read-sidecar, --sidecar-name,
/// --allow-raw, --touch.
QList<Option> writingOptions();
/// Reading and writing options together, for commands that do both.
QList<Option> readingAndWritingOptions();

/// The container settings chosen by the shared options.
void configure(PictavoIface::Pictavo& container, const Arguments& arguments);

// ---- keys ----

/// True when @p text has the form of a metadata key ("Exif.Image.Make",
/// "Iptc.Application2.Caption", "Xmp.dc.title"): a family, a group and a name.
bool looksLikeKey(const QString& text);

/// The metadata families a key can name.
enum class Family
{
    Exif,
    Iptc,
    Xmp
};
/// The family of @p key by its prefix: "Exif.", "Iptc.", else XMP (a key has
/// passed looksLikeKey() first). Commands that act by key switch on it.
Family familyOf(const QString& key);
/// Splits the operands of @p arguments into keys (or KEY=VALUE assignments
/// when @p assignments) and files. Keys and files may come in any order, but
/// a file name is never taken for a key: every operand after "--" is a file,
/// and so is every operand that names an existing file (or link); "./NAME"
/// names a file that looks like a key too.
void splitKeysAndFiles(const Arguments& arguments, bool assignments, QStringList* keys, QStringList* files);

// ---- per-file work (runner.cpp, logcapture.cpp) ----

/// What a command does with one loaded file.
struct FileJob
{
    QString file;
    PictavoIface::Pictavo& container;
    QJsonObject json; ///< the file's object in --json output ("file" is added)
    QStringList lines; ///< text output, one entry per line
    QString error; ///< why the file failed
    bool unchanged = false; ///< set by a writing command when there is nothing to save

    /// Records the failure @p reason and returns false, for `return job.fail(...)`.
    bool fail(const QString& reason)
    {
        error = reason;
        return false;
    }
    /// Adds an aligned "label: value" line to the text output.
    void field(const QString& label, const QString& value);
};

/// How runFiles() treats each file.
enum class Access
{
    Read, ///< load, then run the work
    Write ///< load, run the work (the edits), then save when every edit succeeded
};

/// Runs @p work for each of @p files and reports per file: text or JSON on
/// stdout, each failure named on stderr with its reason, progress on stderr
/// when it is a terminal. With Access::Write a file is saved only when its
/// load and every edit succeeded, so no file is left half-edited; the text
/// output is then one "FILE: saved to ..." line per file written (or "FILE:
/// unchanged" when the work set FileJob::unchanged) and the JSON object gets
/// "savedTo" (null when unchanged). A save that failed, or that the library
/// reports as having stored less than the container holds, fails the file
/// with the library's errorString() as the reason. Returns ExitOk, or
/// ExitFailed when any file failed.
int runFiles(const Arguments& arguments, const QStringList& files, Access access,
             const std::function<bool(FileJob& job)>& work);

/// Report lines the library wrote since the last call, taken out of the
/// capture (for commands that do not work on files, e.g. the dictionary).
QStringList takeLibraryMessages();

// ---- image properties (shared by info and the commands that edit them) ----

/// Adds the date and time and the digitization time ("dateTime",
/// "digitizationDateTime": ISO 8601 with the sub-seconds and the offset from
/// UTC the file records, null when absent) to @p job's output.
void addDateFields(FileJob& job);
/// Adds the orientation ("orientation": the number, "orientationName": its
/// rows and columns such as "right, top"; both null when none is recorded).
void addOrientationFields(FileJob& job);
/// Adds the GPS position ("gps": latitude and longitude in signed decimal
/// degrees and as coordinate text, altitude in metres, each null when
/// absent; null when there is no position at all).
void addGPSFields(FileJob& job);

/// Prints @p value as one indented JSON document on stdout.
void printJson(const QJsonValue& value);

/// A JSON array of strings.
QJsonArray toJsonArray(const QStringList& list);

/// "W x H", as sizes are printed.
QString sizeText(const QSize& size);
/// {"width": W, "height": H}.
QJsonObject sizeObject(const QSize& size);

} // namespace Tool

// SPDX-License-Identifier: GPL-2.0-or-later
// The pictavo command-line tool, run as a user runs it: text and JSON output,
// per-file reporting with a damaged file among good ones, and exit codes.

#include "testsupport.h"

#include "core/qtcompat_p.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdio>

#include <sys/stat.h>

#include <pictavo/rotationmatrix.h>

using TestSupport::fileBytes;

namespace
{

// Starts the built tool as a separate process and judges it by its output, error text, exit code
// and the files it leaves. runTool() returns a Run, whose json() parses the output. initTestCase()
// must succeed first: it writes the shared good, PNG and damaged files and collects the command
// names. Slots that edit use copies or files of their own, so the shared good file stays without
// metadata. Results are read back with the tool and often with ExifTool. Exit code 0 means
// success, 1 a failed file or tag, 2 an unusable command line.
struct Run : TestSupport::ProcessRun
{
    // Output that is no JSON array gives a warning with the raw text and an empty array. The
    // caller's own size or value check then fails, and the log shows why. dictionary() prints an
    // object for its JSON and is therefore parsed without this helper.
    QJsonArray json() const
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(out, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            qWarning() << "not a JSON array:" << error.errorString() << out;
        return document.array();
    }
};

// An empty working directory leaves the choice to runProcess(). Tests with relative file names
// pass one. The default timeout is two minutes; tests in which a fault would make the tool wait
// for ever pass ten seconds instead.
Run runTool(const QStringList& arguments, const QString& workingDirectory = QString(), int timeoutMs = 120000)
{
    Run run;
    // runProcess() returns the base type, which does not convert to a Run. Assigning through a
    // reference to the base part fills in the inherited fields.
    static_cast<TestSupport::ProcessRun&>(run) =
        TestSupport::runProcess(QStringLiteral(PICTAVO_TOOL_PATH), arguments, workingDirectory, timeoutMs);
    return run;
}

/// Runs the tool through the shell, for names that only the shell's printf
/// can spell (bytes that are no UTF-8); @p script gets the tool as "$0".
Run runToolScript(const QString& script, const QString& workingDirectory)
{
    Run run;
    // For "sh -c" the first argument after the script becomes $0, so the scripts can start the
    // tool without knowing its path. They use exec, which replaces the shell, so the exit code
    // seen here is the tool's own.
    static_cast<TestSupport::ProcessRun&>(run) = TestSupport::runProcess(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral(PICTAVO_TOOL_PATH)}, workingDirectory,
        60000);
    return run;
}

/// The bytes of the file named by the bytes @p name inside @p directory.
QByteArray rawFileBytes(const QString& directory, const QByteArray& name)
{
    // The path is put together as bytes and opened with fopen(). Going through a QString could
    // alter a name that is not valid UTF-8 and so reach another file. A file that cannot be opened
    // gives an empty array, as an empty file does.
    const QByteArray path = QFile::encodeName(directory) + '/' + name;
    FILE* stream = std::fopen(path.constData(), "rb");
    if (!stream)
        return QByteArray();
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    // fread() may return fewer bytes than asked for near the end. The count it returns is what
    // gets appended, and 0 ends the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.append(buffer, static_cast<int>(n));
    std::fclose(stream);
    return bytes;
}

} // namespace

class ToolTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() once before the other slots. A slot whose name ends in _data is
    // not a test itself but fills the table for the slot of the same name without the ending,
    // which then runs once per row.
    void initTestCase();
    void version();
    void helpForEveryCommand();
    void manPage();
    void usageErrors_data();
    void usageErrors();
    void infoText();
    void infoJsonWithDamagedFile();
    void comment();
    void progressOnlyOnTerminal();
    void setAndGetAcrossFamilies();
    void setLanguageAlternative_data();
    void setLanguageAlternative();
    void failedEditWritesNothing();
    void writingOptions();
    void savesReportWhatWentWhere();
    void sidecarEditsKeepEachOther();
    void removeTags();
    void sampleHasMetadata();
    void keywords();
    void title();
    void tagLists();
    void caption();
    void thumbnailAndPreviews();
    void dictionary();
    void infoProperties();
    void gps();
    void date();
    void orientationChanges_data();
    void orientationChanges();
    void orientationKeepsThumbnailAndBatches();
    void fileNamesAreNeverEdits();
    void controlCharactersEscaped();
    void nonUtf8FileNames();
    void specialFilesRefused_data();
    void specialFilesRefused();
    void extractNeverOverwrites();
    void thumbnailExtractNeverOverwrites();
    void editsAddNoValidationWarning();

private:
    /// A fresh copy of the good JPEG under @p name.
    QString copyOfGood(const QString& name);

    // Holds the shared files and the named copies. Several slots make a directory of their own
    // instead, where the exact contents matter. It is deleted with the test object.
    QTemporaryDir m_dir;
    // A 64 x 48 JPEG without metadata. Tests expect it to show no orientation, position or
    // previews, so it must not be edited in place: work on copyOfGood() instead.
    QString m_good;
    QString m_other;
    // The first 200 bytes of the good JPEG. It is passed to editing commands too, and those tests
    // compare its bytes afterwards to see that the failed edit left it alone.
    QString m_damaged;
    // The command names read from the usage text, used by the help and manual page tests.
    QStringList m_commands;
};

void ToolTest::initTestCase()
{
    QVERIFY(QFileInfo(QStringLiteral(PICTAVO_TOOL_PATH)).isExecutable());
    QVERIFY(m_dir.isValid());
    m_good = m_dir.filePath(QStringLiteral("good.jpg"));
    m_other = m_dir.filePath(QStringLiteral("other.png"));
    m_damaged = m_dir.filePath(QStringLiteral("damaged.jpg"));
    QVERIFY(TestSupport::writeImageFile(m_good, "JPEG", 64, 48));
    QVERIFY(TestSupport::writeImageFile(m_other, "PNG", 30, 20));
    // A JPEG cut off after its first bytes: the engine cannot read it.
    QFile good(m_good);
    QVERIFY(good.open(QIODevice::ReadOnly));
    QFile damaged(m_damaged);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The bytes may sit in QFile's buffer until the file closes at the end of this function. That
    // is early enough, as the help call below does not read the file.
    damaged.write(good.read(200));

    // The command list of the usage text, so that every command is checked.
    const Run run = runTool({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    // Looks for a line that is exactly this heading. The result is -1 when it is missing, and 0
    // would mean that no usage line stands above it; the check that follows rejects both.
    const int start = lines.indexOf("Commands:");
    QVERIFY(start > 0);
    // The list ends at the first line that is not indented by two blanks. The first word of each
    // line is the command: a line that starts with "  info " gives "info".
    for (int i = start + 1; i < lines.size() && lines.at(i).startsWith("  "); ++i)
        m_commands << QString::fromLatin1(lines.at(i).trimmed().split(' ').first());
    // Guards the parsing above. If the layout of the usage text changed and the list came out
    // empty, the loops over m_commands would pass without checking anything.
    for (const char* expected : {"caption", "comment", "date", "dictionary", "get", "gps", "info", "keywords",
                                 "orientation", "previews", "remove", "sample", "set", "tags", "thumbnail", "title"})
        QVERIFY2(m_commands.contains(QLatin1String(expected)), expected);
}

void ToolTest::version()
{
    const Run run = runTool({QStringLiteral("--version")});
    QCOMPARE(run.exitCode, 0);
    // The expected text is built from the library used by this test, so it follows version changes
    // without being edited. The test and the tool must run with the same Pictavo and Exiv2.
    QCOMPARE(run.out.trimmed(), QStringLiteral("pictavo %1 (Exiv2 %2)")
                                    .arg(PictavoIface::Pictavo::version(), PictavoIface::Pictavo::Exiv2Version())
                                    .toUtf8());
}

void ToolTest::helpForEveryCommand()
{
    for (const QString& command : qAsConst(m_commands))
    {
        const Run run = runTool({QStringLiteral("help"), command});
        QCOMPARE(run.exitCode, 0);
        // The blank after the command name is part of the comparison, so help for a command with a
        // longer name that merely begins the same does not pass.
        QVERIFY2(run.out.startsWith("Usage: pictavo " + command.toUtf8() + ' '), run.out);
        // Both ways of asking for help must print the same bytes.
        QCOMPARE(runTool({command, QStringLiteral("--help")}).out, run.out);
    }
}

void ToolTest::manPage()
{
    const Run run = runTool({QStringLiteral("--man-page")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith(".TH PICTAVO 1"));
    for (const QString& command : qAsConst(m_commands))
        QVERIFY2(run.out.contains(".SS " + command.toUtf8()), qPrintable(command));
    // The manual formatter accepts it without complaint.
    const QString man = QStandardPaths::findExecutable(QStringLiteral("groff"));
    // Without groff the slot ends here and counts as passed, with just the checks on the tool's
    // own output done.
    if (man.isEmpty())
        return;
    QProcess groff;
    // The -ww option turns on groff's warnings and -z suppresses the formatted page, so what
    // remains to be looked at is the error channel.
    groff.start(man, {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"), QStringLiteral("-z")});
    QVERIFY(groff.waitForStarted());
    groff.write(run.out);
    // Tells groff that the text is complete. Without it groff would go on waiting for input and
    // waitForFinished() would time out.
    groff.closeWriteChannel();
    QVERIFY(groff.waitForFinished());
    QCOMPARE(groff.readAllStandardError(), QByteArray());
}

// Each row holds the arguments and a piece of the expected error text. No x.jpg exists in the
// directory where the rows are run, so a row that slipped past the argument check would end as a
// missing file with exit code 1, not 2.
void ToolTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    // With no arguments at all the usage text counts as an error message: it goes to stderr and
    // the exit code is 2.
    QTest::newRow("nothing") << QStringList() << QByteArray("Usage: pictavo COMMAND");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate"), QStringLiteral("x.jpg")}
                                     << QByteArray("unknown command 'frobnicate'");
    QTest::newRow("help for unknown") << QStringList{QStringLiteral("help"), QStringLiteral("frobnicate")}
                                      << QByteArray("unknown command 'frobnicate'");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("info"), QStringLiteral("--bogus"),
                                                   QStringLiteral("x.jpg")}
                                    << QByteArray("unknown option '--bogus'");
    QTest::newRow("flag with value") << QStringList{QStringLiteral("info"), QStringLiteral("--json=yes"),
                                                    QStringLiteral("x.jpg")}
                                     << QByteArray("takes no value");
    QTest::newRow("no file") << QStringList{QStringLiteral("info"), QStringLiteral("--json")}
                             << QByteArray("no file given");
    QTest::newRow("set without assignment")
        << QStringList{QStringLiteral("set"), QStringLiteral("x.jpg"), QStringLiteral("Exif.Image.Artist")}
        << QByteArray("no KEY=VALUE given");
    QTest::newRow("get without key") << QStringList{QStringLiteral("get"), QStringLiteral("x.jpg")}
                                     << QByteArray("no KEY given");
    QTest::newRow("bad mode") << QStringList{QStringLiteral("set"), QStringLiteral("--mode"), QStringLiteral("disk"),
                                             QStringLiteral("x.jpg"), QStringLiteral("Exif.Image.Artist=a")}
                              << QByteArray("option '--mode' takes one of: image, sidecar, both, fallback");
    // The option is the last argument, so there is nothing after it that could be taken as its
    // value.
    QTest::newRow("mode without value") << QStringList{QStringLiteral("set"), QStringLiteral("x.jpg"),
                                                       QStringLiteral("Exif.Image.Artist=a"), QStringLiteral("--mode")}
                                        << QByteArray("needs a value");
    QTest::newRow("comment set and clear") << QStringList{QStringLiteral("comment"), QStringLiteral("--set=a"),
                                                          QStringLiteral("--clear"), QStringLiteral("x.jpg")}
                                           << QByteArray("not both");
    // Shortens the rows that follow. It does the same as the rows above, with the message given as
    // a plain string.
    const auto row = [](const char* name, const QStringList& arguments, const char* message) {
        QTest::newRow(name) << arguments << QByteArray(message);
    };
    row("gps set and remove",
        {QStringLiteral("gps"), QStringLiteral("--set=1,2"), QStringLiteral("--remove"), QStringLiteral("x.jpg")},
        "not both");
    row("gps one number", {QStringLiteral("gps"), QStringLiteral("--set=1"), QStringLiteral("x.jpg")},
        "--set takes LAT,LON[,ALT]");
    // Latitude may not go beyond 90 degrees, so 90.5 is just outside. The next row does the same
    // for longitude on the negative side, with -180.1.
    row("gps latitude out of range", {QStringLiteral("gps"), QStringLiteral("--set=90.5,0"), QStringLiteral("x.jpg")},
        "--set takes LAT,LON[,ALT]");
    row("gps longitude out of range",
        {QStringLiteral("gps"), QStringLiteral("--set=0,-180.1"), QStringLiteral("x.jpg")},
        "--set takes LAT,LON[,ALT]");
    row("gps not a number", {QStringLiteral("gps"), QStringLiteral("--set=1,2,high"), QStringLiteral("x.jpg")},
        "--set takes LAT,LON[,ALT]");
    // A NaN is read as a number by many parsers, and comparing it with a limit gives false. A test
    // for "below the minimum or above the maximum" would let it through, so it needs a row of its
    // own.
    row("gps not finite", {QStringLiteral("gps"), QStringLiteral("--set=nan,2"), QStringLiteral("x.jpg")},
        "--set takes LAT,LON[,ALT]");
    // Day first with dots is a common way to write a date, but it is refused instead of being
    // interpreted.
    row("date not ISO", {QStringLiteral("date"), QStringLiteral("--set=17.5.2024"), QStringLiteral("x.jpg")},
        "'17.5.2024' is not an ISO 8601 date and time");
    // The --digitized option just extends what --set writes, so on its own it has nothing to act
    // on.
    row("date digitized alone", {QStringLiteral("date"), QStringLiteral("--digitized"), QStringLiteral("x.jpg")},
        "--digitized goes with --set");
    // The valid codes run from 1 to 8. This row and the next use 9 and 0, the nearest values
    // outside on either side.
    row("orientation out of range", {QStringLiteral("orientation"), QStringLiteral("--set=9"), QStringLiteral("x.jpg")},
        "--set takes an orientation from 1 to 8");
    row("orientation zero", {QStringLiteral("orientation"), QStringLiteral("--set=0"), QStringLiteral("x.jpg")},
        "--set takes an orientation from 1 to 8");
    // Two changes in one call would depend on their order: a quarter turn followed by a flip is
    // not the same as the flip followed by the turn.
    row("orientation two changes",
        {QStringLiteral("orientation"), QStringLiteral("--rotate=90"), QStringLiteral("--flip=vertical"),
         QStringLiteral("x.jpg")},
        "give one of --set, --rotate and --flip");
    row("rotate by 45", {QStringLiteral("orientation"), QStringLiteral("--rotate=45"), QStringLiteral("x.jpg")},
        "option '--rotate' takes one of: 90, 180, 270");
    QTest::newRow("sample without output") << QStringList{QStringLiteral("sample")} << QByteArray("exactly one OUTPUT");
}

void ToolTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // Runs inside the temporary directory, so the relative names in the rows are looked up there
    // and not wherever the test was started.
    const Run run = runTool(arguments, m_dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err);
    // Nothing goes to stdout on a usage error, so a script that reads the output does not mistake
    // an error text for data.
    QVERIFY(run.out.isEmpty());
}

void ToolTest::infoText()
{
    // One file: its facts, no header.
    Run run = runTool({QStringLiteral("info"), m_good});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    QVERIFY2(run.out.contains("MIME type:     image/jpeg\n"), run.out);
    QVERIFY(run.out.contains("Pixel size:    64 x 48\n"));
    // With a single file the output holds the facts alone, not indented. With several files each
    // block is headed by the file name and its lines are indented by two blanks, as the checks
    // below expect.
    QVERIFY(!run.out.startsWith(m_good.toUtf8()));

    // Several files with a damaged one among them: the good ones are still
    // reported, under their names; the damaged one is named on stderr with
    // the library's reason, and the exit code says that a file failed.
    run = runTool({QStringLiteral("info"), m_good, m_damaged, m_other});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(m_good.toUtf8() + "\n  MIME type:     image/jpeg\n"), run.out);
    QVERIFY(run.out.contains(m_other.toUtf8() + "\n  MIME type:     image/png\n  Pixel size:    30 x 20\n"));
    QVERIFY(!run.out.contains(m_damaged.toUtf8()));
    // Trimming removes the final line feed, which would otherwise give an empty extra element. One
    // line for one failed file also means that no messages from the engine leak through beside it.
    const QList<QByteArray> errors = run.err.trimmed().split('\n');
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("pictavo: " + m_damaged.toUtf8()
                                       + ": cannot read metadata: "
                                         "Cannot load metadata from file"),
             errors.first());
}

void ToolTest::infoJsonWithDamagedFile()
{
    // This file is not created. It differs from the damaged one, which exists but cannot be
    // parsed, and the two must give different error texts.
    const QString missing = m_dir.filePath(QStringLiteral("missing.jpg"));
    const Run run = runTool({QStringLiteral("info"), QStringLiteral("--json"), m_good, m_damaged, missing, m_other});
    QCOMPARE(run.exitCode, 1);
    const QJsonArray array = run.json();
    // Four operands give four elements in the order of the command line, failed files included, so
    // a reader can match results to files by position.
    QCOMPARE(array.size(), 4);

    const QJsonObject good = array.at(0).toObject();
    QCOMPARE(good.value(QStringLiteral("file")).toString(), m_good);
    QCOMPARE(good.value(QStringLiteral("mimeType")).toString(), QStringLiteral("image/jpeg"));
    // The type is checked as well as the value, because the width has to be a JSON number and not
    // a string such as "64".
    const QJsonValue width = good.value(QStringLiteral("pixelSize")).toObject().value(QStringLiteral("width"));
    QVERIFY(width.isDouble());
    QCOMPARE(width.toInt(), 64);
    // The good file carries no metadata, and this relies on the other slots not editing it.
    QCOMPARE(good.value(QStringLiteral("isEmpty")), QJsonValue(true));
    QCOMPARE(good.value(QStringLiteral("sidecarPath")).toString(), m_good + QLatin1String(".xmp"));
    QVERIFY(!good.contains(QStringLiteral("error")));

    const QJsonObject damaged = array.at(1).toObject();
    QCOMPARE(damaged.value(QStringLiteral("file")).toString(), m_damaged);
    QVERIFY(damaged.value(QStringLiteral("error")).toString().startsWith(QLatin1String("cannot read metadata")));
    QCOMPARE(array.at(2).toObject().value(QStringLiteral("error")).toString(), QStringLiteral("no such file"));
    // The file after the two failures is still reported in full: its PNG was written as 30 x 20.
    QCOMPARE(
        array.at(3).toObject().value(QStringLiteral("pixelSize")).toObject().value(QStringLiteral("height")).toInt(),
        20);

    // Both failures are named on stderr; stdout holds only the JSON.
    QVERIFY(run.err.contains("pictavo: " + m_damaged.toUtf8() + ": cannot read metadata"));
    QVERIFY(run.err.contains("pictavo: " + missing.toUtf8() + ": no such file"));
}

void ToolTest::comment()
{
    const QString path = m_dir.filePath(QStringLiteral("comment.jpg"));
    QVERIFY(TestSupport::writeImageFile(path, "JPEG"));
    // The comment is written with the engine, not with the tool, so that this slot tests reading
    // by itself. The two escaped bytes are the UTF-8 form of an accented e.
    QVERIFY(TestSupport::editWithEngine(
        path, [](Exiv2::Image& image) { image.setComment("Caf\xC3\xA9 line one\nline two"); }));

    Run run = runTool({QStringLiteral("comment"), path});
    QCOMPARE(run.exitCode, 0);
    // This command keeps the line feed inside the comment and adds one at the end. The get command
    // differs: it prints a line feed inside a value as a blank.
    QCOMPARE(run.out, QByteArray("Caf\xC3\xA9 line one\nline two\n"));

    run = runTool({QStringLiteral("comment"), QStringLiteral("--json"), path, m_good});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray array = run.json();
    QCOMPARE(array.size(), 2);
    QCOMPARE(array.at(0).toObject().value(QStringLiteral("comment")).toString(),
             QString::fromUtf8("Caf\xC3\xA9 line one\nline two"));
    // A missing key would give an undefined value, for which isNull() is false. This therefore
    // proves that the key is there with null as its value.
    QVERIFY(array.at(1).toObject().value(QStringLiteral("comment")).isNull());
}

void ToolTest::progressOnlyOnTerminal()
{
    // Without a terminal, a batch prints nothing on stderr.
    Run run = runTool({QStringLiteral("info"), m_good, m_other});
    // Stderr is no terminal here, so a batch of two files leaves it empty. Scripts that collect
    // error output depend on that.
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());

    // Under a pseudo-terminal it shows the count and the current file.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("no 'script' program to provide a terminal");
    // The tool's stdout is thrown away inside the terminal, so what the terminal receives is what
    // the tool wrote to stderr. The single quotes keep paths with blanks together.
    const QString command =
        QStringLiteral("'%1' info '%2' '%3' >/dev/null").arg(QStringLiteral(PICTAVO_TOOL_PATH), m_good, m_other);
    QProcess process;
    // The script program runs the command in a pseudo-terminal: -q drops its own start and end
    // messages, -e passes on the exit code of the command, and -c names the command. Its
    // transcript goes to /dev/null, while the terminal output is still copied to its stdout.
    process.start(script, {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray terminal = process.readAllStandardOutput();
    // Counting starts at 1, and the total is the number of files given.
    QVERIFY2(terminal.contains("[1/2] " + m_good.toUtf8()), terminal);
    QVERIFY(terminal.contains("[2/2] " + m_other.toUtf8()));
}

// QFile::copy() does not overwrite, so an older copy has to go first. The sidecar FILE.xmp is
// removed as well, or a test with --read-sidecar could pick up what an earlier one wrote. Returns
// an empty string if copying fails.
QString ToolTest::copyOfGood(const QString& name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    QFile::remove(path + QLatin1String(".xmp"));
    return QFile::copy(m_good, path) ? path : QString();
}

void ToolTest::setAndGetAcrossFamilies()
{
    const QString first = copyOfGood(QStringLiteral("set1.jpg"));
    const QString second = copyOfGood(QStringLiteral("set2.jpg"));
    // Kept to show later that a file whose metadata could not be read was not written to either.
    const QByteArray damagedBefore = fileBytes(m_damaged);

    // Keys and files in any order; the damaged file fails alone and is left as it was.
    Run run = runTool({QStringLiteral("set"), first, QStringLiteral("Exif.Image.Artist=Jane Doe"), m_damaged,
                       QStringLiteral("Iptc.Application2.Caption=Two\nlines"), second,
                       QStringLiteral("Xmp.xmp.CreatorTool=Tool=1")});
    // One failed file sets the exit code to 1, although the two others were saved.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out,
             (first + QLatin1String(": saved to image\n") + second + QLatin1String(": saved to image\n")).toUtf8());
    QVERIFY2(run.err.startsWith("pictavo: " + m_damaged.toUtf8() + ": cannot read metadata"), run.err);
    QCOMPARE(fileBytes(m_damaged), damagedBefore);

    // Text: one line per tag, line feeds as blanks; an absent key prints nothing.
    run = runTool({QStringLiteral("get"), first, QStringLiteral("Exif.Image.Artist"),
                   QStringLiteral("Iptc.Application2.Caption"), QStringLiteral("Xmp.xmp.CreatorTool"),
                   QStringLiteral("Exif.Image.Model")});
    // A key that the file lacks is no failure: Exif.Image.Model leaves no line and the exit code
    // stays 0. The value "Tool=1" also shows that an assignment is split at its first equals sign,
    // with later ones belonging to the value.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("Exif.Image.Artist: Jane Doe\nIptc.Application2.Caption: Two lines\n"
                                 "Xmp.xmp.CreatorTool: Tool=1\n"));

    // JSON: every key, null when absent, values as stored.
    run = runTool({QStringLiteral("get"), QStringLiteral("--json"), QStringLiteral("Iptc.Application2.Caption"),
                   QStringLiteral("Exif.Image.Model"), first, second});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray array = run.json();
    QCOMPARE(array.size(), 2);
    // Both files must carry the same tags, since the assignments were spread among the file names
    // and still apply to each file that can be read.
    for (const QJsonValue& value : array)
    {
        const QJsonObject tags = value.toObject().value(QStringLiteral("tags")).toObject();
        // JSON keeps the line feed that the text output replaced by a blank.
        QCOMPARE(tags.value(QStringLiteral("Iptc.Application2.Caption")).toString(), QStringLiteral("Two\nlines"));
        // The key must be present before its null means something: without this line a key left
        // out and a key with null would be harder to tell apart in a failure.
        QVERIFY(tags.contains(QStringLiteral("Exif.Image.Model")));
        QVERIFY(tags.value(QStringLiteral("Exif.Image.Model")).isNull());
    }

    // An outside reader sees what was written.
    int exitCode = -1;
    // With -s3 ExifTool prints bare values, one per line, in the order asked for. The second file
    // is used because the first was already read through the tool.
    const QByteArray exiftool = TestSupport::runProgram(
        QStringLiteral("exiftool"),
        {QStringLiteral("-s3"), QStringLiteral("-Artist"), QStringLiteral("-XMP:CreatorTool"), second}, &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(exiftool, QByteArray("Jane Doe\nTool=1\n"));

    // The comment, set and cleared through the writing path.
    QCOMPARE(runTool({QStringLiteral("comment"), QStringLiteral("--set"),
                      QString::fromUtf8("Stra\xC3\x9F"
                                        "e"),
                      first})
                 .exitCode,
             0);
    // The string is written in two pieces because a hex escape in C++ takes in the hex digits that
    // follow it. Written in one piece, the letter e would become part of the escape for the last
    // byte.
    QCOMPARE(runTool({QStringLiteral("comment"), first}).out, QByteArray("Stra\xC3\x9F"
                                                                         "e\n"));
    QCOMPARE(runTool({QStringLiteral("comment"), QStringLiteral("--clear"), first}).exitCode, 0);
    // Clearing a second time finds no comment, so the file is reported as unchanged and not as
    // saved.
    QCOMPARE(runTool({QStringLiteral("comment"), QStringLiteral("--clear"), first}).out,
             (first + QLatin1String(": unchanged\n")).toUtf8());
}

// Each row assigns one title and names the full set of languages expected afterwards. The text may
// start with lang=CODE to choose a language; without it the x-default entry is meant. The
// languages not named must come through untouched.
void ToolTest::setLanguageAlternative_data()
{
    // What ExifTool reads afterwards, tag name to text (Title is x-default).
    QTest::addColumn<bool>("threeLanguages"); // the file's dc:title before
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QVariantMap>("expected");
    const QVariantMap three{{QStringLiteral("Title"), QStringLiteral("A")},
                            {QStringLiteral("Title-fr-FR"), QStringLiteral("B")},
                            {QStringLiteral("Title-de"), QStringLiteral("C")}};
    // Copies the three starting titles and puts one entry in. An existing tag gets the new text
    // and a new tag is added, so a row states just what its assignment changes.
    const auto with = [&three](const char* tag, const char* text) {
        QVariantMap map = three;
        map.insert(QLatin1String(tag), QLatin1String(text));
        return map;
    };
    QTest::newRow("x-default of three") << true << QStringLiteral("Xmp.dc.title=T") << with("Title", "T");
    QTest::newRow("one language of three")
        << true << QStringLiteral("Xmp.dc.title=lang=\"fr-FR\" T") << with("Title-fr-FR", "T");
    // Without quotes the language code ends at the first blank. What follows is the text, further
    // blanks included: "lang=de T U" gives "T U" for de.
    QTest::newRow("unquoted language") << true << QStringLiteral("Xmp.dc.title=lang=de T U") << with("Title-de", "T U");
    QTest::newRow("x-default named") << true << QStringLiteral("Xmp.dc.title=lang=\"x-default\" T")
                                     << with("Title", "T");
    QTest::newRow("language added") << true << QStringLiteral("Xmp.dc.title=lang=\"it\" T") << with("Title-it", "T");
    // The file has no title beforehand. The named language becomes its one entry, and no x-default
    // is made up beside it.
    QTest::newRow("language of a new property") << false << QStringLiteral("Xmp.dc.title=lang=\"fr-FR\" T")
                                                << QVariantMap{{QStringLiteral("Title-fr-FR"), QStringLiteral("T")}};
    // The word lang without an equals sign is no language prefix, so the whole of "lang T" becomes
    // the title.
    QTest::newRow("text of a new property") << false << QStringLiteral("Xmp.dc.title=lang T")
                                            << QVariantMap{{QStringLiteral("Title"), QStringLiteral("lang T")}};
}

void ToolTest::setLanguageAlternative()
{
    QFETCH(bool, threeLanguages);
    QFETCH(QString, assignment);
    QFETCH(QVariantMap, expected);
    // Copied anew for each row, so a row does not start with the titles of the one before.
    const QString path = copyOfGood(QStringLiteral("langalt.jpg"));
    if (threeLanguages)
        QVERIFY(TestSupport::editWithEngine(path, [](Exiv2::Image& image) {
            // Repeated calls of read() on one LangAltValue add languages to it, so the three
            // entries end up in a single property and not in three.
            Exiv2::LangAltValue title;
            title.read("lang=x-default A");
            title.read("lang=fr-FR B");
            title.read("lang=de C");
            image.xmpData().add(Exiv2::XmpKey("Xmp.dc.title"), &title);
        }));
    const Run run = runTool({QStringLiteral("set"), path, assignment});
    QCOMPARE(run.exitCode, 0);
    // The wildcard asks for the title in whatever languages are there, so an entry that was lost
    // or added by mistake shows in the comparison. ExifTool's JSON is an array with one object per
    // file.
    const QJsonDocument read = QJsonDocument::fromJson(TestSupport::runProgram(
        QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-XMP-dc:Title*"), path}));
    QVariantMap titles = read.array().at(0).toObject().toVariantMap();
    // ExifTool adds this field by itself. It has to go before the whole map can be compared.
    titles.remove(QStringLiteral("SourceFile"));
    QCOMPARE(titles, expected);
}

void ToolTest::failedEditWritesNothing()
{
    // The first assignment is fine, the second has no valid key: the file
    // is not written at all, and the library's reason is shown.
    const QString path = copyOfGood(QStringLiteral("failed.jpg"));
    const QByteArray before = fileBytes(path);
    const Run run = runTool(
        {QStringLiteral("set"), path, QStringLiteral("Exif.Image.Artist=A"), QStringLiteral("Exif.NoSuchGroup.Tag=B")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    // The message is built in layers: program, file, the step that failed with its key, then the
    // reason given by the library.
    QVERIFY2(run.err.startsWith("pictavo: " + path.toUtf8() + ": cannot set Exif.NoSuchGroup.Tag: Cannot set Exif"),
             run.err);
    QCOMPARE(fileBytes(path), before);
}

void ToolTest::writingOptions()
{
    // Time stamps are kept to the nanosecond unless --touch.
    const QString path = copyOfGood(QStringLiteral("times.jpg"));
    // Three days back makes a new time stamp easy to tell from the old one, and the 123
    // milliseconds show whether the fraction of a second is kept.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3).addMSecs(123);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Setting the time needs an open file. The block around it closes the file before the tool
        // runs, so that no later write from here disturbs the stamp.
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QCOMPARE(runTool({QStringLiteral("set"), path, QStringLiteral("Exif.Image.Artist=A")}).exitCode, 0);
    QCOMPARE(QFileInfo(path).lastModified(), old);
    QCOMPARE(runTool({QStringLiteral("set"), QStringLiteral("--touch"), path, QStringLiteral("Exif.Image.Artist=B")})
                 .exitCode,
             0);
    // Asks just that the time moved forward by more than a day. The old stamp was three days back,
    // so the check does not depend on how exactly the clocks agree.
    QVERIFY(QFileInfo(path).lastModified() > old.addDays(1));

    // --mode sidecar writes FILE.xmp and leaves the image alone; --read-sidecar reads it back.
    const QByteArray image = fileBytes(path);
    Run run =
        runTool({QStringLiteral("set"), QStringLiteral("--mode=sidecar"), path, QStringLiteral("Xmp.dc.source=side")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, (path + QLatin1String(": saved to sidecar\n")).toUtf8());
    // Byte equality shows that the image was not rewritten, not even with the same metadata.
    QCOMPARE(fileBytes(path), image);
    QVERIFY(QFileInfo::exists(path + QLatin1String(".xmp")));
    // By default the sidecar is not consulted, so the property seems absent although FILE.xmp
    // holds it.
    QCOMPARE(runTool({QStringLiteral("get"), path, QStringLiteral("Xmp.dc.source")}).out, QByteArray());
    QCOMPARE(
        runTool({QStringLiteral("get"), QStringLiteral("--read-sidecar"), path, QStringLiteral("Xmp.dc.source")}).out,
        QByteArray("Xmp.dc.source: side\n"));
    run = runTool({QStringLiteral("set"), QStringLiteral("--mode"), QStringLiteral("both"), path,
                   QStringLiteral("Xmp.dc.source=both")});
    QCOMPARE(run.out, (path + QLatin1String(": saved to image and sidecar\n")).toUtf8());

    // --sidecar-name base writes and reads the sidecar other programs name IMG.xmp.
    const QString named = copyOfGood(QStringLiteral("named.jpg"));
    // The sidecar's name can be formed in two ways. By default .xmp is appended, giving
    // named.jpg.xmp; with "base" it replaces the suffix, giving named.xmp.
    const QString baseSidecar = QFileInfo(named).path() + QLatin1String("/named.xmp");
    QCOMPARE(runTool({QStringLiteral("set"), QStringLiteral("--mode=sidecar"), QStringLiteral("--sidecar-name=base"),
                      named, QStringLiteral("Xmp.dc.source=base")})
                 .exitCode,
             0);
    QVERIFY(QFileInfo::exists(baseSidecar));
    QVERIFY(!QFileInfo::exists(named + QLatin1String(".xmp")));
    QCOMPARE(runTool({QStringLiteral("get"), QStringLiteral("--read-sidecar"), QStringLiteral("--sidecar-name=base"),
                      named, QStringLiteral("Xmp.dc.source")})
                 .out,
             QByteArray("Xmp.dc.source: base\n"));
    // Read without the naming option, the tool looks for named.jpg.xmp, which does not exist, so
    // nothing is printed. The option therefore has to be the same for writing and for reading.
    QCOMPARE(
        runTool({QStringLiteral("get"), QStringLiteral("--read-sidecar"), named, QStringLiteral("Xmp.dc.source")}).out,
        QByteArray());

    // A RAW suffix is refused with the library's reason unless --allow-raw.
    const QString raw = copyOfGood(QStringLiteral("camera.nef"));
    // The file is a JPEG with a RAW suffix. The refusal thus rests on the name, and with
    // --allow-raw the same file can be written without a real RAW sample.
    const QByteArray rawBefore = fileBytes(raw);
    run = runTool({QStringLiteral("set"), raw, QStringLiteral("Exif.Image.Artist=A")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("cannot write metadata: writing to TIFF-based RAW files is disabled"), run.err);
    QCOMPARE(fileBytes(raw), rawBefore);
    QCOMPARE(runTool({QStringLiteral("set"), QStringLiteral("--allow-raw"), raw, QStringLiteral("Exif.Image.Artist=A")})
                 .exitCode,
             0);
    QCOMPARE(runTool({QStringLiteral("get"), raw, QStringLiteral("Exif.Image.Artist")}).out,
             QByteArray("Exif.Image.Artist: A\n"));
}

void ToolTest::savesReportWhatWentWhere()
{
    // A TIFF holds no file comment: saved, but the comment is named on
    // stderr with the library's reason, and the exit status says so.
    const QString tiff = m_dir.filePath(QStringLiteral("nocomment.tif"));
    QVERIFY(TestSupport::writeImageFile(tiff, "TIFF"));
    Run run = runTool({QStringLiteral("comment"), QStringLiteral("--set=hello"), tiff});
    // The file was saved, as stdout says, but a part of what was asked for is missing. That is
    // enough for exit code 1.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, (tiff + QLatin1String(": saved to image\n")).toUtf8());
    QVERIFY2(run.err.startsWith("pictavo: " + tiff.toUtf8()
                                + ": not all metadata was saved: saved without the file "
                                  "comment: the format cannot hold it"),
             run.err);

    // Fallback: IPTC keywords the image format cannot hold go to the sidecar.
    if (QImageWriter::supportedImageFormats().contains("webp"))
    {
        // Needs Qt's WebP writer, which comes as a plugin and is not installed everywhere. The
        // condition above skips this part without it.
        const QString webp = m_dir.filePath(QStringLiteral("keywords.webp"));
        QVERIFY(TestSupport::makeImage().save(webp, "WEBP"));
        run = runTool({QStringLiteral("keywords"), QStringLiteral("--mode=fallback"), QStringLiteral("--add"),
                       QString::fromUtf8("\xc3\x98resund"), webp});
        // Nothing was lost, as the IPTC part found its place in the sidecar, so this is a success.
        // The refused file comment above had nowhere to go and gave 1.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, (webp + QLatin1String(": saved to image and sidecar\n")).toUtf8());
        // The user is still told about the detour, but as a note.
        QVERIFY2(run.err.contains("note: the format cannot hold IPTC, written to the sidecar"), run.err);
        // Read together with the sidecar, the keyword appears in XMP. Its first letter takes two
        // bytes in UTF-8, so a wrong conversion on the way would show.
        QCOMPARE(
            runTool({QStringLiteral("get"), QStringLiteral("--read-sidecar"), webp, QStringLiteral("Xmp.dc.subject")})
                .out,
            QByteArray("Xmp.dc.subject: \xc3\x98resund\n"));
    }

    // A refused save names its reason from the library, with no debug output.
    const QString path = copyOfGood(QStringLiteral("badxmp.jpg"));
    const QByteArray before = fileBytes(path);
    // The first assignment is valid. The second goes into element 1 of a list that does not exist
    // yet; it is accepted when set and fails when the XMP is written, so this exercises the save
    // and not the setter.
    run = runTool({QStringLiteral("set"), path, QStringLiteral("Xmp.xmp.Rating=5"),
                   QStringLiteral("Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Name=Ann")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    // The whole of stderr is compared, not its beginning, so one further line from the engine or
    // from a debug message would fail the test.
    QVERIFY2(run.err
                 == "pictavo: " + path.toUtf8()
                        + ": cannot write metadata: Cannot save metadata using Exiv2: "
                          "XMP Toolkit error 102: Indexing applied to non-array\n",
             run.err);
    QCOMPARE(fileBytes(path), before);
}

void ToolTest::sidecarEditsKeepEachOther()
{
    // A camera position in the image's Exif; each edit goes to the sidecar
    // and reads it first.
    const QString path = copyOfGood(QStringLiteral("raw.tif"));
    // Replaces the JPEG bytes that copyOfGood() put under this name by a real TIFF. The copy was
    // still of use, as it also cleared away an old sidecar.
    QVERIFY(TestSupport::writeImageFile(path, "TIFF"));
    // The position in the image is 10 north, 20 east, far from the one set below, so a value taken
    // from the image by mistake is recognised at once.
    QVERIFY(TestSupport::editWithEngine(path, [](Exiv2::Image& image) {
        image.exifData()["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
        image.exifData()["Exif.GPSInfo.GPSLatitude"] = std::string("10/1 0/1 0/1");
        image.exifData()["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
        image.exifData()["Exif.GPSInfo.GPSLongitude"] = std::string("20/1 0/1 0/1");
    }));
    const QByteArray before = fileBytes(path);
    // The first option says where to write, the second makes the tool begin with what the sidecar
    // already holds. Without the second an edit would not see the one before it.
    const QStringList sidecar = {QStringLiteral("--mode=sidecar"), QStringLiteral("--read-sidecar")};
    QCOMPARE(runTool(QStringList{QStringLiteral("keywords")} + sidecar + QStringList{QStringLiteral("--add=x"), path})
                 .exitCode,
             0);
    QCOMPARE(runTool(QStringList{QStringLiteral("gps")} + sidecar
                     + QStringList{QStringLiteral("--set=-33.4489,-70.6693"), path})
                 .exitCode,
             0);
    // An Exif key written to a sidecar has to appear there as XMP: the check below finds the
    // artist as the creator.
    QCOMPARE(runTool(QStringList{QStringLiteral("set")} + sidecar
                     + QStringList{path, QString::fromUtf8("Exif.Image.Artist=J\xc3\xb6rg")})
                 .exitCode,
             0);
    QCOMPARE(runTool(QStringList{QStringLiteral("keywords")} + sidecar + QStringList{QStringLiteral("--add=k"), path})
                 .exitCode,
             0);
    // Four edits later the image itself still has its original bytes.
    QCOMPARE(fileBytes(path), before);

    int exitCode = -1;
    const QByteArray exiftool = TestSupport::runProgram(
        QStringLiteral("exiftool"),
        {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-XMP:Subject"), QStringLiteral("-XMP:Creator"),
         QStringLiteral("-XMP:GPSLatitude"), path + QLatin1String(".xmp")},
        &exitCode);
    QCOMPARE(exitCode, 0);
    // The keyword x from the first edit outlived three more, and the latitude is the one set, not
    // the image's 10. With -n ExifTool prints the coordinate as a signed number.
    QCOMPARE(exiftool, QByteArray("k, x\nJ\xc3\xb6rg\n-33.4489\n"));
}

void ToolTest::removeTags()
{
    const QString path = copyOfGood(QStringLiteral("remove.jpg"));
    QVERIFY(TestSupport::editWithEngine(path, [](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Artist"] = std::string("A");
        // Two properties under one key: both go.
        Exiv2::XmpTextValue value("one");
        // add() appends an entry, where the index operator used for the other tags would overwrite
        // the first. Calling it twice gives two properties under the same key.
        image.xmpData().add(Exiv2::XmpKey("Xmp.dc.source"), &value);
        image.xmpData().add(Exiv2::XmpKey("Xmp.dc.source"), &value);
        image.iptcData()["Iptc.Application2.Caption"] = std::string("C");
    }));
    Run run = runTool({QStringLiteral("remove"), path, QStringLiteral("Exif.Image.Artist"),
                       QStringLiteral("Xmp.dc.source"), QStringLiteral("Iptc.Application2.Caption")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, (path + QLatin1String(": saved to image\n")).toUtf8());
    run = runTool({QStringLiteral("get"), QStringLiteral("--json"), path, QStringLiteral("Exif.Image.Artist"),
                   QStringLiteral("Xmp.dc.source"), QStringLiteral("Iptc.Application2.Caption")});
    const QJsonObject tags = run.json().at(0).toObject().value(QStringLiteral("tags")).toObject();
    // Checked before the loop, which would pass on an empty object without looking at a single
    // value.
    QCOMPARE(tags.size(), 3);
    for (const QJsonValue& value : tags)
        QVERIFY(value.isNull());

    // Nothing left to remove: the file is not rewritten.
    const QByteArray before = fileBytes(path);
    run = runTool({QStringLiteral("remove"), path, QStringLiteral("Exif.Image.Artist")});
    QCOMPARE(run.exitCode, 0);
    // Removing a tag that is not there is a success but no change, and the byte comparison below
    // confirms that nothing was written.
    QCOMPARE(run.out, (path + QLatin1String(": unchanged\n")).toUtf8());
    QCOMPARE(fileBytes(path), before);
}

void ToolTest::sampleHasMetadata()
{
    // The directory "sub" has not been created, so the tool has to make it for the sample.
    const QString path = m_dir.filePath(QStringLiteral("sub/sample.jpg"));
    QCOMPARE(runTool({QStringLiteral("sample"), path}).exitCode, 0);
    const Run run = runTool({QStringLiteral("info"), QStringLiteral("--json"), path});
    const QJsonObject info = run.json().at(0).toObject();
    // The sample is meant to offer something of each family for trying the tool, so the four flags
    // must be true together.
    for (const char* family : {"hasComments", "hasExif", "hasIptc", "hasXmp"})
        QVERIFY2(info.value(QLatin1String(family)).toBool(), family);
    QCOMPARE(runTool({QStringLiteral("get"), path, QStringLiteral("Exif.Image.Make")}).out,
             QByteArray("Exif.Image.Make: Pictavo\n"));
}

void ToolTest::keywords()
{
    const QString path = copyOfGood(QStringLiteral("keywords.jpg"));
    // IPTC and XMP start with different keywords. That shows whether an edit works on both lists
    // or copies one over the other.
    QVERIFY(TestSupport::editWithEngine(path, [](Exiv2::Image& image) {
        Exiv2::StringValue value("old");
        image.iptcData().add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
        image.xmpData()["Xmp.dc.subject"] = std::string("xmp only");
    }));
    const QString zoe = QString::fromUtf8("Zo\xC3\xAB");
    // The options stand after the file name and appear in both spellings, with the value as the
    // next argument and with an equals sign. The --add option may be repeated.
    Run run = runTool({QStringLiteral("keywords"), path, QStringLiteral("--add"), zoe, QStringLiteral("--add=sea"),
                       QStringLiteral("--remove"), QStringLiteral("old")});
    QCOMPARE(run.exitCode, 0);
    run = runTool({QStringLiteral("keywords"), QStringLiteral("--json"), path});
    const QJsonObject object = run.json().at(0).toObject();
    // The IPTC list lost "old" and gained the two new words in the order given. The word that was
    // in XMP alone was not copied here.
    QCOMPARE(object.value(QStringLiteral("iptcKeywords")).toArray(), QJsonArray({zoe, QStringLiteral("sea")}));
    const QJsonArray xmp = object.value(QStringLiteral("xmpKeywords")).toArray();
    // One keyword from before plus the two added. The order is left open, which is why the words
    // are looked up one by one.
    QCOMPARE(xmp.size(), 3);
    for (const QString& keyword : {QStringLiteral("xmp only"), zoe, QStringLiteral("sea")})
        QVERIFY2(xmp.contains(keyword), qPrintable(keyword));
    // The union of both lists counts a word once even if it is in both: "xmp only" and the two new
    // ones make three. The text form below therefore splits into four parts, the last being the
    // empty rest after the final line feed.
    QCOMPARE(object.value(QStringLiteral("keywords")).toArray().size(), 3);
    // Text: the union, one per line.
    QCOMPARE(runTool({QStringLiteral("keywords"), path}).out.split('\n').size(), 4);

    // ExifTool reads the IPTC keywords as UTF-8, thanks to the marker.
    int exitCode = -1;
    const QByteArray exiftool = TestSupport::runProgram(
        QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-IPTC:Keywords"), path}, &exitCode);
    QCOMPARE(exiftool, QByteArray("Zo\xC3\xAB, sea\n"));

    // Adding what is there and removing what is not changes nothing.
    const QByteArray before = fileBytes(path);
    // Neither option has an effect here: "sea" is already in both lists and "gone" is in neither.
    // The file must not be rewritten for that.
    run = runTool({QStringLiteral("keywords"), path, QStringLiteral("--add=sea"), QStringLiteral("--remove=gone")});
    QCOMPARE(run.out, (path + QLatin1String(": unchanged\n")).toUtf8());
    QCOMPARE(fileBytes(path), before);
    // Adding and removing the same word contradict each other, so this is a usage error and not a
    // question of which comes last.
    QCOMPARE(
        runTool({QStringLiteral("keywords"), path, QStringLiteral("--add=a"), QStringLiteral("--remove=a")}).exitCode,
        2);
}

void ToolTest::title()
{
    const QString path = copyOfGood(QStringLiteral("title.jpg"));
    // Without --lang the title is stored as x-default.
    QCOMPARE(runTool({QStringLiteral("title"), path, QStringLiteral("--set"), QStringLiteral("Hello")}).exitCode, 0);
    QCOMPARE(runTool({QStringLiteral("title"), path, QStringLiteral("--set=Bonjour"), QStringLiteral("--lang=fr-FR")})
                 .exitCode,
             0);
    // Listing the titles names each language in front of its text.
    QCOMPARE(runTool({QStringLiteral("title"), path}).out, QByteArray("fr-FR: Bonjour\nx-default: Hello\n"));
    // Asked for one language, the tool prints the bare text without the language in front, ready
    // for use in a script.
    QCOMPARE(runTool({QStringLiteral("title"), path, QStringLiteral("--lang"), QStringLiteral("fr-FR")}).out,
             QByteArray("Bonjour\n"));
    const QJsonObject titles =
        runTool({QStringLiteral("title"), QStringLiteral("--json"), path, QStringLiteral("--lang=de-DE")})
            .json()
            .at(0)
            .toObject()
            .value(QStringLiteral("title"))
            .toObject();
    // A language that was asked for but is absent is named with null, in the same way as get
    // treats an absent key.
    QVERIFY(titles.contains(QStringLiteral("de-DE")));
    QVERIFY(titles.value(QStringLiteral("de-DE")).isNull());

    int exitCode = -1;
    const QByteArray exiftool = TestSupport::runProgram(
        QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP:Title-fr-FR"), path}, &exitCode);
    QCOMPARE(exiftool, QByteArray("Bonjour\n"));
}

void ToolTest::tagLists()
{
    const QString path = copyOfGood(QStringLiteral("tags.jpg"));
    QVERIFY(TestSupport::editWithEngine(path, [](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Make"] = std::string("Maker");
        // The integer type decides the Exif type that Exiv2 stores. A 16-bit unsigned value gives
        // the short that this tag uses.
        image.exifData()["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
        image.iptcData()["Iptc.Application2.Caption"] = std::string("cap");
        image.xmpData()["Xmp.dc.source"] = std::string("src");
        image.xmpData()["Xmp.xmp.Rating"] = std::string("3");
    }));
    Run run = runTool({QStringLiteral("tags"), path});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("Iptc.Application2.Caption: cap\n"), run.out);
    QVERIFY(run.out.contains("Xmp.dc.source: src\nXmp.xmp.Rating: 3\n"));
    // This tag was not set above. It is the pointer to the Photo directory, which the engine adds
    // when it writes a file with a Photo tag, so the list shows what the file holds and not what
    // the test put in.
    QVERIFY(run.out.startsWith("Exif.Image.ExifTag: "));
    QVERIFY(run.out.contains("Exif.Image.Make: Maker\n"));
    QVERIFY(run.out.contains("Exif.Photo.ISOSpeedRatings: 200\n"));

    run = runTool(
        {QStringLiteral("tags"), QStringLiteral("--exif"), QStringLiteral("--group"), QStringLiteral("Photo"), path});
    // The group is given as its bare name, without "Exif." in front. The list of Photo tags then
    // holds the ISO value and nothing else.
    QCOMPARE(run.out, QByteArray("Exif.Photo.ISOSpeedRatings: 200\n"));

    run = runTool({QStringLiteral("tags"), QStringLiteral("--xmp"), QStringLiteral("--group=dc"),
                   QStringLiteral("--invert"), QStringLiteral("--json"), path});
    const QJsonObject tags = run.json().at(0).toObject().value(QStringLiteral("tags")).toObject();
    // With --invert the named group is left out, so of the two XMP properties the one outside dc
    // remains.
    QCOMPARE(tags.keys(), QStringList{QStringLiteral("Xmp.xmp.Rating")});
    // Without a group there is nothing to invert, so the option alone is a usage error.
    QCOMPARE(runTool({QStringLiteral("tags"), QStringLiteral("--invert"), path}).exitCode, 2);
}

void ToolTest::caption()
{
    const QString path = copyOfGood(QStringLiteral("caption.jpg"));
    // Holds a two-byte and a three-byte UTF-8 character. The string is split before the 5 because
    // that is a hex digit and would otherwise be read into the escape before it.
    const QString text = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"
                                           "5");
    QCOMPARE(runTool({QStringLiteral("caption"), path, QStringLiteral("--set"), text}).exitCode, 0);
    QCOMPARE(runTool({QStringLiteral("caption"), path}).out, text.toUtf8() + '\n');
    int exitCode = -1;
    // The caption must reach the Exif user comment in an encoding that another program can read,
    // not just one that the tool itself understands.
    QCOMPARE(TestSupport::runProgram(QStringLiteral("exiftool"),
                                     {QStringLiteral("-s3"), QStringLiteral("-UserComment"), path}, &exitCode),
             text.toUtf8() + '\n');

    QCOMPARE(runTool({QStringLiteral("caption"), QStringLiteral("--remove"), path}).exitCode, 0);
    const QJsonObject object =
        runTool({QStringLiteral("caption"), QStringLiteral("--json"), path}).json().at(0).toObject();
    // The key stays in the JSON after the removal, with null, so readers need not handle a missing
    // field.
    QVERIFY(object.contains(QStringLiteral("caption")));
    QVERIFY(object.value(QStringLiteral("caption")).isNull());
    // Removing the caption has to clear the image description too, or other programs would go on
    // showing the old text.
    QCOMPARE(runTool({QStringLiteral("get"), path, QStringLiteral("Exif.Image.ImageDescription")}).out, QByteArray());
}

void ToolTest::thumbnailAndPreviews()
{
    const QString path = copyOfGood(QStringLiteral("thumb.jpg"));
    const QString small = m_dir.filePath(QStringLiteral("small.png"));
    // At 16 x 12 this cannot be mistaken for the 64 x 48 main image in the checks below.
    QVERIFY(TestSupport::writeImageFile(small, "PNG", 16, 12));

    QCOMPARE(runTool({QStringLiteral("thumbnail"), path}).out, QByteArray("Thumbnail:     none\n"));
    QCOMPARE(runTool({QStringLiteral("thumbnail"), path, QStringLiteral("--set"), small}).exitCode, 0);
    QCOMPARE(runTool({QStringLiteral("thumbnail"), path}).out, QByteArray("Thumbnail:     16 x 12\n"));

    // Extracting from several files goes into a directory, one file each.
    const QString out = m_dir.filePath(QStringLiteral("thumbs"));
    QVERIFY(QDir().mkpath(out));
    Run run = runTool(
        {QStringLiteral("thumbnail"), QStringLiteral("--json"), QStringLiteral("--extract"), out, path, m_good});
    QCOMPARE(run.exitCode, 1); // the second file has none
    // Inside a directory the result is named after the whole source name, suffix included:
    // thumb.jpg becomes thumb.jpg-thumbnail.jpg.
    QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("thumb.jpg-thumbnail.jpg"))).size(), QSize(16, 12));
    // The failure is recorded at the file's own place in the array, the second, while the first
    // file's thumbnail was extracted.
    QCOMPARE(run.json().at(1).toObject().value(QStringLiteral("error")).toString(),
             QStringLiteral("no thumbnail to extract"));

    // The embedded previews, listed and extracted as decodable bytes.
    run = runTool({QStringLiteral("previews"), QStringLiteral("--json"), path, QStringLiteral("--extract"),
                   m_dir.filePath(QStringLiteral("previews"))});
    // The target directory for the previews was not created beforehand, unlike the one for the
    // thumbnails above, so the tool has to create it.
    QCOMPARE(run.exitCode, 0);
    const QJsonArray previews = run.json().at(0).toObject().value(QStringLiteral("previews")).toArray();
    QCOMPARE(previews.size(), 1);
    const QJsonObject preview = previews.at(0).toObject();
    QCOMPARE(preview.value(QStringLiteral("mimeType")).toString(), QStringLiteral("image/jpeg"));
    QCOMPARE(preview.value(QStringLiteral("width")).toInt(), 16);
    QVERIFY(preview.value(QStringLiteral("dataSize")).toInt() > 0);
    // Opens the path that the tool reported, which checks the report and the extracted file in one
    // step.
    QCOMPARE(QImage(preview.value(QStringLiteral("extractedTo")).toString()).size(), QSize(16, 12));
    QCOMPARE(runTool({QStringLiteral("previews"), m_good}).out, QByteArray("no previews\n"));

    QCOMPARE(runTool({QStringLiteral("thumbnail"), QStringLiteral("--remove"), path}).out,
             (path + QLatin1String(": saved to image\n")).toUtf8());
    // The second removal has nothing to do and must say so.
    QCOMPARE(runTool({QStringLiteral("thumbnail"), QStringLiteral("--remove"), path}).out,
             (path + QLatin1String(": unchanged\n")).toUtf8());
    // The picture to store is an argument for the whole call and not one of the files worked on.
    // If it cannot be read the exit code is 2, not the 1 of a failed file.
    QCOMPARE(runTool({QStringLiteral("thumbnail"), path, QStringLiteral("--set"), QStringLiteral("/nonexistent.png")})
                 .exitCode,
             2);
}

void ToolTest::dictionary()
{
    Run run = runTool({QStringLiteral("dictionary"), QStringLiteral("Exif.Image.Make")});
    QCOMPARE(run.exitCode, 0);
    // Besides the key the entry holds a title and a description from the engine's tables. The
    // description's wording is left out of the check, as it belongs to Exiv2.
    QVERIFY2(run.out.startsWith("Exif.Image.Make\n  Title:       Manufacturer\n  Description: "), run.out);

    run = runTool({QStringLiteral("dictionary"), QStringLiteral("Exif.NoSuchGroup.Tag")});
    // An unknown key is treated like a file that failed: it is named on stderr, and the exit code
    // is 1 and not 2.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.startsWith("pictavo: Exif.NoSuchGroup.Tag: unknown tag"));

    run = runTool({QStringLiteral("dictionary"), QStringLiteral("--iptc"), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    // This command prints one object keyed by tag, not an array with an entry per file, so
    // Run::json() would not accept it.
    const QJsonObject tags = QJsonDocument::fromJson(run.out).object();
    // A loose lower bound, since the exact number of tags depends on the Exiv2 version.
    QVERIFY(tags.size() > 20);
    QCOMPARE(
        tags.value(QStringLiteral("Iptc.Application2.Caption")).toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("Caption"));
    // With --iptc the list must stay within the two IPTC groups. A key of another family would
    // show that the option was ignored.
    for (const QString& key : tags.keys())
        QVERIFY2(key.startsWith(QLatin1String("Iptc.Envelope.")) || key.startsWith(QLatin1String("Iptc.Application2.")),
                 qPrintable(key));
}

namespace
{

/// ExifTool's numeric values of @p tags in @p path, one per tag, in order.
QList<double> exiftoolNumbers(const QString& path, const QStringList& tags)
{
    // The -n option asks for numbers instead of text and -s3 for bare values. With -f a missing
    // tag is printed as "-" instead of being left out, so each result keeps the position of its
    // tag.
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-f")};
    for (const QString& tag : tags)
        arguments << QLatin1Char('-') + tag;
    arguments << path;
    QList<double> numbers;
    for (const QByteArray& line : TestSupport::runProgram(QStringLiteral("exiftool"), arguments).trimmed().split('\n'))
        numbers << (line == "-" ? qQNaN() : line.toDouble());
    return numbers;
}

} // namespace

void ToolTest::infoProperties()
{
    const QString path = copyOfGood(QStringLiteral("properties.jpg"));
    QVERIFY(TestSupport::editWithEngine(path, [](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2021:06:15 10:20:30");
        exif["Exif.Photo.DateTimeDigitized"] = std::string("2021:06:14 09:00:00");
        exif["Exif.Image.Orientation"] = uint16_t(6);
        // The tags claim 4000 x 3000 while the file really has 64 x 48 pixels. This separates the
        // recorded dimensions from the pixel size that info also shows.
        exif["Exif.Photo.PixelXDimension"] = uint32_t(4000);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(3000);
        exif["Exif.Photo.ColorSpace"] = uint16_t(1);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("S");
        // Degrees and decimal minutes: 52128000/1000000 is 52.128 minutes, or 0.8688 degrees, so
        // the latitude is 33.8688, negative because of the S. In the same way 12.558 minutes make
        // the longitude 151.2093.
        exif["Exif.GPSInfo.GPSLatitude"] = std::string("33/1 52128000/1000000 0/1");
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
        exif["Exif.GPSInfo.GPSLongitude"] = std::string("151/1 12558000/1000000 0/1");
        // Reference 1 stands for below sea level, so 125/10 is shown as -12.5 m.
        exif["Exif.GPSInfo.GPSAltitudeRef"] = std::string("1");
        exif["Exif.GPSInfo.GPSAltitude"] = std::string("125/10");
    }));

    Run run = runTool({QStringLiteral("info"), path});
    QCOMPARE(run.exitCode, 0);
    // These facts close the output, so comparing the end is enough and leaves the lines before it
    // to infoText(). The position appears twice, as decimal degrees and as degrees with minutes.
    QVERIFY2(run.out.endsWith("Date and time: 2021-06-15T10:20:30\n"
                              "Digitized:     2021-06-14T09:00:00\n"
                              "Orientation:   6 (right, top)\n"
                              "Dimensions:    4000 x 3000\n"
                              "Colour space:  sRGB\n"
                              "GPS position:  -33.868800, 151.209300 (33,52.12800000S 151,12.55800000E)\n"
                              "GPS altitude:  -12.5 m\n"),
             run.out);

    // JSON: numbers as numbers, null for what a file lacks; a damaged file
    // among them fails alone.
    run = runTool({QStringLiteral("info"), QStringLiteral("--json"), path, m_damaged, m_good});
    QCOMPARE(run.exitCode, 1);
    const QJsonArray array = run.json();
    QCOMPARE(array.size(), 3);
    const QJsonObject full = array.at(0).toObject();
    QCOMPARE(full.value(QStringLiteral("dateTime")).toString(), QStringLiteral("2021-06-15T10:20:30"));
    QCOMPARE(full.value(QStringLiteral("digitizationDateTime")).toString(), QStringLiteral("2021-06-14T09:00:00"));
    QVERIFY(full.value(QStringLiteral("orientation")).isDouble());
    QCOMPARE(full.value(QStringLiteral("orientation")).toInt(), 6);
    QCOMPARE(full.value(QStringLiteral("orientationName")).toString(), QStringLiteral("right, top"));
    // Comparing the whole object also makes sure that the sizes are numbers and that no further
    // field has crept in.
    QCOMPARE(full.value(QStringLiteral("dimensions")).toObject(),
             QJsonObject({{QStringLiteral("width"), 4000}, {QStringLiteral("height"), 3000}}));
    QCOMPARE(full.value(QStringLiteral("colorWorkSpace")), QJsonValue(1));
    QCOMPARE(full.value(QStringLiteral("colorWorkSpaceName")).toString(), QStringLiteral("sRGB"));
    const QJsonObject gps = full.value(QStringLiteral("gps")).toObject();
    for (const char* number : {"latitude", "longitude", "altitude"})
        QVERIFY2(gps.value(QLatin1String(number)).isDouble(), number);
    // The degrees are put together from fractions, which binary floating point cannot hold
    // exactly, so a tiny difference is allowed. As the latitude is negative, its expected amount
    // is added instead of subtracted.
    QVERIFY(qAbs(gps.value(QStringLiteral("latitude")).toDouble() + 33.8688) < 1e-9);
    QVERIFY(qAbs(gps.value(QStringLiteral("longitude")).toDouble() - 151.2093) < 1e-9);
    // Compared with the number directly, since 12.5 can be represented exactly in binary.
    QCOMPARE(gps.value(QStringLiteral("altitude")).toDouble(), -12.5);
    QCOMPARE(gps.value(QStringLiteral("latitudeString")).toString(), QStringLiteral("33,52.12800000S"));
    QCOMPARE(gps.value(QStringLiteral("longitudeString")).toString(), QStringLiteral("151,12.55800000E"));

    QVERIFY(array.at(1).toObject().contains(QStringLiteral("error")));
    const QJsonObject bare = array.at(2).toObject();
    // A file without these properties still lists their keys with null, so the shape of the JSON
    // does not depend on the file.
    for (const char* key : {"dateTime", "digitizationDateTime", "orientation", "orientationName", "dimensions",
                            "colorWorkSpace", "colorWorkSpaceName", "gps"})
    {
        QVERIFY2(bare.contains(QLatin1String(key)), key);
        QVERIFY2(bare.value(QLatin1String(key)).isNull(), key);
    }
    QVERIFY(runTool({QStringLiteral("info"), m_good})
                .out.endsWith("Orientation:   none\nDimensions:    none\n"
                              "Colour space:  none\nGPS position:  none\n"
                              "GPS altitude:  none\n"));
}

void ToolTest::gps()
{
    const QString first = copyOfGood(QStringLiteral("gps1.jpg"));
    const QString second = copyOfGood(QStringLiteral("gps2.jpg"));
    const QByteArray damagedBefore = fileBytes(m_damaged);
    // The value begins with a minus sign and stands as an argument of its own after --set. It must
    // be taken as the value and not as another option.
    Run run = runTool({QStringLiteral("gps"), first, m_damaged, second, QStringLiteral("--set"),
                       QStringLiteral("-33.8688,151.2093,-12.5")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out,
             (first + QLatin1String(": saved to image\n") + second + QLatin1String(": saved to image\n")).toUtf8());
    QVERIFY2(run.err.startsWith("pictavo: " + m_damaged.toUtf8() + ": cannot read metadata"), run.err);
    QCOMPARE(fileBytes(m_damaged), damagedBefore);

    // An outside reader finds the position in Exif and in XMP.
    const QList<double> exif =
        exiftoolNumbers(second, {QStringLiteral("GPS:GPSLatitude"), QStringLiteral("GPS:GPSLatitudeRef"),
                                 QStringLiteral("GPS:GPSLongitude"), QStringLiteral("GPS:GPSAltitude"),
                                 QStringLiteral("GPS:GPSAltitudeRef")});
    // Makes sure that the positions used below exist. Entry 1 is the latitude reference, a letter
    // that the helper turns into 0, so it is not compared.
    QCOMPARE(exif.size(), 5);
    // Exif stores latitude without a sign and keeps the S in the reference tag, so the number here
    // is positive although the position is south of the equator.
    QVERIFY2(qAbs(exif.at(0) - 33.8688) < 1e-6, qPrintable(QString::number(exif.at(0), 'g', 12)));
    QVERIFY(qAbs(exif.at(2) - 151.2093) < 1e-6);
    QVERIFY(qAbs(exif.at(3) - 12.5) < 1e-3);
    QCOMPARE(exif.at(4), 1.0); // below sea level
    const QList<double> xmp =
        exiftoolNumbers(second, {QStringLiteral("XMP-exif:GPSLatitude"), QStringLiteral("XMP-exif:GPSLongitude"),
                                 QStringLiteral("XMP-exif:GPSAltitude")});
    // In XMP the hemisphere belongs to the coordinate itself, so ExifTool gives a negative
    // latitude here. The altitude two lines on is positive again, as its direction is stored
    // separately.
    QVERIFY(qAbs(xmp.at(0) + 33.8688) < 1e-6);
    QVERIFY(qAbs(xmp.at(1) - 151.2093) < 1e-6);
    QVERIFY(qAbs(xmp.at(2) - 12.5) < 1e-3);

    run = runTool({QStringLiteral("gps"), second});
    QCOMPARE(run.exitCode, 0);
    // The same text as info prints for the same position in infoProperties(), so both commands
    // round and format alike.
    QCOMPARE(run.out, QByteArray("GPS position:  -33.868800, 151.209300 (33,52.12800000S 151,12.55800000E)\n"
                                 "GPS altitude:  -12.5 m\n"));

    // A new position replaces the whole old one, the altitude included.
    QCOMPARE(runTool({QStringLiteral("gps"), QStringLiteral("--set=48.8584,-2.2945"), second}).exitCode, 0);
    QJsonObject position = runTool({QStringLiteral("gps"), QStringLiteral("--json"), second})
                               .json()
                               .at(0)
                               .toObject()
                               .value(QStringLiteral("gps"))
                               .toObject();
    // The new longitude is 2.2945 west, so a sum near zero shows that the sign was replaced along
    // with the number.
    QVERIFY(qAbs(position.value(QStringLiteral("longitude")).toDouble() + 2.2945) < 1e-6);
    QVERIFY(position.contains(QStringLiteral("altitude")));
    // The new position came without an altitude. Keeping the old -12.5 m would combine the height
    // of one place with the coordinates of another.
    QVERIFY(position.value(QStringLiteral("altitude")).isNull());

    // Removing takes every GPS tag; a second time finds nothing to do.
    QCOMPARE(runTool({QStringLiteral("gps"), QStringLiteral("--remove"), second}).out,
             (second + QLatin1String(": saved to image\n")).toUtf8());
    // Asks for the GPS group as a whole in Exif and for the GPS properties in XMP, so a leftover
    // in either place would show up as output.
    QCOMPARE(TestSupport::runProgram(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-GPS:all"),
                                                                  QStringLiteral("-XMP-exif:GPS*"), second}),
             QByteArray());
    // Taken after the first removal, so that the second can be shown not to have rewritten the
    // file.
    const QByteArray removed = fileBytes(second);
    QCOMPARE(runTool({QStringLiteral("gps"), QStringLiteral("--remove"), second}).out,
             (second + QLatin1String(": unchanged\n")).toUtf8());
    QCOMPARE(fileBytes(second), removed);
    QVERIFY(runTool({QStringLiteral("gps"), QStringLiteral("--json"), second})
                .json()
                .at(0)
                .toObject()
                .value(QStringLiteral("gps"))
                .isNull());
}

void ToolTest::date()
{
    const QString path = copyOfGood(QStringLiteral("date.jpg"));
    QCOMPARE(runTool({QStringLiteral("date"), path}).out, QByteArray("Date and time: none\nDigitized:     none\n"));
    QCOMPARE(runTool({QStringLiteral("date"), path, QStringLiteral("--set"), QStringLiteral("2024-05-17T14:30:00")})
                 .exitCode,
             0);
    // Without --digitized the setting fills in the main date, and the digitization date stays
    // empty.
    QCOMPARE(runTool({QStringLiteral("date"), path}).out,
             QByteArray("Date and time: 2024-05-17T14:30:00\nDigitized:     none\n"));
    // One setting reaches three places. IPTC keeps date and time in separate datasets, so its
    // DateCreated shows the day alone.
    QCOMPARE(TestSupport::runProgram(QStringLiteral("exiftool"),
                                     {QStringLiteral("-s3"), QStringLiteral("-EXIF:DateTimeOriginal"),
                                      QStringLiteral("-IPTC:DateCreated"), QStringLiteral("-XMP-photoshop:DateCreated"),
                                      path}),
             QByteArray("2024:05:17 14:30:00\n2024:05:17\n2024:05:17 14:30:00\n"));

    QCOMPARE(runTool({QStringLiteral("date"), QStringLiteral("--digitized"),
                      QStringLiteral("--set=2023-01-02T03:04:05"), path})
                 .exitCode,
             0);
    const QJsonObject object =
        runTool({QStringLiteral("date"), QStringLiteral("--json"), path}).json().at(0).toObject();
    // With --digitized both dates change in one call. The main date was 2024 before, so it was
    // replaced and not merely kept.
    QCOMPARE(object.value(QStringLiteral("dateTime")).toString(), QStringLiteral("2023-01-02T03:04:05"));
    QCOMPARE(object.value(QStringLiteral("digitizationDateTime")).toString(), QStringLiteral("2023-01-02T03:04:05"));

    // A date with a zone is written with its offset, and shown with it.
    QCOMPARE(runTool({QStringLiteral("date"), QStringLiteral("--digitized"),
                      QStringLiteral("--set=2023-01-02T03:04:05.5+05:30"), path})
                 .exitCode,
             0);
    // The half second is shown with three digits, as .500, and the offset is kept as given instead
    // of being converted to local time or UTC.
    QCOMPARE(
        runTool({QStringLiteral("date"), path}).out,
        QByteArray("Date and time: 2023-01-02T03:04:05.500+05:30\nDigitized:     2023-01-02T03:04:05.500+05:30\n"));
    // ExifTool builds the first value from the date, the fraction and the offset, which Exif keeps
    // in separate tags, so one line checks the three together. The IPTC time carries the offset
    // but no fraction.
    QCOMPARE(TestSupport::runProgram(QStringLiteral("exiftool"), {QStringLiteral("-n"), QStringLiteral("-s3"),
                                                                  QStringLiteral("-SubSecDateTimeOriginal"),
                                                                  QStringLiteral("-IPTC:TimeCreated"), path}),
             QByteArray("2023:01:02 03:04:05.5+05:30\n03:04:05+05:30\n"));
    // Set without --digitized, so the main date alone changes to UTC. The digitization date
    // checked below must still have its old fraction and offset.
    QCOMPARE(runTool({QStringLiteral("date"), QStringLiteral("--set=2023-01-02T03:04:05Z"), path}).exitCode, 0);
    const QJsonObject zoned = runTool({QStringLiteral("date"), QStringLiteral("--json"), path}).json().at(0).toObject();
    QCOMPARE(zoned.value(QStringLiteral("dateTime")).toString(), QStringLiteral("2023-01-02T03:04:05Z"));
    QCOMPARE(zoned.value(QStringLiteral("digitizationDateTime")).toString(),
             QStringLiteral("2023-01-02T03:04:05.500+05:30"));
}

// Each row gives the orientation code before the change, the option, and the code expected
// afterwards. Codes 1, 6, 3 and 8 are turns by 0, 90, 180 and 270 degrees clockwise; 2, 7, 4 and 5
// are their mirrored counterparts.
void ToolTest::orientationChanges_data()
{
    QTest::addColumn<int>("start"); // 0: no orientation tag
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("set") << 1 << QStringLiteral("set") << QStringLiteral("8") << 8;
    QTest::newRow("rotate 90 upright") << 1 << QStringLiteral("rotate") << QStringLiteral("90") << 6;
    // A picture without the tag is taken as upright, so the result is the same as for a start at
    // 1.
    QTest::newRow("rotate 90 untagged") << 0 << QStringLiteral("rotate") << QStringLiteral("90") << 6;
    // Code 6 already stands for a quarter turn. Another 180 degrees make 270, which is code 8. In
    // the next row 90 plus 270 make a full turn, back to 1.
    QTest::newRow("rotate 180 of 6") << 6 << QStringLiteral("rotate") << QStringLiteral("180") << 8;
    QTest::newRow("rotate 270 of 6") << 6 << QStringLiteral("rotate") << QStringLiteral("270") << 1;
    // For a mirrored picture the turn leads to another mirrored code. The corner stored at the top
    // left is shown at the top right under 2; a quarter turn clockwise brings it to the bottom
    // right, which is 7.
    QTest::newRow("rotate 90 mirrored") << 2 << QStringLiteral("rotate") << QStringLiteral("90") << 7;
    QTest::newRow("rotate 90 transposed") << 5 << QStringLiteral("rotate") << QStringLiteral("90") << 2;
    QTest::newRow("flip horizontal of 6") << 6 << QStringLiteral("flip") << QStringLiteral("horizontal") << 5;
    QTest::newRow("flip vertical upright") << 1 << QStringLiteral("flip") << QStringLiteral("vertical") << 4;
    // Mirroring a mirrored picture undoes it and gives the upright code 1.
    QTest::newRow("flip horizontal mirrored") << 2 << QStringLiteral("flip") << QStringLiteral("horizontal") << 1;
}

void ToolTest::orientationChanges()
{
    QFETCH(int, start);
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(int, expected);
    using PictavoIface::Pictavo;
    using PictavoIface::RotationMatrix;

    // Setting a code directly has no picture to compare with, so the cross-check applies to turns
    // and flips.
    if (option != QLatin1String("set"))
    {
        // The expectation itself: the picture shown with the new orientation
        // is the one shown before, turned or mirrored as asked.
        QImage stored(3, 2, QImage::Format_RGB32);
        // Six pixels with six different reds, from 0 to 200 in steps of 40, and sides of unequal
        // length. No two of the eight orientations give the same picture, so a wrong code cannot
        // pass by symmetry. Pixel 4, for example, lies at (1, 1) with a red of 160.
        for (int i = 0; i < 6; ++i)
            stored.setPixel(i % 3, i / 3, qRgb(40 * i, 0, 0));
        // Gives the stored picture as a viewer shows it under an orientation code. Image
        // comparison also looks at the pixel format, which transformed() may change, so the result
        // is brought back to a fixed one.
        const auto shown = [&stored](int orientation) {
            return stored.transformed(RotationMatrix::toTransform(static_cast<Pictavo::ImageOrientation>(orientation)))
                .convertToFormat(QImage::Format_RGB32);
        };
        // A scale of -1 along x mirrors left to right, along y top to bottom. The pixels land on
        // negative coordinates, but transformed() compensates for the shift.
        const QTransform change = option == QLatin1String("rotate")      ? QTransform().rotate(value.toInt())
                                  : value == QLatin1String("horizontal") ? QTransform::fromScale(-1, 1)
                                                                         : QTransform::fromScale(1, -1);
        // For the untagged row this also relies on code 0 giving a transform that changes nothing.
        QCOMPARE(shown(expected), shown(start).transformed(change).convertToFormat(QImage::Format_RGB32));
    }

    const QString path = copyOfGood(QStringLiteral("orientation.jpg"));
    // Zero stands for a file without the tag, so in that case the copy is left as it is.
    if (start != 0)
        QVERIFY(TestSupport::editWithEngine(
            path, [start](Exiv2::Image& image) { image.exifData()["Exif.Image.Orientation"] = uint16_t(start); }));
    const Run run =
        runTool({QStringLiteral("orientation"), QLatin1String("--") + option + QLatin1Char('=') + value, path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, (path + QLatin1String(": saved to image\n")).toUtf8());
    const QJsonObject object =
        runTool({QStringLiteral("orientation"), QStringLiteral("--json"), path}).json().at(0).toObject();
    QCOMPARE(object.value(QStringLiteral("orientation")), QJsonValue(expected));
    // The new code must be in Exif and in XMP alike. Programs differ in which of the two they
    // read, and a picture with two different codes would be shown differently.
    QCOMPARE(exiftoolNumbers(path, {QStringLiteral("IFD0:Orientation"), QStringLiteral("XMP-tiff:Orientation")}),
             QList<double>({double(expected), double(expected)}));
}

void ToolTest::orientationKeepsThumbnailAndBatches()
{
    const QString first = copyOfGood(QStringLiteral("turn1.jpg"));
    const QString second = copyOfGood(QStringLiteral("turn2.jpg"));
    const QString small = m_dir.filePath(QStringLiteral("turn-thumb.png"));
    QVERIFY(TestSupport::writeImageFile(small, "PNG", 16, 12));
    QCOMPARE(runTool({QStringLiteral("thumbnail"), first, QStringLiteral("--set"), small}).exitCode, 0);
    // Picture and thumbnail get different codes, 1 and 6. If the picture's new code were simply
    // copied to the thumbnail, the check below would notice.
    QVERIFY(TestSupport::editWithEngine(first, [](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Orientation"] = uint16_t(1);
        image.exifData()["Exif.Thumbnail.Orientation"] = uint16_t(6);
    }));

    // The thumbnail is turned as the picture is: a quarter turn of one at 6 gives 3.
    const QByteArray damagedBefore = fileBytes(m_damaged);
    Run run = runTool({QStringLiteral("orientation"), QStringLiteral("--rotate=90"), first, m_damaged, second});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out,
             (first + QLatin1String(": saved to image\n") + second + QLatin1String(": saved to image\n")).toUtf8());
    QVERIFY2(run.err.startsWith("pictavo: " + m_damaged.toUtf8() + ": cannot read metadata"), run.err);
    QCOMPARE(fileBytes(m_damaged), damagedBefore);
    // The picture goes from 1 to 6 and the thumbnail from 6 to 3. IFD0 is the directory of the
    // main image and IFD1 that of the thumbnail.
    QCOMPARE(exiftoolNumbers(first, {QStringLiteral("IFD0:Orientation"), QStringLiteral("IFD1:Orientation")}),
             QList<double>({6.0, 3.0}));

    // Twice a quarter turn from upright is a half turn.
    QCOMPARE(
        runTool({QStringLiteral("orientation"), QStringLiteral("--rotate"), QStringLiteral("90"), second}).exitCode, 0);
    // The second file was turned once in the batch above and once more just now: 1 to 6, then 6 to
    // 3.
    QCOMPARE(runTool({QStringLiteral("orientation"), second}).out, QByteArray("Orientation:   3 (bottom, right)\n"));
    run = runTool({QStringLiteral("orientation"), QStringLiteral("--json"), second, m_good});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.json().at(0).toObject().value(QStringLiteral("orientationName")).toString(),
             QStringLiteral("bottom, right"));
    // The good file lists a null orientation, not the code 1 that a rotation would assume for it.
    QVERIFY(run.json().at(1).toObject().value(QStringLiteral("orientation")).isNull());
}

void ToolTest::fileNamesAreNeverEdits()
{
    // Files named like keys and assignments, as a glob would hand them over.
    QTemporaryDir work;
    // A directory of its own is needed, because the names in it decide how the tool reads its
    // arguments.
    QVERIFY(work.isValid());
    const QString image = work.filePath(QStringLiteral("a.jpg"));
    const QString assignment = work.filePath(QStringLiteral("Exif.Image.Copyright=pwned"));
    const QString key = work.filePath(QStringLiteral("Exif.Image.Make"));
    const QString help = work.filePath(QStringLiteral("--help"));
    // The four names look like a normal file, an assignment, a key and an option. Their contents
    // are the same image.
    for (const QString& path : {image, assignment, key, help})
        QVERIFY(QFile::copy(m_good, path));
    // Gives a.jpg a Make that the remove command further down must not take away.
    QCOMPARE(runTool({QStringLiteral("set"), QStringLiteral("Exif.Image.Make=Maker"), QStringLiteral("--"),
                      QStringLiteral("a.jpg")},
                     work.path())
                 .exitCode,
             0);

    // After "--" every operand is a file; before it, an existing file is one.
    for (const bool dashes : {true, false})
    {
        QStringList arguments{QStringLiteral("set"), QStringLiteral("Exif.Image.Artist=Ann")};
        if (dashes)
            arguments << QStringLiteral("--");
        arguments << QStringLiteral("Exif.Image.Copyright=pwned") << QStringLiteral("a.jpg");
        const Run run = runTool(arguments, work.path());
        QCOMPARE(run.exitCode, 0);
        // Both operands were edited as files, and the first of them is reported under its odd
        // name.
        QCOMPARE(run.out, QByteArray("Exif.Image.Copyright=pwned: saved to image\na.jpg: saved to image\n"));
        const Run get = runTool({QStringLiteral("get"), QStringLiteral("--json"), QStringLiteral("Exif.Image.Artist"),
                                 QStringLiteral("Exif.Image.Copyright"), QStringLiteral("--"), QStringLiteral("a.jpg")},
                                work.path());
        const QJsonObject tags = get.json().at(0).toObject().value(QStringLiteral("tags")).toObject();
        QCOMPARE(tags.value(QStringLiteral("Exif.Image.Artist")).toString(), QStringLiteral("Ann"));
        QVERIFY(tags.value(QStringLiteral("Exif.Image.Copyright")).isNull());
    }

    // A file named like a key is read, not taken as the key to remove.
    Run run = runTool({QStringLiteral("remove"), QStringLiteral("Exif.Image.Artist"), QStringLiteral("a.jpg"),
                       QStringLiteral("Exif.Image.Make")},
                      work.path());
    QCOMPARE(run.exitCode, 0);
    // Run with the full path and outside the work directory. There Exif.Image.Make names no file,
    // so it is read as the key this time, and the value is still in place.
    QCOMPARE(runTool({QStringLiteral("get"), image, QStringLiteral("Exif.Image.Make")}).out,
             QByteArray("Exif.Image.Make: Maker\n"));

    // "--help" after "--" is a file.
    run = runTool({QStringLiteral("info"), QStringLiteral("--"), QStringLiteral("--help")}, work.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("MIME type:     image/jpeg\n"), run.out);
}

void ToolTest::controlCharactersEscaped()
{
    // Values that would retitle the terminal and turn it red.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The file name itself contains an escape character, since names are printed as well as
    // values.
    const QString path = work.filePath(QStringLiteral("esc\x1b[31m.jpg"));
    QVERIFY(QFile::copy(m_good, path));
    const QString title = QStringLiteral("a\x1b]0;owned\x07z");
    const QString caption = QStringLiteral("c\x1b[31mred");
    // The character 9B is a control character outside ASCII, which some terminals treat like
    // escape followed by a bracket. The literal is split because the digit 1 would otherwise join
    // the hex escape.
    const QString label = QStringLiteral("l\x9b"
                                         "1m");
    QCOMPARE(runTool({QStringLiteral("set"), path, QLatin1String("Exif.Image.Artist=") + title,
                      QLatin1String("Iptc.Application2.Caption=") + caption, QLatin1String("Xmp.xmp.Label=") + label})
                 .exitCode,
             0);
    // A carriage return moves the cursor back to the start of the line, so that later text could
    // cover what was printed before it.
    QCOMPARE(
        runTool({QStringLiteral("comment"), QStringLiteral("--set"), QStringLiteral("x\ry\x1b[2J"), path}).exitCode, 0);

    // The name as the tool should print it: the escape character becomes a backslash, an x and two
    // hex digits, and the rest of the name stays readable.
    const QByteArray escapedPath = (work.path() + QLatin1String("/esc\\x1B[31m.jpg")).toUtf8();
    Run run = runTool({QStringLiteral("get"), path, m_good, QStringLiteral("Exif.Image.Artist"),
                       QStringLiteral("Iptc.Application2.Caption"), QStringLiteral("Xmp.xmp.Label")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, escapedPath
                          + "\n  Exif.Image.Artist: a\\x1B]0;owned\\x07z\n"
                            "  Iptc.Application2.Caption: c\\x1B[31mred\n  Xmp.xmp.Label: l\\u009B1m\n"
                          + m_good.toUtf8() + '\n');
    run = runTool({QStringLiteral("tags"), path});
    QVERIFY2(run.out.contains("Exif.Image.Artist: a\\x1B]0;owned\\x07z\n"), run.out);
    run = runTool({QStringLiteral("comment"), path});
    // A carriage return has a short form of its own, \r, instead of a hex number.
    QCOMPARE(run.out, QByteArray("x\\ry\\x1B[2J\n"));
    for (const QString& command : {QStringLiteral("info"), QStringLiteral("tags")})
    {
        // The second name does not exist, so it goes through the error message. This covers stderr
        // as well as stdout.
        run = runTool({command, path, QStringLiteral("/nonexistent/\x1b]0;x\x07.jpg")});
        for (const QByteArray& output : {run.out, run.err})
        {
            QVERIFY2(!output.contains('\x1b') && !output.contains('\x07'), output);
            // C2 9B is the UTF-8 form of the control character 9B from the label, which a search
            // for single ASCII controls would miss.
            QVERIFY2(!output.contains("\xc2\x9b"), output);
        }
    }

    // JSON carries the values as they are.
    run = runTool({QStringLiteral("get"), QStringLiteral("--json"), path, QStringLiteral("Exif.Image.Artist"),
                   QStringLiteral("Iptc.Application2.Caption"), QStringLiteral("Xmp.xmp.Label")});
    // The JSON text has to escape control characters by its own rules, and the parser turns them
    // back. The comparison is with the original strings, not with the escaped forms of the text
    // output.
    const QJsonObject object = run.json().at(0).toObject();
    QCOMPARE(object.value(QStringLiteral("file")).toString(), path);
    const QJsonObject tags = object.value(QStringLiteral("tags")).toObject();
    QCOMPARE(tags.value(QStringLiteral("Exif.Image.Artist")).toString(), title);
    QCOMPARE(tags.value(QStringLiteral("Iptc.Application2.Caption")).toString(), caption);
    QCOMPARE(tags.value(QStringLiteral("Xmp.xmp.Label")).toString(), label);
}

void ToolTest::nonUtf8FileNames()
{
    // A name that is no UTF-8 beside the name its replacement character
    // would make of it: each operand reaches the file it names.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The byte FF does not occur in valid UTF-8. A decoder would put the replacement character in
    // its place, whose UTF-8 form is EF BF BD, and that is how the second name is made.
    const QByteArray invalid("a\xff.jpg");
    const QByteArray replaced("a\xef\xbf\xbd.jpg");
    const QByteArray good = fileBytes(m_good);
    for (const QByteArray& name : {invalid, replaced})
    {
        // Opened by bytes, because a QString could not carry the first name unchanged.
        FILE* stream = std::fopen((QFile::encodeName(work.path()) + '/' + name).constData(), "wb");
        QVERIFY(stream);
        QCOMPARE(std::fwrite(good.constData(), 1, good.size(), stream), size_t(good.size()));
        std::fclose(stream);
    }

    // The shell's printf turns the octal 377 into the byte FF, which gives the tool an argument
    // that a QStringList could not spell.
    Run run =
        runToolScript(QStringLiteral("exec \"$0\" set Exif.Image.Artist=Ann \"$(printf 'a\\377.jpg')\""), work.path());
    // Whether such a name can be carried through Qt depends on the build, so two results are
    // accepted: a clean refusal or a correct edit. In both cases the file with the replacement
    // character must stay as it was.
    if (!QtCompat::localeCodecReplaceable)
    {
        // Such a name cannot be kept: it is refused, and no other file is
        // opened in its place.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("the file name is not valid UTF-8"), run.err);
        QCOMPARE(rawFileBytes(work.path(), invalid), good);
        QCOMPARE(rawFileBytes(work.path(), replaced), good);
        return;
    }
    QCOMPARE(run.exitCode, 0);
    // The byte that could not be decoded is printed as \xFF, so the output itself remains valid
    // text.
    QCOMPARE(run.out, QByteArray("a\\xFF.jpg: saved to image\n"));
    QVERIFY(rawFileBytes(work.path(), invalid) != good);
    // This is the point of the test: the edit went to the file that was named and not to its
    // look-alike.
    QCOMPARE(rawFileBytes(work.path(), replaced), good);
    run = runToolScript(QStringLiteral("exec \"$0\" get Exif.Image.Artist \"$(printf 'a\\377.jpg')\""), work.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("Exif.Image.Artist: Ann\n"));
}

void ToolTest::specialFilesRefused_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("fifo");
    // Opening a FIFO blocks until another process writes to it, and reading /dev/zero does not
    // come to an end. A tool that tried to read either would hang.
    for (const bool fifo : {true, false})
    {
        const QByteArray kind = fifo ? "FIFO, " : "symlink to /dev/zero, ";
        QTest::newRow(kind + "info") << QStringList{QStringLiteral("info")} << fifo;
        QTest::newRow(kind + "tags") << QStringList{QStringLiteral("tags")} << fifo;
        QTest::newRow(kind + "previews") << QStringList{QStringLiteral("previews")} << fifo;
        // An editing command is included because it opens the file on the way to writing, not just
        // for display.
        QTest::newRow(kind + "keywords --add")
            << QStringList{QStringLiteral("keywords"), QStringLiteral("--add"), QStringLiteral("k")} << fifo;
    }
}

void ToolTest::specialFilesRefused()
{
    QFETCH(QStringList, command);
    QFETCH(bool, fifo);
    // Whether or not it has a sidecar, a FIFO or device is no image.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString path = work.filePath(QStringLiteral("x.jpg"));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    // The second round adds a file where the sidecar belongs. Having a sidecar to read must not
    // lead the tool to accept the special file beside it.
    for (const bool sidecar : {false, true})
    {
        if (sidecar)
            QVERIFY(QFile::copy(m_good, path + QLatin1String(".xmp")));
        // Ten seconds instead of the default two minutes, so that a tool that hangs on the file
        // fails the row soon.
        const Run run = runTool(QStringList(command) << QStringLiteral("--read-sidecar") << path, QString(), 10000);
        QCOMPARE(run.exitCode, 1);
        // The whole of stderr is compared, so the refusal must be the one message and must read
        // the same with and without a sidecar.
        QCOMPARE(run.err, ("pictavo: " + path + QLatin1String(": not a regular file\n")).toUtf8());
    }
}

void ToolTest::thumbnailExtractNeverOverwrites()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString image = work.filePath(QStringLiteral("x.jpg"));
    const QString small = work.filePath(QStringLiteral("small.png"));
    QVERIFY(QFile::copy(m_good, image));
    QVERIFY(TestSupport::writeImageFile(small, "PNG", 16, 12));
    // Stores the thumbnail that is to be extracted below.
    QCOMPARE(runTool({QStringLiteral("thumbnail"), QStringLiteral("--set"), small, image}).exitCode, 0);

    // An existing file is kept unless --force; a planted link is never
    // written through, with --force neither (the link itself is replaced).
    const QString out = work.filePath(QStringLiteral("out.jpg"));
    const QString victim = work.filePath(QStringLiteral("victim"));
    QVERIFY(TestSupport::writeBytes(victim, "keep"));
    QVERIFY(QFile::link(victim, out));
    Run run = runTool({QStringLiteral("thumbnail"), QStringLiteral("--extract"), out, image});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("it exists (--force replaces it)"), run.err);
    // The refusal is not enough by itself: the file behind the link must still have its contents.
    QCOMPARE(fileBytes(victim), QByteArray("keep"));
    run = runTool({QStringLiteral("thumbnail"), QStringLiteral("--force"), QStringLiteral("--extract"), out, image});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(victim), QByteArray("keep"));
    // With --force the name now belongs to a regular file. The link was removed and not followed,
    // so the file it pointed to kept its contents again.
    QVERIFY(!QFileInfo(out).isSymLink());
    QCOMPARE(QImage(out).size(), QSize(16, 12));

    // An image to store that is no regular file is refused, not read.
    const QString fifo = work.filePath(QStringLiteral("fifo.png"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening this FIFO would block, so the short timeout applies here too.
    run = runTool({QStringLiteral("thumbnail"), QStringLiteral("--set"), fifo, image}, QString(), 10000);
    // The picture for --set is an argument for the whole call, so a bad one gives 2 as a usage
    // error and not 1.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("not a regular file"), run.err);
}

void ToolTest::extractNeverOverwrites()
{
    // Two files of one base name with previews of different sizes, a
    // directory with a planted link to a file of someone else's.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("a")) && QDir(work.path()).mkpath(QStringLiteral("b")));
    const QString first = work.filePath(QStringLiteral("a/x.jpg"));
    const QString second = work.filePath(QStringLiteral("b/x.jpg"));
    const QString small = work.filePath(QStringLiteral("small.png"));
    const QString large = work.filePath(QStringLiteral("large.png"));
    QVERIFY(TestSupport::writeImageFile(small, "PNG", 16, 12));
    QVERIFY(TestSupport::writeImageFile(large, "PNG", 40, 30));
    for (const QString& path : {first, second})
        QVERIFY(QFile::copy(m_good, path));
    // The two images get thumbnails of different sizes, 16 x 12 and 40 x 30. The size of the
    // extracted file then tells whose preview it is.
    QCOMPARE(runTool({QStringLiteral("thumbnail"), QStringLiteral("--set"), small, first}).exitCode, 0);
    QCOMPARE(runTool({QStringLiteral("thumbnail"), QStringLiteral("--set"), large, second}).exitCode, 0);
    const QString out = work.filePath(QStringLiteral("out"));
    // The name is made from the source's base name, the preview's number and a suffix. The
    // directory is not part of it, so a/x.jpg and b/x.jpg lead to the same target.
    const QString extracted = QDir(out).filePath(QStringLiteral("x.jpg-preview0.jpg"));

    // The second file's preview would land on the first's: refused.
    Run run = runTool({QStringLiteral("previews"), QStringLiteral("--extract"), out, first, second});
    QCOMPARE(run.exitCode, 1);
    // The message blames the second file, whose preview could not be written, and names the target
    // that was already taken.
    QVERIFY2(run.err.startsWith("pictavo: " + second.toUtf8() + ": cannot write " + extracted.toUtf8()), run.err);
    // The preview of the first file is still there, so the order of the operands decides which one
    // is kept.
    QCOMPARE(QImage(extracted).size(), QSize(16, 12));
    // Again: the file is there from before; --force replaces it.
    QCOMPARE(runTool({QStringLiteral("previews"), QStringLiteral("--extract"), out, second}).exitCode, 1);
    QCOMPARE(QImage(extracted).size(), QSize(16, 12));
    QCOMPARE(runTool({QStringLiteral("previews"), QStringLiteral("--force"), QStringLiteral("--extract"), out, second})
                 .exitCode,
             0);
    // The size changed to 40 x 30, which shows that --force really replaced the file.
    QCOMPARE(QImage(extracted).size(), QSize(40, 30));

    // A planted link is never written through, with --force neither.
    const QString victim = work.filePath(QStringLiteral("victim"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. A size
    // of 0 further down therefore means that nothing was written through the link.
    QVERIFY(QFile(victim).open(QIODevice::WriteOnly));
    // The extracted file has to go first, since a link cannot be created under a name that is in
    // use.
    QVERIFY(QFile::remove(extracted));
    QVERIFY(QFile::link(victim, extracted));
    QCOMPARE(runTool({QStringLiteral("previews"), QStringLiteral("--extract"), out, first}).exitCode, 1);
    QCOMPARE(QFileInfo(victim).size(), 0);
    QCOMPARE(runTool({QStringLiteral("previews"), QStringLiteral("--force"), QStringLiteral("--extract"), out, first})
                 .exitCode,
             0);
    QCOMPARE(QFileInfo(victim).size(), 0);
    // The link gave way to a regular file with the preview, while the size check above shows that
    // its target was left empty.
    QVERIFY(!QFileInfo(extracted).isSymLink());
    QCOMPARE(QImage(extracted).size(), QSize(16, 12));
}

namespace
{

/// ExifTool's validation warnings of each of @p paths, by path, in one run.
QMap<QString, QStringList> validationWarnings(const QStringList& paths)
{
    QMap<QString, QStringList> warnings;
    QString current;
    // The files are checked in a single run, because starting ExifTool for each would take far
    // longer. The -a option keeps repeated warnings that would otherwise be dropped.
    const QByteArray out = TestSupport::runProgram(
        QStringLiteral("exiftool"), QStringList{QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-s")}
                                        << paths);
    for (const QByteArray& line : out.split('\n'))
    {
        // With several files ExifTool puts a heading line before each one. The heading mark and
        // the "Warning: " label are both nine characters long, hence the same offset in both
        // branches. With one file there is no heading, so the path is taken from the argument.
        if (line.startsWith("======== "))
            current = QString::fromUtf8(line.mid(9));
        else if (line.startsWith("Warning: "))
            warnings[paths.size() == 1 ? paths.first() : current] << QString::fromUtf8(line.mid(9));
    }
    // A file without warnings has no entry. Callers look it up with value(), which then gives an
    // empty list.
    return warnings;
}

} // namespace

void ToolTest::editsAddNoValidationWarning()
{
    // Every kind of edit the tool offers, on generated files without
    // metadata and on files that already carry Exif, IPTC with its digest
    // and XMP (written by ExifTool), and into a sidecar: ExifTool's
    // validation of the result finds no warning that the original lacked.
    const QString thumbnail = m_dir.filePath(QStringLiteral("validate-thumbnail.png"));
    QVERIFY(TestSupport::writeImageFile(thumbnail, "PNG", 16, 12));
    // Each entry pairs a short name, which becomes part of the file name, with the arguments of
    // the call. The file itself is added at the end when the edit runs.
    const QList<QPair<QString, QStringList>> edits = {
        {QStringLiteral("tags"),
         {QStringLiteral("set"), QStringLiteral("Exif.Image.Artist=Ann"),
          QStringLiteral("Exif.Photo.UserComment=hello"), QStringLiteral("Iptc.Application2.Caption=C"),
          QStringLiteral("Xmp.dc.title=T")}},
        {QStringLiteral("remove"), {QStringLiteral("remove"), QStringLiteral("Iptc.Application2.Keywords")}},
        {QStringLiteral("keywords"),
         {QStringLiteral("keywords"), QStringLiteral("--add=lake"), QStringLiteral("--add=summer")}},
        {QStringLiteral("caption"), {QStringLiteral("caption"), QStringLiteral("--set=Caption")}},
        {QStringLiteral("title"),
         {QStringLiteral("title"), QStringLiteral("--lang=fr-FR"), QStringLiteral("--set=Titre")}},
        {QStringLiteral("gps"), {QStringLiteral("gps"), QStringLiteral("--set=-33.8688,151.2093,-12.5")}},
        {QStringLiteral("date"),
         {QStringLiteral("date"), QStringLiteral("--digitized"), QStringLiteral("--set=2024-05-17T14:30:00")}},
        {QStringLiteral("orientation"), {QStringLiteral("orientation"), QStringLiteral("--rotate=90")}},
        {QStringLiteral("thumbnail"), {QStringLiteral("thumbnail"), QStringLiteral("--set"), thumbnail}},
        {QStringLiteral("comment"), {QStringLiteral("comment"), QStringLiteral("--set=Hello")}},
        {QStringLiteral("sidecar"),
         {QStringLiteral("set"), QStringLiteral("--mode=sidecar"), QStringLiteral("Exif.Image.Artist=Ann"),
          QStringLiteral("Iptc.Application2.Caption=C"), QStringLiteral("Xmp.dc.title=T")}},
    };

    // The six unedited files, three formats with and without metadata. They are validated too, to
    // know which warnings were there before an edit.
    QStringList originals;
    QMap<QString, QString> originalOf; // result to its original; none for a new sidecar
    for (const char* format : {"JPEG", "PNG", "TIFF"})
    {
        const QString suffix = QString::fromLatin1(format).toLower();
        // Bare files show what an edit creates from nothing, rich ones what it does to metadata
        // written by another program.
        for (const bool rich : {false, true})
        {
            const QString original =
                m_dir.filePath(QStringLiteral("validate-%1.%2").arg(rich ? "rich" : "bare", suffix));
            // The suffix is the lower-case format name, so the files end in .jpeg, .png and .tiff.
            // The comment exception and the table of engine warnings below rely on this spelling.
            QVERIFY(TestSupport::writeImageFile(original, format, 64, 48));
            if (rich)
                TestSupport::runProgram(QStringLiteral("exiftool"),
                                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-EXIF:DateTimeOriginal=2021:06:15 10:20:30"),
                                         QStringLiteral("-EXIF:Make=Maker"), QStringLiteral("-IPTC:Keywords=old"),
                                         QStringLiteral("-IPTCDigest=new"), QStringLiteral("-XMP-dc:Subject=old"),
                                         QStringLiteral("-XMP-dc:Title-fr-FR=Ancien"), original});
            originals << original;
            for (const auto& edit : edits)
            {
                // A TIFF holds no file comment: that save is refused (and tested elsewhere).
                if (edit.first == QLatin1String("comment") && suffix == QLatin1String("tiff"))
                    continue;
                const QString path =
                    m_dir.filePath(QStringLiteral("validate-%1-%2.%3").arg(rich ? "rich" : "bare", edit.first, suffix));
                QFile::remove(path);
                // Each edit starts from its own copy of the original, so a warning can be traced
                // to a single command.
                QVERIFY(QFile::copy(original, path));
                const Run run = runTool(QStringList(edit.second) << path);
                // An edit that failed would leave the copy without new warnings and pass the
                // validation unnoticed, so the exit code is checked first.
                QVERIFY2(run.exitCode == 0, run.err);
                // For the sidecar edit the file to validate is the new FILE.xmp and not the image.
                // It had no predecessor, so an empty path is recorded as its original.
                const bool sidecar = edit.first == QLatin1String("sidecar");
                originalOf.insert(sidecar ? path + QLatin1String(".xmp") : path, sidecar ? QString() : original);
            }
        }
    }

    // Originals and results go into one call: 3 formats, 2 kinds and 11 edits make 66, less the 2
    // TIFF comments that are left out, and with the 6 originals that is 70 files.
    const QMap<QString, QStringList> warnings = validationWarnings(originals + originalOf.keys());
    // What the engine does and the library cannot avoid (README, known
    // issues), by file suffix: 0.27 stores PNG Exif in a compressed text
    // chunk of its own, where ExifTool also finds the thumbnail's offset
    // beyond the file's end; into a TIFF that has a Photoshop resource block
    // the engine writes the IPTC a second time, as a resource.
    const QMultiMap<QString, QString> engineWarnings{
        {QStringLiteral(".png"), QStringLiteral("[minor] Non-standard EXIF in PNG Raw profile type exif chunk")},
        {QStringLiteral(".png"), QStringLiteral("IFD1:ThumbnailOffset+ThumbnailLength runs past end of file")},
        {QStringLiteral(".tiff"), QStringLiteral("[minor] Non-standard IPTC at TIFF-IFD0-Photoshop-IPTC")}};
    QStringList added;
    for (auto it = originalOf.cbegin(); it != originalOf.cend(); ++it)
    {
        // The part from the last dot on: a rich PNG gives ".png", while a sidecar gives ".xmp",
        // for which the table has no exceptions.
        const QString suffix = it.key().mid(it.key().lastIndexOf(QLatin1Char('.')));
        // A warning counts as added if the original lacks it and the table does not excuse it for
        // this suffix. The original of a sidecar is the empty path, which has no warnings, so
        // nothing is excused there.
        for (const QString& warning : warnings.value(it.key()))
            if (!warnings.value(it.value()).contains(warning) && !engineWarnings.contains(suffix, warning))
                added << it.key() + QLatin1String(": ") + warning;
    }
    // Printed in full before the check fails, so one run shows the complete list and not just the
    // first new warning.
    for (const QString& warning : qAsConst(added))
        qWarning().noquote() << warning;
    QVERIFY2(added.isEmpty(), "the edits added validation warnings (listed above)");
}

PICTAVO_TEST_MAIN(ToolTest)
#include "tst_tool.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// pictavo: a command-line tool over the library.
// Grammar: pictavo COMMAND [OPTIONS] FILE...   pictavo help COMMAND   pictavo --version

#include "commands.h"

#include <QCoreApplication>
#include <QFile>

using PictavoIface::Pictavo;

namespace
{

// The caller picks the stream: standard output when the usage was asked for, standard error when
// the command line was wrong.
void printUsage(QTextStream& stream)
{
    stream << "Usage: pictavo COMMAND [OPTIONS] FILE...\n"
              "       pictavo help COMMAND\n"
              "       pictavo --version\n\n"
              "Commands:\n";
    // commands() sorts by name, so the list does not depend on the order of registration.
    // leftJustified() pads but does not cut: a name of 13 characters or more would touch its
    // summary.
    for (const Tool::Command& command : Tool::commands())
        stream << "  " << command.name.leftJustified(13) << command.summary << '\n';
    stream << "\nExit status: 0 when every file was done, 1 when some file failed or was\n"
              "saved without some of its metadata (each named on stderr with the reason),\n"
              "2 for a usage error.\n";
    // Flushed here because the callers in main() return without reaching the flushes at its end.
    stream.flush();
}

QString optionLabel(const Tool::Option& option)
{
    // Gives "--json" for a flag and "--sidecar-name NAME" for an option with a value, alike in the
    // help and the manual page.
    QString label = QLatin1String("--") + option.name;
    if (!option.valueName.isEmpty())
        label += QLatin1Char(' ') + option.valueName;
    return label;
}

void printHelp(const Tool::Command& command)
{
    QTextStream& out = Tool::out();
    out << "Usage: pictavo " << command.synopsis << "\n\n" << command.help << '\n';
    if (!command.options.isEmpty())
    {
        out << "\nOptions:\n";
        for (const Tool::Option& option : command.options)
        {
            const QStringList helpLines = option.help.split(QLatin1Char('\n'));
            // Two spaces, the label padded to 22 and one space make 25 columns, the indent of the
            // lines below; change these numbers together. A longer label shifts only its own first
            // line.
            out << "  " << optionLabel(option).leftJustified(22) << ' ' << helpLines.first() << '\n';
            for (int i = 1; i < helpLines.size(); ++i)
                out << QString(25, QLatin1Char(' ')) << helpLines.at(i) << '\n';
        }
    }
    out.flush();
}

/// The troff manual page, generated from the registry so that it always
/// describes the commands and options this build has.
void printManPage()
{
    const auto escape = [](QString text) {
        // Backslashes go first: done later, this step would also escape the ones that the other
        // replacements insert, turning "\-" into "\e-".
        text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
        text.replace(QLatin1Char('-'), QLatin1String("\\-"));
        // troff reads a line that starts with a dot or an apostrophe as a request; the zero-width
        // "\&" in front makes it plain text.
        text.replace(QLatin1String("\n."), QLatin1String("\n\\&."));
        text.replace(QLatin1String("\n'"), QLatin1String("\n\\&'"));
        return text;
    };
    QTextStream& out = Tool::out();
    // These literals are troff already, with their dashes and backslashes escaped by hand, so they
    // must not go through escape().
    out << ".TH PICTAVO 1 \"\" \"pictavo " << Pictavo::version() << "\" \"User Commands\"\n"
        << ".SH NAME\npictavo \\- read and edit the metadata of image files\n"
        << ".SH SYNOPSIS\n.B pictavo\n.I COMMAND\n[\\fIOPTIONS\\fR] \\fIFILE\\fR...\n.br\n"
        << ".B pictavo help\n.I COMMAND\n.br\n.B pictavo \\-\\-version\n"
        << ".SH DESCRIPTION\n"
        << "pictavo reads and writes the Exif, IPTC and XMP metadata and the file comment of "
           "image files. Commands that read take many files and print one block per file, or, "
           "with \\fB\\-\\-json\\fR, one JSON array with one object per file. Commands that "
           "write take many files, change each in memory and write it only when every change "
           "succeeded.\n"
        << ".PP\nWhen standard error is a terminal, work on several files shows its progress "
           "there.\n"
        << ".PP\nFile names are taken byte for byte, also names that are no UTF-8. An operand "
           "that names an existing file is a file, and so is every operand after "
           "\\fB\\-\\-\\fR, even one that looks like a key, an assignment or an option.\n"
        << ".PP\nIn text output, control characters in values and file names are shown "
           "escaped (\\ex1B, \\er, \\eu009B), and the bytes of a name that are no UTF-8 as "
           "\\exFF, so that no file can send commands to the terminal. JSON output carries "
           "values as they are, escaped as JSON escapes them.\n"
        << ".SH COMMANDS\n";
    for (const Tool::Command& command : Tool::commands())
    {
        out << ".SS " << escape(command.synopsis) << '\n' << escape(command.help) << '\n';
        for (const Tool::Option& option : command.options)
        {
            // The line breaks in an option's help are meant for the columns of printHelp(); here
            // they become spaces so that troff fills the paragraph itself.
            out << ".TP\n.B " << escape(optionLabel(option)) << '\n'
                << escape(option.help).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
        }
    }
    // States the same three codes as printUsage(); keep the two texts in step.
    out << ".SH EXIT STATUS\n.TP\n0\nEvery file was done.\n.TP\n1\nSome file failed, or was saved without "
           "metadata its format cannot hold; each is "
           "named on standard error with the reason.\n.TP\n2\nThe command line was wrong; no "
           "file was touched.\n";
    out.flush();
}

/// Parses @p words against @p command's options: options may stand anywhere
/// among the other arguments, "--" ends them. False (after the message) on a
/// usage error.
bool parse(const Tool::Command& command, const QStringList& words, Tool::Arguments* arguments)
{
    // Kept for later messages: noFileGiven() and runCommand() name the command from here.
    arguments->command = command.name;
    bool optionsEnded = false;
    for (int i = 0; i < words.size(); ++i)
    {
        const QString& word = words.at(i);
        // Words with a single dash, such as "-" or "-x", are positional too. Size 2 is "--"
        // itself, which the branch below handles.
        if (optionsEnded || !word.startsWith(QLatin1String("--")) || word.size() == 2)
        {
            // Only the first "--" is a separator; a second one is kept as an operand, so a file of
            // that name can be given.
            if (!optionsEnded && word == QLatin1String("--"))
            {
                optionsEnded = true;
                arguments->filesOnlyFrom = arguments->positional.size();
            }
            else
                arguments->positional << word;
            continue;
        }
        const int equals = word.indexOf(QLatin1Char('='));
        // For "--mode=both" the "=" is at 6, so mid(2, 4) yields "mode"; without "=" the length -1
        // takes the rest of the word.
        const QString name = word.mid(2, equals < 0 ? -1 : equals - 2);
        const Tool::Option* option = nullptr;
        for (const Tool::Option& candidate : command.options)
            if (candidate.name == name)
                option = &candidate;
        if (!option)
        {
            Tool::usageError(command.name, QStringLiteral("unknown option '--%1'").arg(name));
            return false;
        }
        QString value;
        if (option->valueName.isEmpty())
        {
            // Tests for the "=" and not for the text after it, so "--json=" is refused as well.
            if (equals >= 0)
            {
                Tool::usageError(command.name, QStringLiteral("option '--%1' takes no value").arg(name));
                return false;
            }
        }
        else if (equals >= 0)
        {
            // May be empty, and may contain further "=" since the name ended at the first.
            value = word.mid(equals + 1);
        }
        else if (i + 1 < words.size())
        {
            // Takes the next word whatever it looks like, and steps past it: in "--mode --json"
            // the value is "--json", which the check of the choices then refuses.
            value = words.at(++i);
        }
        else
        {
            Tool::usageError(command.name, QStringLiteral("option '--%1' needs a value").arg(name));
            return false;
        }
        // An option without choices accepts any value; the comparison is exact, so "Both" is no
        // mode.
        if (!option->choices.isEmpty() && !option->choices.contains(value))
        {
            Tool::usageError(
                command.name,
                QStringLiteral("option '--%1' takes one of: %2").arg(name, option->choices.join(QLatin1String(", "))));
            return false;
        }
        // A repeated option keeps all its values in the order given. A flag appends a null string,
        // which still leaves an entry under its name.
        arguments->options[name].append(value);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the first decodeOperand(), which decodes through the locale's codec that
    // this call replaces under a UTF-8 locale.
    Tool::keepFileNameBytes();
    QCoreApplication app(argc, argv);
    // Operands are file names: decoded as names, so that each one reaches
    // the file with exactly its bytes.
    QStringList words;
    // decodeOperand() also remembers each name that does not encode back to the same bytes, and
    // runFiles() refuses those files later.
    for (int i = 1; i < argc; ++i)
        words << Tool::decodeOperand(argv[i]);

    if (words.isEmpty())
    {
        printUsage(Tool::err());
        return Tool::ExitUsage;
    }
    // Removed from the list, so that words holds just the command's own options and operands from
    // here on.
    const QString name = words.takeFirst();
    if (name == QLatin1String("--version") || name == QLatin1String("version"))
    {
        Tool::out() << "pictavo " << Pictavo::version() << " (Exiv2 " << Pictavo::Exiv2Version() << ")\n";
        Tool::out().flush();
        return Tool::ExitOk;
    }
    if (name == QLatin1String("--help") || name == QLatin1String("-h"))
    {
        printUsage(Tool::out());
        return Tool::ExitOk;
    }
    // Handled before the registry lookup and not listed in printUsage().
    if (name == QLatin1String("--man-page"))
    {
        printManPage();
        return Tool::ExitOk;
    }
    if (name == QLatin1String("help"))
    {
        if (words.isEmpty())
        {
            printUsage(Tool::out());
            return Tool::ExitOk;
        }
        // Only the first word after "help" counts; further ones are ignored. The pointer leads
        // into the registry's own list, which static initialisers fill before main() runs, so it
        // stays valid.
        const Tool::Command* command = Tool::findCommand(words.first());
        if (!command)
        {
            Tool::err() << "pictavo: unknown command '" << words.first() << "'\n";
            Tool::err().flush();
            return Tool::ExitUsage;
        }
        printHelp(*command);
        return Tool::ExitOk;
    }

    const Tool::Command* command = Tool::findCommand(name);
    if (!command)
    {
        Tool::err() << "pictavo: unknown command '" << name << "'\n\n";
        printUsage(Tool::err());
        return Tool::ExitUsage;
    }
    // "--help" asks for help only among the options: after "--" it is a file.
    const int dashes = words.indexOf(QLatin1String("--"));
    // Looked for before parse(), so help is printed even beside an unknown option. With "COMMAND
    // -- --help" the separator is at 0, the part searched is empty and "--help" reaches parse() as
    // an operand.
    if (words.mid(0, dashes < 0 ? words.size() : dashes).contains(QLatin1String("--help")))
    {
        printHelp(*command);
        return Tool::ExitOk;
    }

    Tool::Arguments arguments;
    // parse() has already printed the reason, so the exit code is all that is left to give.
    if (!parse(*command, words, &arguments))
        return Tool::ExitUsage;

    // Runs only once the words have parsed, so help, version and unknown options end without
    // setting up Exiv2.
    Pictavo::initializeExiv2();
    // May still return the usage code: runCommand() checks for missing files and exclusive options
    // before the command's own work.
    const int rc = Tool::runCommand(*command, arguments);
    Tool::out().flush();
    Tool::err().flush();
    // Comes after the command has returned, when the containers that runFiles() creates per file
    // are already destroyed.
    Pictavo::cleanupExiv2();
    return rc;
}

// pictavo: a command-line tool over the library.

#include "commands.h"

#include <pictavo/pictavo.h>

#include <QCoreApplication>

#include <algorithm>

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

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

} // namespace Tool

namespace
{

void printUsage(QTextStream& stream)
{
    stream << "Usage: pictavo COMMAND [OPTIONS] FILE...\n"
              "       pictavo help COMMAND\n"
              "       pictavo --version\n\n"
              "Commands:\n";
    for (const Tool::Command& command : Tool::commands())
        stream << "  " << command.synopsis << '\n';
    stream.flush();
}

const Tool::Command* findCommand(const QString& name)
{
    for (const Tool::Command& command : Tool::commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);

    if (arguments.isEmpty())
    {
        printUsage(Tool::err());
        return Tool::ExitUsage;
    }
    const QString name = arguments.takeFirst();
    if (name == QLatin1String("--version") || name == QLatin1String("version"))
    {
        Tool::out() << "pictavo " << Pictavo::version() << " (Exiv2 " << Pictavo::Exiv2Version() << ")\n";
        return Tool::ExitOk;
    }
    if (name == QLatin1String("--help") || name == QLatin1String("-h"))
    {
        printUsage(Tool::out());
        return Tool::ExitOk;
    }
    if (name == QLatin1String("help"))
    {
        if (arguments.isEmpty())
        {
            printUsage(Tool::out());
            return Tool::ExitOk;
        }
        const Tool::Command* command = findCommand(arguments.first());
        if (!command)
        {
            Tool::err() << "pictavo: unknown command '" << arguments.first() << "'\n";
            return Tool::ExitUsage;
        }
        Tool::out() << "Usage: pictavo " << command->synopsis << "\n\n" << command->help << '\n';
        return Tool::ExitOk;
    }

    const Tool::Command* command = findCommand(name);
    if (!command)
    {
        Tool::err() << "pictavo: unknown command '" << name << "'\n";
        printUsage(Tool::err());
        return Tool::ExitUsage;
    }

    Pictavo::initializeExiv2();
    const int rc = command->run(arguments);
    Tool::out().flush();
    Tool::err().flush();
    Pictavo::cleanupExiv2();
    return rc;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// The command registry: each commands_*.cpp file adds its commands from a
// static initialiser, main.cpp finds them by name, and runCommand() checks
// what every command declares about its command line before its own work.

#include "commands.h"

#include <algorithm>

namespace Tool
{

namespace
{

QList<Command>& registry()
{
    static QList<Command> list;
    return list;
}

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

Registration::Registration(Command command)
{
    // A group may name only the command's own options, or it would never apply.
    for (const QStringList& group : qAsConst(command.exclusiveOptions))
        for (const QString& name : group)
            Q_ASSERT(std::any_of(command.options.cbegin(), command.options.cend(),
                                 [&name](const Option& option) { return option.name == name; }));
    registry().append(std::move(command));
}

const QList<Command>& commands()
{
    std::sort(registry().begin(), registry().end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return registry();
}

const Command* findCommand(const QString& name)
{
    for (const Command& command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

int usageError(const QString& command, const QString& message)
{
    err() << "pictavo " << command << ": " << message << '\n' << "Try 'pictavo help " << command << "'.\n";
    err().flush();
    return ExitUsage;
}

int noFileGiven(const Arguments& arguments)
{
    return usageError(arguments.command, QStringLiteral("no file given"));
}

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

} // namespace Tool

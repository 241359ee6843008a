#pragma once

// The tool's command registry. Each commands_*.cpp file registers its commands
// with a static Registration object; main.cpp dispatches on the first word.

#include <QString>
#include <QStringList>
#include <QTextStream>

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

struct Command
{
    QString name;
    QString synopsis;   ///< one line: "info FILE..."
    QString help;       ///< longer text for "pictavo help NAME"
    std::function<int(const QStringList& arguments)> run;
};

/// Adds a command to the registry (called from static initialisers).
struct Registration
{
    explicit Registration(Command command);
};

const QList<Command>& commands();

QTextStream& out();
QTextStream& err();

} // namespace Tool

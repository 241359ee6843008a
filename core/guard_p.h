#pragma once

// The library's one failure guard. Every public operation runs its engine work
// through guarded(): it catches the engine's error and any other exception,
// writes the report line and hands back the operation's neutral result, so no
// exception ever leaves the library and no operation writes its own try/catch.

#include <QLoggingCategory>
#include <QString>

#include <exiv2/exiv2.hpp>

#include <utility>

namespace PictavoIface
{

/// The library's logging category "libPictavo", enabled from the info level.
const QLoggingCategory& pictavoLog();

/// Writes the critical line for a caught engine error:
/// "<context> (Error # <engine's general text for the code> )".
void reportEngineError(const QString& context, const Exiv2::Error& error);
/// Writes the critical line "<message> <engine's general text for the code> )"
/// for a message that already ends in its own "(Error #".
void reportEngineErrorAfterMessage(const QString& message, const Exiv2::Error& error);
/// Writes the critical line for any other exception.
void reportOtherException();

/// The engine's log handler: routes engine messages to a debug line of the
/// library's category.
void engineLogHandler(int level, const char* message);

/// Runs @p work and returns what it returns; on an exception, reports it with
/// @p context (through @p report for an engine error) and returns @p neutral
/// instead.
template <typename Result, typename Work>
Result guarded(const QString& context, Result neutral, Work&& work,
               void (*report)(const QString&, const Exiv2::Error&) = reportEngineError) noexcept
{
    try
    {
        return std::forward<Work>(work)();
    }
    catch (Exiv2::Error& error)
    {
        report(context, error);
    }
    catch (...)
    {
        reportOtherException();
    }
    return neutral;
}

/// For engine work that has no result of its own: true when it ran through.
template <typename Work>
bool guardedStep(const QString& context, Work&& work) noexcept
{
    return guarded(context, false, [&]() {
        std::forward<Work>(work)();
        return true;
    });
}

/// As guarded(), for the few operations whose report of an engine error
/// depends on the container: on a caught engine error @p beforeReport runs
/// first (it may write a line of its own, such as the file the data came
/// from) and returns whether the report line follows.
template <typename Result, typename Work, typename BeforeReport>
Result guarded(const QString& context, Result neutral, Work&& work, BeforeReport&& beforeReport) noexcept
{
    try
    {
        return std::forward<Work>(work)();
    }
    catch (Exiv2::Error& error)
    {
        if (std::forward<BeforeReport>(beforeReport)())
            reportEngineError(context, error);
    }
    catch (...)
    {
        reportOtherException();
    }
    return neutral;
}

} // namespace PictavoIface

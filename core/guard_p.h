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
/// Writes the critical line for any other exception.
void reportOtherException();

/// The engine's log handler: routes engine messages to a debug line of the
/// library's category.
void engineLogHandler(int level, const char* message);

/// Runs @p work and returns what it returns; on an exception, reports it with
/// @p context and returns @p neutral instead.
template <typename Result, typename Work>
Result guarded(const QString& context, Result neutral, Work&& work) noexcept
{
    try
    {
        return std::forward<Work>(work)();
    }
    catch (Exiv2::Error& error)
    {
        reportEngineError(context, error);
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

/// Like guarded(), but calls @p beforeEngineReport() right before the report
/// line of a caught engine error, for operations whose report is preceded by a
/// line naming the file the failing data belongs to.
template <typename Result, typename Note, typename Work>
Result guardedNoting(const QString& context, Result neutral, Note&& beforeEngineReport, Work&& work) noexcept
{
    try
    {
        return std::forward<Work>(work)();
    }
    catch (Exiv2::Error& error)
    {
        std::forward<Note>(beforeEngineReport)();
        reportEngineError(context, error);
    }
    catch (...)
    {
        reportOtherException();
    }
    return neutral;
}

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The library's one failure guard. Every public operation runs its engine work
// through guarded(): it catches the engine's error and any other exception,
// writes the report line and hands back the operation's neutral result, so no
// exception ever leaves the library and no operation writes its own try/catch.

#include <QLoggingCategory>
#include <QString>

#include <exiv2/exiv2.hpp>

#include <exception>
#include <string>
#include <utility>

namespace PictavoIface
{

/// The library's logging category "libPictavo", enabled from the info level:
/// critical, warning and info lines show by default, debug lines only when
/// the category is enabled for them (core/diagnostics.cpp).
Q_DECLARE_LOGGING_CATEGORY(pictavoLog)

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

/// The last message at error level that the engine logged on this thread
/// since the last call (without its line end), taken out; empty when none.
/// Some engine calls report a failure only so (the XMP toolkit's reason for
/// refusing to encode).
std::string takeEngineErrorMessage();

/// How a caught engine error is reported: reportEngineError() unless an
/// operation's report line has another shape.
using EngineErrorReport = void (*)(const QString& context, const Exiv2::Error& error);

/// What a caught exception gives to a guard's caller beside the report line:
/// the engine error with its arguments filled in, or another exception's text
/// ("unknown exception" when it has none). For the record argument of
/// guardedRecording().
struct NoRecord
{
    void operator()(const QString&, const Exiv2::Error&) const {}
    void operator()(const QString&, const char*) const {}
};

/// guarded() that also hands every caught exception to @p record, after its
/// report line: the one try/catch of the library.
template <typename Result, typename Work, typename Report, typename Record>
Result guardedRecording(const QString& context, Result neutral, Work&& work, Report report, Record&& record) noexcept
{
    try
    {
        return std::forward<Work>(work)();
    }
    catch (Exiv2::Error& error)
    {
        report(context, error);
        record(context, error);
    }
    catch (std::exception& error)
    {
        reportOtherException();
        record(context, error.what());
    }
    catch (...)
    {
        reportOtherException();
        record(context, "unknown exception");
    }
    return neutral;
}

/// Runs @p work and returns what it returns; on an exception, reports it and
/// returns @p neutral instead. An engine error is reported by @p report (with
/// @p context and the error), any other exception by reportOtherException().
template <typename Result, typename Work, typename Report = EngineErrorReport>
Result guarded(const QString& context, Result neutral, Work&& work, Report report = &reportEngineError) noexcept
{
    return guardedRecording(context, std::move(neutral), std::forward<Work>(work), report, NoRecord());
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

} // namespace PictavoIface

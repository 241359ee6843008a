// SPDX-License-Identifier: GPL-2.0-or-later
// Diagnostics shared by every operation: the logging category, the failure
// report lines and the engine's log handler.

#include "core/guard_p.h"
#include "core/enginecompat_p.h"

#include <QDebug>

namespace PictavoIface
{

Q_LOGGING_CATEGORY(pictavoLog, "libPictavo", QtInfoMsg)

void reportEngineError(const QString& context, const Exiv2::Error& error)
{
    // Items are streamed as plain text; QDebug puts one space after each.
    const std::string text = Engine::generalMessage(error);
    qCCritical(pictavoLog) << context.toLatin1().constData() << " (Error #" << text.c_str() << ")";
}

void reportEngineErrorAfterMessage(const QString& message, const Exiv2::Error& error)
{
    const std::string text = Engine::generalMessage(error);
    qCCritical(pictavoLog) << message.toLatin1().constData() << text.c_str() << ")";
}

void reportOtherException()
{
    qCCritical(pictavoLog) << "Default exception from Exiv2";
}

namespace
{
thread_local std::string lastEngineError;
}

std::string takeEngineErrorMessage()
{
    std::string message;
    message.swap(lastEngineError);
    return message;
}

void engineLogHandler(int level, const char* message)
{
    if (level >= Exiv2::LogMsg::error && message)
    {
        lastEngineError = message;
        while (!lastEngineError.empty() && (lastEngineError.back() == '\n' || lastEngineError.back() == '\r'))
            lastEngineError.pop_back();
    }
    qCDebug(pictavoLog) << "Exiv2 (" << level << ") : " << (message ? message : "");
}

} // namespace PictavoIface

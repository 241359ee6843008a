// SPDX-License-Identifier: GPL-2.0-or-later
// The capture of the library's report lines. The library writes them to its
// "libPictavo" logging category; the tool collects them so that they do not
// surface as loose lines, and shows them as notes beside the file they belong
// to. Reasons and where a file was saved come from the library's results
// (errorString(), savedTargets(), unsavedFamilies()), never from these lines,
// and the tool never turns on the category's debug output: debug lines that
// reach the handler anyway (QT_LOGGING_RULES) are dropped.

#include "commands.h"

namespace Tool
{

namespace
{

QStringList& capturedMessages()
{
    static QStringList list;
    return list;
}

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "libPictavo") == 0)
    {
        if (type != QtDebugMsg)
            capturedMessages().append(message.simplified());
        return;
    }
    if (previousHandler())
        previousHandler()(type, context, message);
}

struct CaptureInstaller
{
    CaptureInstaller() { previousHandler() = qInstallMessageHandler(captureHandler); }
};
const CaptureInstaller captureInstaller;

} // namespace

QStringList takeLibraryMessages()
{
    QStringList messages;
    messages.swap(capturedMessages());
    return messages;
}

} // namespace Tool

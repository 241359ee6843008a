// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Start-up shared by the fuzz targets: the engine set up once, and the
// library's report lines dropped, as an application that logs nothing would.

#include <pictavo/pictavo.h>

#include <QtGlobal>

namespace Harness
{

inline void quietHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

inline void startFuzzing()
{
    qInstallMessageHandler(quietHandler);
    PictavoIface::Pictavo::initializeExiv2();
}

} // namespace Harness

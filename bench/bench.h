// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Shared between the benchmark sources.

#include <QStringList>

namespace Bench
{

/// The image files of the data set, set once by main().
QStringList& files();

/// Registers the per-operation and scaling benchmarks (operations.cpp).
void registerOperationBenchmarks();

} // namespace Bench

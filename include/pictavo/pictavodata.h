// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <pictavo/pictavo_export.h>

#include <QSharedDataPointer>

namespace PictavoIface
{

class MetadataSnapshot;

/**
 * An opaque, implicitly shared snapshot of one container's metadata.
 *
 * Take it with Pictavo::data() and hand it to another container with
 * Pictavo::setData() or the Pictavo(const PictavoData&) constructor to pass
 * metadata on without reading the file again. Copying costs one pointer and
 * one atomic count; the engine data is copied only when a container that
 * shares it accesses it. A PictavoData keeps the metadata it was taken with.
 */
class PICTAVO_EXPORT PictavoData
{
public:
    /// Holds no snapshot.
    PictavoData();
    PictavoData(const PictavoData& other);
    ~PictavoData();
    PictavoData& operator=(const PictavoData& other);

private:
    QSharedDataPointer<MetadataSnapshot> d;

    friend class Pictavo;
};

} // namespace PictavoIface

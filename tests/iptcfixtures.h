// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Helpers of the IPTC tests: a container that records its program-id hook,
// and raw engine encoding and decoding of IIM blocks.

#include "testsupport.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace IptcFixtures
{

using TestSupport::HookedPictavo;

/// Datasets as (key, value bytes), in their order.
using Datasets = QList<QPair<QByteArray, QByteArray>>;

/// IIM bytes for @p datasets, each a string value, encoded by the raw engine.
inline QByteArray encodeIptc(const Datasets& datasets)
{
    Exiv2::IptcData iptc;
    for (const auto& dataset : datasets)
    {
        Exiv2::StringValue value(dataset.second.toStdString());
        iptc.add(Exiv2::IptcKey(dataset.first.toStdString()), &value);
    }
    return PictavoIface::Engine::toByteArray(Exiv2::IptcParser::encode(iptc));
}

/// IIM bytes decoded by the raw engine.
inline Exiv2::IptcData engineIptc(const QByteArray& bytes)
{
    Exiv2::IptcData iptc;
    Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                              static_cast<uint32_t>(bytes.size()));
    return iptc;
}

/// The datasets as the raw engine reads them back from IIM bytes.
inline Datasets decodeIptc(const QByteArray& bytes)
{
    Datasets result;
    for (const Exiv2::Iptcdatum& datum : engineIptc(bytes))
        result << qMakePair(QByteArray::fromStdString(datum.key()), QByteArray::fromStdString(datum.toString()));
    return result;
}

} // namespace IptcFixtures

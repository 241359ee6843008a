// SPDX-License-Identifier: GPL-2.0-or-later
// Regions of the picture (faces, pets, focus areas): the MWG region schema,
// read and written, and Microsoft's People schema, read when there is no MWG
// list. The engine holds XMP structures as flat properties whose keys spell
// the path ("Xmp.mwg-rs.Regions/mwg-rs:RegionList[2]/mwg-rs:Area/stArea:x"),
// so reading gathers them by item number and writing lays down each parent
// (the structure, the Bag, the item, the area) before its fields: the XMP
// toolkit refuses a path whose parent is missing and would then write no
// XMP at all.

#include "core/pictavo_p.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace PictavoIface
{

namespace
{

const std::string mwgRoot = "Xmp.mwg-rs.Regions";
const std::string mwgList = mwgRoot + "/mwg-rs:RegionList";
const std::string mwgDimensions = mwgRoot + "/mwg-rs:AppliedToDimensions";
const std::string microsoftList = "Xmp.MP.RegionInfo/MPRI:Regions";

/// The text of a property, a language alternative's default text included.
QString textOf(const Exiv2::Xmpdatum& datum)
{
    const Exiv2::Value& value = datum.value();
    return QString::fromUtf8((datum.typeId() == Exiv2::langAlt ? value.toString(0) : value.toString()).c_str());
}

/// Whether @p key lies in an item of the array @p list ("<list>[n]..."):
/// then @p index is the item's number and @p rest the key after "[n]".
bool arrayItemOf(const std::string& key, const std::string& list, int* index, std::string* rest)
{
    const std::string prefix = list + "[";
    if (key.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t close = key.find(']', prefix.size());
    if (close == std::string::npos)
        return false;
    bool isNumber = false;
    *index = QString::fromLatin1(key.substr(prefix.size(), close - prefix.size()).c_str()).toInt(&isNumber);
    *rest = key.substr(close + 1);
    return isNumber;
}

/// The fields of each item of the array @p list, by item number: the rest
/// of the key after "[n]" ("/mwg-rs:Name") to its text.
QMap<int, QMap<QString, QString>> itemsOf(const Exiv2::XmpData& xmp, const std::string& list)
{
    QMap<int, QMap<QString, QString>> items;
    for (const Exiv2::Xmpdatum& datum : xmp)
    {
        int index = 0;
        std::string rest;
        if (arrayItemOf(datum.key(), list, &index, &rest))
            items[index].insert(QString::fromLatin1(rest.c_str()), textOf(datum));
    }
    return items;
}

bool number(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

/// The usable MWG regions by item number.
std::map<int, PictavoRegion> mwgRegionsByItem(const Exiv2::XmpData& xmp)
{
    std::map<int, PictavoRegion> regions;
    const auto items = itemsOf(xmp, mwgList);
    for (auto it = items.begin(); it != items.end(); ++it)
    {
        const QMap<QString, QString>& fields = it.value();
        const QString unit = fields.value(QStringLiteral("/mwg-rs:Area/stArea:unit"));
        if (!unit.isEmpty() && unit != QLatin1String("normalized"))
            continue;
        double x = 0.0;
        double y = 0.0;
        if (!number(fields.value(QStringLiteral("/mwg-rs:Area/stArea:x")), x)
            || !number(fields.value(QStringLiteral("/mwg-rs:Area/stArea:y")), y))
            continue;
        // A point (a focus point) has no size.
        double w = 0.0;
        double h = 0.0;
        const QString wText = fields.value(QStringLiteral("/mwg-rs:Area/stArea:w"));
        const QString hText = fields.value(QStringLiteral("/mwg-rs:Area/stArea:h"));
        if ((!wText.isEmpty() && !number(wText, w)) || (!hText.isEmpty() && !number(hText, h)))
            continue;

        PictavoRegion region;
        // The schema stores the centre of the area.
        region.area = QRectF(x - w / 2.0, y - h / 2.0, w, h);
        region.type = fields.value(QStringLiteral("/mwg-rs:Type"));
        region.name = fields.value(QStringLiteral("/mwg-rs:Name"));
        region.description = fields.value(QStringLiteral("/mwg-rs:Description"));
        regions[it.key()] = region;
    }
    return regions;
}

PictavoRegionList mwgRegions(const Exiv2::XmpData& xmp)
{
    PictavoRegionList regions;
    for (const auto& entry : mwgRegionsByItem(xmp))
        regions << entry.second;
    return regions;
}

/// The fields of an MWG item that PictavoRegion does not carry (a focus
/// usage, a bar code value, extensions, an area's diameter...), each as the
/// rest of its key after "[n]" and a copy of its value, in stored order.
using ItemExtras = std::vector<std::pair<std::string, std::unique_ptr<Exiv2::Value>>>;

std::map<int, ItemExtras> mwgExtrasByItem(const Exiv2::XmpData& xmp)
{
    static const std::set<std::string> carried = {"",
                                                  "/mwg-rs:Area",
                                                  "/mwg-rs:Area/stArea:x",
                                                  "/mwg-rs:Area/stArea:y",
                                                  "/mwg-rs:Area/stArea:w",
                                                  "/mwg-rs:Area/stArea:h",
                                                  "/mwg-rs:Area/stArea:unit",
                                                  "/mwg-rs:Type",
                                                  "/mwg-rs:Name",
                                                  "/mwg-rs:Description"};
    std::map<int, ItemExtras> extras;
    for (const Exiv2::Xmpdatum& datum : xmp)
    {
        int index = 0;
        std::string rest;
        if (arrayItemOf(datum.key(), mwgList, &index, &rest) && carried.count(rest) == 0)
            extras[index].emplace_back(rest, std::unique_ptr<Exiv2::Value>(datum.value().clone().release()));
    }
    return extras;
}

PictavoRegionList microsoftRegions(const Exiv2::XmpData& xmp)
{
    PictavoRegionList regions;
    const auto items = itemsOf(xmp, microsoftList);
    for (auto it = items.begin(); it != items.end(); ++it)
    {
        // "x, y, w, h" from the top left corner, normalised.
        const QStringList parts = it.value().value(QStringLiteral("/MPReg:Rectangle")).split(QLatin1Char(','));
        double values[4] = {0.0, 0.0, 0.0, 0.0};
        bool valid = parts.size() == 4;
        for (int i = 0; valid && i < 4; ++i)
            valid = number(parts.at(i), values[i]);
        if (!valid)
            continue;
        PictavoRegion region;
        region.area = QRectF(values[0], values[1], values[2], values[3]);
        region.type = QStringLiteral("Face");
        region.name = it.value().value(QStringLiteral("/MPReg:PersonDisplayName"));
        regions << region;
    }
    return regions;
}

bool isNormalised(const QRectF& area)
{
    const double values[] = {area.x(), area.y(), area.width(), area.height()};
    for (double value : values)
        if (!std::isfinite(value))
            return false;
    // A little slack for areas computed from pixels.
    const double slack = 1e-9;
    return area.width() >= 0.0 && area.height() >= 0.0 && area.left() >= -slack && area.top() >= -slack
           && area.right() <= 1.0 + slack && area.bottom() <= 1.0 + slack;
}

void addText(Exiv2::XmpData& xmp, const std::string& key, const QString& text)
{
    Exiv2::XmpTextValue value(utf8Text(text));
    xmp.add(Exiv2::XmpKey(key), &value);
}

void addNumber(Exiv2::XmpData& xmp, const std::string& key, double number)
{
    addText(xmp, key, QString::number(number, 'g', 12));
}

void addStruct(Exiv2::XmpData& xmp, const std::string& key)
{
    Exiv2::XmpTextValue value;
    value.setXmpStruct(Exiv2::XmpValue::xsStruct);
    xmp.add(Exiv2::XmpKey(key), &value);
}

} // namespace

PictavoRegionList Pictavo::getImageRegions() const
{
    return d->guarded(QStringLiteral("Cannot get image regions using Exiv2 "), PictavoRegionList(), [&] {
        const Exiv2::XmpData& xmp = d->xmp();
        const PictavoRegionList regions = mwgRegions(xmp);
        return regions.isEmpty() ? microsoftRegions(xmp) : regions;
    });
}

QSize Pictavo::getImageRegionsDimensions() const
{
    return d->guarded(QStringLiteral("Cannot get image regions using Exiv2 "), QSize(), [&] {
        const Exiv2::XmpData& xmp = d->xmp();
        double w = 0.0;
        double h = 0.0;
        const auto text = [&xmp](const std::string& key) {
            const auto it = xmp.findKey(Exiv2::XmpKey(key));
            return it == xmp.end() ? QString() : textOf(*it);
        };
        if (!number(text(mwgDimensions + "/stDim:w"), w) || !number(text(mwgDimensions + "/stDim:h"), h) || w < 1.0
            || h < 1.0 || w > 2147483647.0 || h > 2147483647.0)
            return QSize();
        return QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
    });
}

bool Pictavo::setImageRegions(const PictavoRegionList& regions, const QSize& appliedToDimensions,
                              bool withProgramId) const
{
    for (const PictavoRegion& region : regions)
        if (!isNormalised(region.area))
            return false;
    if (!setProgramId(withProgramId))
        return false;

    const QSize dimensions = appliedToDimensions.isValid() ? appliedToDimensions : d->pixelSize;
    return d->guardedStep(QStringLiteral("Cannot set image regions using Exiv2 "), [&] {
        Exiv2::XmpData& xmp = d->xmp();
        // A region written again as it was keeps the fields it had beyond
        // those of PictavoRegion, so editing one region of a list loses
        // nothing of the others.
        std::map<int, PictavoRegion> previous = mwgRegionsByItem(xmp);
        std::map<int, ItemExtras> extras = mwgExtrasByItem(xmp);
        // The whole structure goes: the root and every path beneath it.
        for (auto it = xmp.begin(); it != xmp.end();)
        {
            const std::string key = it->key();
            const bool inside = key == mwgRoot || key.compare(0, mwgRoot.size() + 1, mwgRoot + "/") == 0;
            it = inside ? xmp.erase(it) : it + 1;
        }
        if (regions.isEmpty())
            return;

        addStruct(xmp, mwgRoot);
        if (dimensions.isValid() && !dimensions.isEmpty())
        {
            addStruct(xmp, mwgDimensions);
            addNumber(xmp, mwgDimensions + "/stDim:w", dimensions.width());
            addNumber(xmp, mwgDimensions + "/stDim:h", dimensions.height());
            addText(xmp, mwgDimensions + "/stDim:unit", QStringLiteral("pixel"));
        }
        Exiv2::XmpTextValue bag;
        bag.setXmpArrayType(Exiv2::XmpValue::xaBag);
        xmp.add(Exiv2::XmpKey(mwgList), &bag);

        int index = 0;
        for (const PictavoRegion& region : regions)
        {
            const std::string item = mwgList + "[" + std::to_string(++index) + "]";
            addStruct(xmp, item);
            const std::string area = item + "/mwg-rs:Area";
            addStruct(xmp, area);
            const QPointF centre = region.area.center();
            addNumber(xmp, area + "/stArea:x", centre.x());
            addNumber(xmp, area + "/stArea:y", centre.y());
            addNumber(xmp, area + "/stArea:w", region.area.width());
            addNumber(xmp, area + "/stArea:h", region.area.height());
            addText(xmp, area + "/stArea:unit", QStringLiteral("normalized"));
            if (!region.type.isEmpty())
                addText(xmp, item + "/mwg-rs:Type", region.type);
            if (!region.name.isEmpty())
                addText(xmp, item + "/mwg-rs:Name", region.name);
            if (!region.description.isEmpty())
                addText(xmp, item + "/mwg-rs:Description", region.description);

            const auto same = std::find_if(
                previous.begin(), previous.end(),
                [&region](const std::pair<const int, PictavoRegion>& entry) { return entry.second == region; });
            if (same == previous.end())
                continue;
            for (const auto& extra : extras[same->first])
                xmp.add(Exiv2::XmpKey(item + extra.first), extra.second.get());
            previous.erase(same);
        }
    });
}

} // namespace PictavoIface

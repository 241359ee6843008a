// SPDX-License-Identifier: GPL-2.0-or-later
// Hierarchical keywords ("Places|France|Paris") in the Lightroom schema's
// Bag, the form photo managers exchange them in. The flat keywords of XMP and
// IPTC are kept holding the leaves, since programs that know no hierarchy
// read those.

#include "core/pictavo_p.h"

namespace PictavoIface
{

namespace
{

const char hierarchicalKey[] = "Xmp.lr.hierarchicalSubject";
const char flatKey[] = "Xmp.dc.subject";
const QChar levelSeparator = QLatin1Char('|');
/// The IPTC keyword setter cuts entries to this many characters.
const int iptcKeywordLength = 64;

/// The last level of each path, once each.
QStringList leavesOf(const QStringList& paths)
{
    QStringList leaves;
    for (const QString& path : paths)
    {
        const QString leaf = path.section(levelSeparator, -1);
        if (!leaf.isEmpty() && !leaves.contains(leaf))
            leaves << leaf;
    }
    return leaves;
}

bool isPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    for (const QString& level : path.split(levelSeparator))
        if (level.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

QStringList Pictavo::getImageHierarchicalKeywords() const
{
    return getXmpTagStringBag(hierarchicalKey, false);
}

bool Pictavo::setImageHierarchicalKeywords(const QStringList& keywords, bool withProgramId) const
{
    for (const QString& path : keywords)
        if (!isPath(path))
            return false;
    if (!setProgramId(withProgramId))
        return false;

    QStringList paths;
    for (const QString& path : keywords)
        if (!paths.contains(path))
            paths << path;

    const QStringList newLeaves = leavesOf(paths);
    QStringList goneLeaves;
    for (const QString& leaf : leavesOf(getImageHierarchicalKeywords()))
        if (!newLeaves.contains(leaf))
            goneLeaves << leaf;

    if (!setXmpTagStringBag(hierarchicalKey, paths, false))
        return false;

    QStringList flat;
    for (const QString& keyword : getXmpTagStringBag(flatKey, false))
        if (!goneLeaves.contains(keyword))
            flat << keyword;
    for (const QString& leaf : newLeaves)
        if (!flat.contains(leaf))
            flat << leaf;
    if (!setXmpTagStringBag(flatKey, flat, false))
        return false;

    // Only the keywords that change are handed over, so that the others
    // keep their place and a file without them gets no IPTC for nothing.
    const QStringList iptc = getIptcKeywords();
    QStringList iptcGone;
    for (const QString& leaf : goneLeaves)
    {
        const QString stored = leaf.left(iptcKeywordLength);
        if (iptc.contains(stored) && !iptcGone.contains(stored))
            iptcGone << stored;
    }
    QStringList iptcMissing;
    for (const QString& leaf : newLeaves)
        if (!iptc.contains(leaf.left(iptcKeywordLength)))
            iptcMissing << leaf;
    if (iptcGone.isEmpty() && iptcMissing.isEmpty())
        return true;
    return setIptcKeywords(iptcGone, iptcMissing, false);
}

} // namespace PictavoIface

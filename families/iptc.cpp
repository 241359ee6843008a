// SPDX-License-Identifier: GPL-2.0-or-later
// The IPTC members of the container: the block as a whole, single datasets by
// key, the repeatable string lists and the printable data list.
//
// Character sets: every text this library writes is UTF-8 and is announced
// by the ISO 2022 escape ESC % G in "Iptc.Envelope.CharacterSet"; every
// reader decodes by the data's own marker (core/text_p.h has the rule).

#include "core/datalist_p.h"
#include "core/pictavo_p.h"
#include "core/text_p.h"

#include <QDebug>

#include <algorithm>
#include <string>

namespace PictavoIface
{

namespace
{

const char* const charsetKey = iptcCharsetKey;
const char* const utf8Marker = iptcUtf8Marker;

/// A dataset's key text, as the engine spells it, against the caller's key.
bool hasKey(const Exiv2::Iptcdatum& datum, const QString& key)
{
    return QString::fromLatin1(datum.key().c_str()) == key;
}

/// The values of every dataset of @p key, in their order.
QStringList readList(const Exiv2::IptcData& iptc, const char* key, bool replaceLineBreaks)
{
    QStringList result;
    const QString wanted = QString::fromLatin1(key);
    const bool marked = hasIptcUtf8Marker(iptc);
    for (const Exiv2::Iptcdatum& datum : iptc)
    {
        if (!hasKey(datum, wanted))
            continue;
        result << replacingLineBreaks(decodeIptcText(datum.toString(), marked), replaceLineBreaks);
    }
    return result;
}

/// Which stored entries a list setter removes before adding the new ones.
enum class Removal
{
    OldOrNew,
    OldOnly
};

/// Replaces entries of the list @p key on a working copy, put in place only
/// once every step has run, so a failure leaves the IPTC data as it was.
bool replaceList(Pictavo::Private& d, const QString& context, const char* key, int maxLength,
                 const QStringList& oldEntries, const QStringList& newEntries, Removal removal)
{
    return d.guardedStep(context, [&] {
        Exiv2::IptcData work = d.iptc();
        // The new entries are UTF-8 and the marker follows: text already
        // there is made UTF-8 first, so that it keeps its meaning.
        if (!hasIptcUtf8Marker(work))
            convertIptcTextToUtf8(work);
        const QString wanted = QString::fromLatin1(key);
        for (auto it = work.begin(); it != work.end();)
        {
            bool erase = false;
            if (hasKey(*it, wanted))
            {
                const QString text = decodeIptcText(it->toString(), true);
                erase = oldEntries.contains(text, Qt::CaseSensitive)
                        || (removal == Removal::OldOrNew && newEntries.contains(text, Qt::CaseSensitive));
            }
            it = erase ? work.erase(it) : it + 1;
        }

        const Exiv2::IptcKey engineKey(key);
        for (const QString& entry : newEntries)
        {
            // The limit counts the bytes stored, as the IPTC standard does.
            Engine::ValuePtr value = Exiv2::Value::create(Exiv2::string);
            value->read(iptcLimitedText(entry, maxLength));
            // A second dataset for a key that is not repeatable is refused by
            // the engine; such an entry is dropped. The value is handed over
            // non-const, which both engines take (0.27 takes no const one).
            work.add(engineKey, value.get());
        }

        d.iptc() = std::move(work);
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Block, datasets and character set
// ---------------------------------------------------------------------------

bool Pictavo::hasIptc() const
{
    return !d->iptc().empty();
}

bool Pictavo::clearIptc() const
{
    return d->guardedStep(QStringLiteral("Cannot clear Iptc data using Exiv2 "), [&] { d->iptc().clear(); });
}

QByteArray Pictavo::getIptc(bool asPhotoshopResource) const
{
    return d->guarded(
        QStringLiteral("Cannot get Iptc data using Exiv2 "), QByteArray(),
        [&] {
            const Exiv2::IptcData& iptc = d->iptc();
            if (iptc.empty())
                return QByteArray();
            if (asPhotoshopResource)
                return Engine::toByteArray(Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc));
            return Engine::toByteArray(Exiv2::IptcParser::encode(iptc));
        },
        d->reportNotingFile(QtCriticalMsg));
}

bool Pictavo::setIptc(const QByteArray& data) const
{
    if (data.isEmpty())
        return false;

    return d->guarded(
        QStringLiteral("Cannot set Iptc data using Exiv2 "), false,
        [&] {
            Exiv2::IptcData& iptc = d->iptc();
            // The decoder's status is not used: the result is whether any dataset came of it.
            Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte*>(data.constData()),
                                      static_cast<uint32_t>(data.size()));
            return !iptc.empty();
        },
        d->reportNotingFile(QtCriticalMsg));
}

bool Pictavo::removeIptcTag(const char* key, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return d->guarded(QStringLiteral("Cannot remove Iptc tag using Exiv2 "), false, [&] {
        // Compared as text, without building an engine key: a key the engine
        // would refuse simply matches nothing.
        Exiv2::IptcData& iptc = d->iptc();
        const QString wanted = QString::fromLatin1(key);
        bool removed = false;
        for (auto it = iptc.begin(); it != iptc.end();)
        {
            if (hasKey(*it, wanted))
            {
                it = iptc.erase(it);
                removed = true;
            }
            else
            {
                ++it;
            }
        }
        return removed;
    });
}

bool Pictavo::setIptcTagData(const char* key, const QByteArray& data, bool withProgramId) const
{
    if (data.isEmpty())
        return false;
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set Iptc tag data into image using Exiv2 "), [&] {
        const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(data.constData()), data.size());
        d->iptc()[key] = value;
    });
}

QByteArray Pictavo::getIptcTagData(const char* key) const
{
    return d->guarded(keyContext("Cannot find Iptc key '%1' into image using Exiv2 ", key), QByteArray(), [&] {
        const Exiv2::IptcKey engineKey(key);
        Exiv2::IptcData& iptc = d->iptc();
        const auto it = iptc.findKey(engineKey);
        if (it == iptc.end())
            return QByteArray();
        QByteArray bytes(static_cast<int>(it->size()), '\0');
        it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
        return bytes;
    });
}

QString Pictavo::getIptcTagString(const char* key, bool replaceLineBreaks) const
{
    return d->guarded(keyContext("Cannot find Iptc key '%1' into image using Exiv2 ", key), QString(), [&] {
        const Exiv2::IptcKey engineKey(key);
        Exiv2::IptcData& iptc = d->iptc();
        const auto it = iptc.findKey(engineKey);
        if (it == iptc.end())
            return QString();
        return replacingLineBreaks(decodeIptcText(printedValue(*it), hasIptcUtf8Marker(iptc)), replaceLineBreaks);
    });
}

bool Pictavo::setIptcTagString(const char* key, const QString& value, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set Iptc tag string into image using Exiv2 "),
                          [&] { setIptcUtf8Text(d->iptc(), key, value); });
}

// ---------------------------------------------------------------------------
// Repeatable string lists
// ---------------------------------------------------------------------------

QStringList Pictavo::getIptcTagsStringList(const char* key, bool replaceLineBreaks) const
{
    return d->guarded(keyContext("Cannot find Iptc key '%1' into image using Exiv2 ", key), QStringList(),
                      [&] { return readList(d->iptc(), key, replaceLineBreaks); });
}

bool Pictavo::setIptcTagsStringList(const char* key, int maxLength, const QStringList& oldEntries,
                                    const QStringList& newEntries, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    qCDebug(pictavoLog) << d->filePath << " : " << key << " => " << newEntries.join(QLatin1Char(','));
    if (!replaceList(*d, keyContext("Cannot set Iptc key '%1' into image using Exiv2 ", key), key, maxLength,
                     oldEntries, newEntries, Removal::OldOrNew))
        return false;
    setIptcTagString(charsetKey, QString::fromLatin1(utf8Marker), false);
    return true;
}

QStringList Pictavo::getIptcKeywords() const
{
    return d->guarded(QStringLiteral("Cannot get Iptc Keywords from image using Exiv2 "), QStringList(), [&] {
        const Exiv2::IptcData& iptc = d->iptc();
        if (iptc.empty())
            return QStringList();
        const QStringList keywords = readList(iptc, "Iptc.Application2.Keywords", false);
        qCDebug(pictavoLog) << d->filePath << " ==> Read Iptc Keywords: " << QtCompat::debugList(keywords);
        return keywords;
    });
}

bool Pictavo::setIptcKeywords(const QStringList& oldKeywords, const QStringList& newKeywords, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    qCDebug(pictavoLog) << d->filePath << " ==> New Iptc Keywords: " << QtCompat::debugList(newKeywords);
    if (!replaceList(*d, QStringLiteral("Cannot set Iptc Keywords into image using Exiv2 "),
                     "Iptc.Application2.Keywords", 64, oldKeywords, newKeywords, Removal::OldOrNew))
        return false;
    setIptcTagString(charsetKey, QString::fromLatin1(utf8Marker), false);
    return true;
}

QStringList Pictavo::getIptcSubjects() const
{
    return d->guarded(QStringLiteral("Cannot get Iptc Subjects from image using Exiv2 "), QStringList(),
                      [&] { return readList(d->iptc(), "Iptc.Application2.Subject", false); });
}

bool Pictavo::setIptcSubjects(const QStringList& oldSubjects, const QStringList& newSubjects, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    if (!replaceList(*d, QStringLiteral("Cannot set Iptc Subjects into image using Exiv2 "),
                     "Iptc.Application2.Subject", 236, oldSubjects, newSubjects, Removal::OldOnly))
        return false;
    setIptcTagString(charsetKey, QString::fromLatin1(utf8Marker), false);
    return true;
}

QStringList Pictavo::getIptcSubCategories() const
{
    return d->guarded(QStringLiteral("Cannot get Iptc Sub Categories from image using Exiv2 "), QStringList(),
                      [&] { return readList(d->iptc(), "Iptc.Application2.SuppCategory", false); });
}

bool Pictavo::setIptcSubCategories(const QStringList& oldCategories, const QStringList& newCategories,
                                   bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    if (!replaceList(*d, QStringLiteral("Cannot set Iptc Sub Categories into image using Exiv2 "),
                     "Iptc.Application2.SuppCategory", 32, oldCategories, newCategories, Removal::OldOnly))
        return false;
    setIptcTagString(charsetKey, QString::fromLatin1(utf8Marker), false);
    return true;
}

// ---------------------------------------------------------------------------
// Data list
// ---------------------------------------------------------------------------

Pictavo::TagValueMap Pictavo::getIptcTagsDataList(const QStringList& groupFilter, bool invertFilter) const
{
    return d->guarded(QStringLiteral("Cannot parse Iptc metadata using Exiv2 "), TagValueMap(), [&] {
        const Exiv2::IptcData& iptc = d->iptc();
        const bool marked = hasIptcUtf8Marker(iptc);
        // Repeated datasets (keywords, subjects) are joined in their stored order.
        return tagsDataList(
            iptc, groupFilter, invertFilter, RepeatedKey::Joined,
            [](const std::string& key) { return QString::fromLatin1(key.c_str()); },
            [&](const Exiv2::Iptcdatum& datum, const std::string& key) {
                if (key == charsetKey)
                    return QString::fromLatin1(iptc.detectCharset());
                return decodeIptcText(printedValue(datum), marked);
            });
    });
}

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
// The XMP members: the packet, simple properties by key, language
// alternatives, arrays and the keyword lists, typed values and the data list.
// Text crosses the engine as UTF-8; every property key is parsed by the engine.

#include "core/comments_p.h"
#include "core/datalist_p.h"
#include "core/pictavo_p.h"
#include "core/text_p.h"
#include "core/xmptoolkit_p.h"

#include <QDebug>

namespace PictavoIface
{

namespace
{

/// The context message of a look-up of one XMP property, for keyContext().
const char findKeyMessage[] = "Cannot find Xmp key '%1' into image using Exiv2 ";

/// The form in which one alternative is handed to a language-alternative
/// value's read: the code unquoted, one blank, the text.
std::string langAltEntry(const QString& language, const QString& text)
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the text is
    // left as it is: "de" with "50 %2" gives "lang=de 50 %2".
    return utf8Text(QStringLiteral("lang=%1 %2").arg(language, text));
}

/// The language alternative held by @p datum; null for any other kind.
const Exiv2::LangAltValue* langAltOf(const Exiv2::Xmpdatum& datum)
{
    if (datum.typeId() != Exiv2::langAlt)
        return nullptr;
    return dynamic_cast<const Exiv2::LangAltValue*>(&datum.value());
}

/// The first property @p key when it is an array of @p type; null otherwise.
const Exiv2::Xmpdatum* arrayOf(Exiv2::XmpData& xmp, const char* key, Exiv2::TypeId type)
{
    // The XmpKey constructor throws on a malformed key or an unknown prefix; both callers sit
    // inside guarded(), which turns that into their empty result.
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() || it->typeId() != type ? nullptr : &*it;
}

// Builds the list by index, decoding each item before its line breaks are replaced. An array
// without items gives an empty list.
QStringList itemsOf(const Exiv2::Xmpdatum& array, bool replaceLineBreaks)
{
    QStringList items;
    for (long i = 0; i < Engine::count(array.value()); ++i)
        items << replacingLineBreaks(decodeXmpText(array.toString(i)), replaceLineBreaks);
    return items;
}

} // namespace

// ---- Packet ----

bool Pictavo::hasXmp() const
{
    return !d->xmp().empty();
}

bool Pictavo::clearXmp() const
{
    return d->guardedStep(QStringLiteral("Cannot clear Xmp data using Exiv2 "), [&] {
        d->xmp().clear();
        d->xmp().setPacket(std::string()); // an unparsed packet kept from loading goes too
    });
}

QByteArray Pictavo::getXmp() const
{
    // An engine error is reported only for metadata that came from a file;
    // for data from a buffer the empty result alone says it.
    return d->guarded(
        QStringLiteral("Cannot get Xmp data using Exiv2 "), QByteArray(),
        [&] {
            const Exiv2::XmpData& xmp = d->xmp();
            // Without properties the encoder is skipped, so the caller gets an empty array rather
            // than a packet with nothing in it.
            if (xmp.empty())
                return QByteArray();
            std::string packet;
            const XmpToolkitLock lock;
            Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat, 0);
            return QByteArray(packet.data(), static_cast<int>(packet.size()));
        },
        [&](const QString& context, const Exiv2::Error& error) {
            if (!d->filePath.isEmpty())
                reportEngineError(context, error);
        });
}

bool Pictavo::setXmp(const QByteArray& packet) const
{
    // Refused before the decoder runs, so the stored properties stay; clearXmp() is the call that
    // removes them.
    if (packet.isEmpty())
        return false;

    return d->guarded(
        QStringLiteral("Cannot set Xmp data using Exiv2 "), false,
        [&] {
            const std::string bytes(packet.constData(), static_cast<size_t>(packet.size()));
            const XmpToolkitLock lock;
            // The result is dropped: the call clears text left by an earlier engine call, so that
            // the message taken after a failed decode belongs to this packet.
            takeEngineErrorMessage();
            // decode() signals a bad packet by a non-zero return code, which sets the error text
            // here; an exception goes to the reporter passed to guarded() instead. Decoding
            // replaces the properties held before rather than merging with them.
            const bool decoded = Exiv2::XmpParser::decode(d->xmp(), bytes) == 0;
            if (!decoded) // no report line: the toolkit's reason goes to errorString() only
                d->setError(QStringLiteral("Cannot set Xmp data: ") + QString::fromStdString(takeEngineErrorMessage()));
            return decoded;
        },
        d->reportNotingFile(QtCriticalMsg));
}

// ---- Simple properties ----

QString Pictavo::getXmpTagString(const char* xmpTagName, bool replaceLineBreaks) const
{
    return d->guarded(keyContext(findKeyMessage, xmpTagName), QString(), [&] {
        Exiv2::XmpData& xmp = d->xmp();
        const auto it = xmp.findKey(Exiv2::XmpKey(xmpTagName));
        // An absent property is no error: the result is a null string and nothing is reported,
        // whereas a key the engine cannot parse ends in guarded() with the context above.
        if (it == xmp.end())
            return QString();
        return replacingLineBreaks(decodeXmpText(printedValue(*it)), replaceLineBreaks);
    });
}

bool Pictavo::setXmpTagString(const char* xmpTagName, const QString& value, bool withProgramId) const
{
    // If the program id cannot be set, the call stops here, before the property is touched. Other
    // setters here begin the same way.
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set Xmp tag string into image using Exiv2 "), [&] {
        // The value is created as plain text whatever type the key is registered with, and
        // operator[] finds the first property of that key or adds one. An array or language
        // alternative already there is thus replaced by text.
        const Engine::ValuePtr text = Exiv2::Value::create(Exiv2::xmpText);
        text->read(utf8Text(value));
        d->xmp()[xmpTagName].setValue(text.get());
    });
}

bool Pictavo::setXmpTagString(const char* xmpTagName, const QString& value, XmpTagType type, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return d->guarded(QStringLiteral("Cannot set Xmp tag string into image using Exiv2 "), false, [&] {
        Exiv2::XmpTextValue property;
        switch (type)
        {
            case TextTag:
                property.read(utf8Text(value));
                break;
            case BagTag:
                // @p value is ignored for a bag or a structure: the property is written as an
                // empty container whose kind is given by the array or structure mark.
                property.setXmpArrayType(Exiv2::XmpValue::xaBag);
                property.read(std::string());
                break;
            case StructTag:
                property.setXmpStruct(Exiv2::XmpValue::xsStruct);
                break;
            default:
                // A type outside the three leaves the property unwritten, though the program id
                // step has already run.
                return false;
        }
        // Appends: an entry already under this key stays where it is.
        d->xmp().add(Exiv2::XmpKey(xmpTagName), &property);
        return true;
    });
}

bool Pictavo::removeXmpTag(const char* xmpTagName, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return d->guarded(QStringLiteral("Cannot remove Xmp tag using Exiv2 "), false, [&] {
        Exiv2::XmpData& xmp = d->xmp();
        const auto it = xmp.findKey(Exiv2::XmpKey(xmpTagName));
        // Not found means false without a report. The setters that call this as a clearing step
        // ignore the result for that reason.
        if (it == xmp.end())
            return false;
        // Takes out the first match; a further entry under the same key stays.
        xmp.erase(it);
        return true;
    });
}

// ---- Language alternatives ----

Pictavo::LangTextMap Pictavo::getXmpTagStringListLangAlt(const char* xmpTagName, bool replaceLineBreaks) const
{
    return d->guarded(keyContext(findKeyMessage, xmpTagName), LangTextMap(), [&] {
        // Compared as key text, not parsed: a malformed key finds nothing.
        const std::string wanted(xmpTagName);
        LangTextMap alternatives;
        for (const Exiv2::Xmpdatum& datum : d->xmp())
        {
            // The key is compared before the kind, so a property of the same key that is not a
            // language alternative is passed over and the search goes on.
            const Exiv2::LangAltValue* alt = datum.key() == wanted ? langAltOf(datum) : nullptr;
            if (!alt)
                continue;
            for (const auto& entry : alt->value_)
                alternatives.insert(decodeXmpText(entry.first),
                                    replacingLineBreaks(decodeXmpText(entry.second), replaceLineBreaks));
            // The first language alternative under the key ends the search, even when it holds no
            // texts.
            break;
        }
        return alternatives;
    });
}

bool Pictavo::setXmpTagStringListLangAlt(const char* xmpTagName, const LangTextMap& alternatives,
                                         bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    // add() below appends, so the old property has to go first. The result is ignored because
    // false may just mean there was none.
    removeXmpTag(xmpTagName, true);
    if (alternatives.isEmpty())
        return true;

    return d->guardedStep(QStringLiteral("Cannot set Xmp tag string lang-alt into image using Exiv2 "), [&] {
        // read() adds one alternative per call and keeps those read before: {"x-default": "Title",
        // "de": "Titel"} is read as "lang=x-default Title" and "lang=de Titel" into a single
        // property.
        const Engine::ValuePtr value = Exiv2::Value::create(Exiv2::langAlt);
        for (auto it = alternatives.constBegin(); it != alternatives.constEnd(); ++it)
            value->read(langAltEntry(it.key(), it.value()));
        d->xmp().add(Exiv2::XmpKey(xmpTagName), value.get());
    });
}

QString Pictavo::getXmpTagStringLangAlt(const char* xmpTagName, const QString& language, bool replaceLineBreaks) const
{
    return d->guarded(keyContext(findKeyMessage, xmpTagName), QString(), [&] {
        Exiv2::XmpKey validated(xmpTagName); // an unknown prefix fails here
        const std::string wanted(xmpTagName);
        // Looked up in the value's own map with an exact comparison: the
        // engine's per-element text carries no language, and its map
        // compares codes without regard to case.
        const QString code = language.isEmpty() ? QStringLiteral("x-default") : language;
        for (const Exiv2::Xmpdatum& datum : d->xmp())
        {
            // Unlike the list reader, this does not stop at the first language alternative: later
            // ones of the same key are searched until one holds the code.
            const Exiv2::LangAltValue* alt = datum.key() == wanted ? langAltOf(datum) : nullptr;
            if (!alt)
                continue;
            for (const auto& entry : alt->value_)
                if (decodeXmpText(entry.first) == code)
                    return replacingLineBreaks(decodeXmpText(entry.second), replaceLineBreaks);
        }
        // There is no fall-back to the default text: with "x-default" and "fr-FR" stored, asking
        // for "de" or "fr-fr" gives a null string.
        return QString();
    });
}

bool Pictavo::setXmpTagStringLangAlt(const char* xmpTagName, const QString& value, const QString& language,
                                     bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    return d->guardedStep(QStringLiteral("Cannot set Xmp tag string lang-alt into image using Exiv2 "), [&] {
        const std::string entry = langAltEntry(language.isEmpty() ? QStringLiteral("x-default") : language, value);
        // The whole new value is built before the old property goes, so a
        // failure while building leaves it as it was.
        const Engine::ValuePtr alternatives = Exiv2::Value::create(Exiv2::langAlt);
        // Read with line breaks kept, so that the texts of the other languages are written back
        // unchanged.
        const LangTextMap stored = getXmpTagStringListLangAlt(xmpTagName, false);
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        {
            // With an empty @p language a stored "x-default" text is not skipped here: it is
            // carried over and then replaced by the last read.
            if (it.key() == language)
                continue;
            const std::string kept = langAltEntry(it.key(), it.value());
            alternatives->read(kept);
            qCDebug(pictavoLog) << kept.c_str();
        }
        // Read last, so it replaces a carried-over text of the same language.
        alternatives->read(entry);
        removeXmpTag(xmpTagName, true);
        d->xmp().add(Exiv2::XmpKey(xmpTagName), alternatives.get());
    });
}

// ---- Arrays ----

namespace
{

/// Sets the first property @p key to an array of @p type holding @p items;
/// an empty list removes the property.
bool writeArray(const Pictavo& meta, Pictavo::Private& d, const char* key, const QStringList& items, Exiv2::TypeId type,
                const QString& context)
{
    if (items.isEmpty())
    {
        meta.removeXmpTag(key, true);
        return true;
    }
    return d.guardedStep(context, [&] {
        const Engine::ValuePtr array = Exiv2::Value::create(type);
        // One read() per item appends one element, so an item with commas or blanks stays whole.
        for (const QString& item : items)
            array->read(utf8Text(item));
        // The array is complete before this line, so an error while building leaves the old value.
        // The assignment then replaces it in place, whatever type it had.
        d.xmp()[key].setValue(array.get());
    });
}

} // namespace

QStringList Pictavo::getXmpTagStringSeq(const char* xmpTagName, bool replaceLineBreaks) const
{
    return d->guarded(keyContext(findKeyMessage, xmpTagName), QStringList(), [&] {
        // The type must match: a bag under this key gives an empty list here, as a sequence does
        // in getXmpTagStringBag().
        const Exiv2::Xmpdatum* array = arrayOf(d->xmp(), xmpTagName, Exiv2::xmpSeq);
        if (!array)
            return QStringList();
        const QStringList items = itemsOf(*array, replaceLineBreaks);
        qCDebug(pictavoLog) << "XMP String Seq (" << xmpTagName << "): " << QtCompat::debugList(items);
        return items;
    });
}

bool Pictavo::setXmpTagStringSeq(const char* xmpTagName, const QStringList& items, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return writeArray(*this, *d, xmpTagName, items, Exiv2::xmpSeq,
                      QStringLiteral("Cannot set Xmp tag string Seq into image using Exiv2 "));
}

QStringList Pictavo::getXmpTagStringBag(const char* xmpTagName, bool replaceLineBreaks) const
{
    return d->guarded(keyContext(findKeyMessage, xmpTagName), QStringList(), [&] {
        const Exiv2::Xmpdatum* array = arrayOf(d->xmp(), xmpTagName, Exiv2::xmpBag);
        return array ? itemsOf(*array, replaceLineBreaks) : QStringList();
    });
}

bool Pictavo::setXmpTagStringBag(const char* xmpTagName, const QStringList& items, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;
    return writeArray(*this, *d, xmpTagName, items, Exiv2::xmpBag,
                      QStringLiteral("Cannot set Xmp tag string Bag into image using Exiv2 "));
}

bool Pictavo::addToXmpTagStringBag(const char* xmpTagName, const QStringList& items, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    // The new items first, then the stored ones not among them.
    QStringList merged = items;
    // Read with line breaks kept, so stored items compare and go back as they are. With "a", "b",
    // "c" stored and "c", "d" given, the bag becomes "c", "d", "a", "b". A repeat among the stored
    // items collapses, while a repeat within @p items stays.
    for (const QString& item : getXmpTagStringBag(xmpTagName, false))
        if (!merged.contains(item, Qt::CaseSensitive))
            merged << item;
    return setXmpTagStringBag(xmpTagName, merged, false);
}

bool Pictavo::removeFromXmpTagStringBag(const char* xmpTagName, const QStringList& items, bool withProgramId) const
{
    if (!setProgramId(withProgramId))
        return false;

    QStringList kept;
    // Exact comparison: with "a", "b", "B" stored, removing "b" leaves "a", "B". Items that are
    // not stored are ignored.
    for (const QString& item : getXmpTagStringBag(xmpTagName, false))
        if (!items.contains(item, Qt::CaseSensitive))
            kept << item;
    // When nothing is kept, the empty list makes writeArray() remove the property itself.
    return setXmpTagStringBag(xmpTagName, kept, false);
}

// ---- Keywords, categories, subjects ----

namespace
{
// Each key is shared by a reader, an adder and a remover, so the three work on the same bag.
const char keywordsKey[] = "Xmp.dc.subject";
const char subCategoriesKey[] = "Xmp.photoshop.SupplementalCategories";
const char subjectsKey[] = "Xmp.iptc.SubjectCode";
} // namespace

QStringList Pictavo::getXmpKeywords() const
{
    return getXmpTagStringBag(keywordsKey, false);
}

// Adds to the stored keywords rather than replacing them: after "one" is stored, setting "two"
// gives "two", "one".
bool Pictavo::setXmpKeywords(const QStringList& items, bool withProgramId) const
{
    return addToXmpTagStringBag(keywordsKey, items, withProgramId);
}

bool Pictavo::removeXmpKeywords(const QStringList& items, bool withProgramId)
{
    return removeFromXmpTagStringBag(keywordsKey, items, withProgramId);
}

QStringList Pictavo::getXmpSubCategories() const
{
    return getXmpTagStringBag(subCategoriesKey, false);
}

bool Pictavo::setXmpSubCategories(const QStringList& items, bool withProgramId) const
{
    return addToXmpTagStringBag(subCategoriesKey, items, withProgramId);
}

bool Pictavo::removeXmpSubCategories(const QStringList& items, bool withProgramId)
{
    return removeFromXmpTagStringBag(subCategoriesKey, items, withProgramId);
}

QStringList Pictavo::getXmpSubjects() const
{
    return getXmpTagStringBag(subjectsKey, false);
}

// A repeated call with the same subjects moves them to the front without doubling them.
bool Pictavo::setXmpSubjects(const QStringList& items, bool withProgramId) const
{
    return addToXmpTagStringBag(subjectsKey, items, withProgramId);
}

bool Pictavo::removeXmpSubjects(const QStringList& items, bool withProgramId)
{
    return removeFromXmpTagStringBag(subjectsKey, items, withProgramId);
}

// ---- Typed values and the data list ----

QVariant Pictavo::getXmpTagVariant(const char* xmpTagName, bool rationalAsPair, bool replaceLineBreaks) const
{
    return d->guarded(keyContext(findKeyMessage, xmpTagName), QVariant(), [&] {
        Exiv2::XmpData& xmp = d->xmp();
        const auto it = xmp.findKey(Exiv2::XmpKey(xmpTagName));
        // An invalid variant stands for a missing property, for an engine error and for a type the
        // switch does not handle.
        if (it == xmp.end())
            return QVariant();

        const Exiv2::Value& value = it->value();
        switch (it->typeId())
        {
            // Only the first component is returned. The conversion keeps the 32 bits: -1 comes as
            // 4294967295 and turns back into -1, while 3000000000 becomes -1294967296.
            case Exiv2::unsignedByte:
            case Exiv2::unsignedShort:
            case Exiv2::unsignedLong:
            case Exiv2::signedShort:
            case Exiv2::signedLong:
                // The component as the engine's unsigned 32 bits, read as a signed int.
                return QVariant(static_cast<int>(Engine::toUint32(value, 0)));
            case Exiv2::unsignedRational:
            case Exiv2::signedRational:
            {
                const Exiv2::Rational rational = Engine::toRational(value, 0);
                // The pair is returned before the zero test, so a caller asking for it gets a zero
                // denominator as stored.
                if (rationalAsPair)
                    return QVariant(QVariantList{QVariant(static_cast<int>(rational.first)),
                                                 QVariant(static_cast<int>(rational.second))});
                if (rational.second == 0)
                    return QtCompat::nullValue(QMetaType::Double);
                // Both parts are converted before the division, so 1/250 gives 0.004 and not 0.
                return QVariant(static_cast<double>(rational.first) / static_cast<double>(rational.second));
            }
            case Exiv2::asciiString:
            case Exiv2::string:
            case Exiv2::comment:
                return QVariant(replacingLineBreaks(decodeXmpText(printedValue(*it)), replaceLineBreaks));
            case Exiv2::date:
            case Exiv2::time:
                return QVariant(QtCompat::isoDateTime(QString::fromLatin1(value.toString().c_str())));
            case Exiv2::xmpText:
                return QVariant(replacingLineBreaks(decodeXmpText(printedValue(*it)), replaceLineBreaks));
            case Exiv2::xmpAlt:
            case Exiv2::xmpBag:
            case Exiv2::xmpSeq:
                // Array items keep their line feeds.
                return QVariant(itemsOf(*it, false));
            case Exiv2::langAlt:
            {
                // @p replaceLineBreaks is not applied to these texts either. If the cast fails the
                // map stays empty, but a map is still returned.
                QVariantMap alternatives;
                if (const Exiv2::LangAltValue* alt = langAltOf(*it))
                    for (const auto& entry : alt->value_)
                        alternatives.insert(decodeXmpText(entry.first), decodeXmpText(entry.second));
                return QVariant(alternatives);
            }
            default:
                return QVariant();
        }
    });
}

Pictavo::TagValueMap Pictavo::getXmpTagsDataList(const QStringList& groupFilter, bool invertFilter) const
{
    return d->guarded(QStringLiteral("Cannot parse Xmp metadata using Exiv2 "), TagValueMap(), [&] {
        return tagsDataList(
            d->xmp(), groupFilter, invertFilter, RepeatedKey::Joined,
            [](const std::string& key) { return QString::fromLatin1(key.c_str()); },
            [](const Exiv2::Xmpdatum& datum, const std::string&) {
                // Printed and decoded as in getXmpTagString(), but line breaks are left as they
                // are.
                const QString value = decodeXmpText(printedValue(datum));
                if (datum.typeId() != Exiv2::langAlt)
                    return value;
                // Only the text: the language prefix of the first alternative goes.
                QString language;
                return detectLanguageAlt(value, language);
            });
    });
}

} // namespace PictavoIface

// SPDX-License-Identifier: GPL-2.0-or-later
// The tag dictionary: titles, descriptions and lists of the tags the engine's
// own tables know. Nothing here touches a container's metadata.

#include "core/pictavo_p.h"

namespace PictavoIface
{

namespace
{

// The XMP schemas whose properties getXmpTagsList() collects, in this order.
const char* const xmpSchemaPrefixes[] = {
    "dc",        "Ombrelo", "xmp",  "xmpRights", "xmpMM", "xmpBJ", "xmpTPg",  "xmpDM", "MicrosoftPhoto", "pdf",
    "photoshop", "crs",     "tiff", "exif",      "aux",   "iptc",  "iptcExt", "plus",  "mwg-rs",         "dwc",
};

const uint16_t tableEnd = 0xFFFF;

/// The engine's C string as a QString; a null C string stays null.
QString localText(const char* text)
{
    return QtCompat::fromLocal8Bit(text);
}

/// The dictionary entry of one tag: name, title and description, in that order.
QStringList description(const char* name, const char* title, const char* desc)
{
    return QStringList{QString::fromLatin1(name), QString::fromLatin1(title), QString::fromLatin1(desc)};
}

/// Every tag of the engine's Exif groups whose IFD name is (or, for the
/// standard list, is not) "Makernote".
Pictavo::TagDescriptionMap exifTagsList(bool makernote)
{
    Pictavo::TagDescriptionMap tags;
    for (const Exiv2::GroupInfo* group = Exiv2::ExifTags::groupList(); group->tagList_; ++group)
    {
        if ((QLatin1String(group->ifdName_) == QLatin1String("Makernote")) != makernote)
            continue;
        // Several groups share one table; their keys coincide and the later
        // entry replaces the earlier one.
        for (const Exiv2::TagInfo* tag = group->tagList_(); tag->tag_ != tableEnd; ++tag)
            tags.insert(QString::fromLatin1(Exiv2::ExifKey(*tag).key().c_str()),
                        description(tag->name_, tag->title_, tag->desc_));
    }
    return tags;
}

} // namespace

QString Pictavo::getExifTagTitle(const char* exifTagName)
{
    return d->guarded(QStringLiteral("Cannot get metadata tag title using Exiv2 "), QString(),
                      [&] { return localText(Exiv2::ExifKey(keyString(exifTagName)).tagLabel().c_str()); });
}

QString Pictavo::getExifTagDescription(const char* exifTagName)
{
    return d->guarded(QStringLiteral("Cannot get metadata tag description using Exiv2 "), QString(),
                      [&] { return localText(Exiv2::ExifKey(keyString(exifTagName)).tagDesc().c_str()); });
}

QString Pictavo::getIptcTagTitle(const char* iptcTagName)
{
    return d->guarded(QStringLiteral("Cannot get metadata tag title using Exiv2 "), QString(), [&] {
        const Exiv2::IptcKey key(keyString(iptcTagName));
        return localText(Exiv2::IptcDataSets::dataSetTitle(key.tag(), key.record()));
    });
}

QString Pictavo::getIptcTagDescription(const char* iptcTagName)
{
    return d->guarded(QStringLiteral("Cannot get metadata tag description using Exiv2 "), QString(), [&] {
        const Exiv2::IptcKey key(keyString(iptcTagName));
        return localText(Exiv2::IptcDataSets::dataSetDesc(key.tag(), key.record()));
    });
}

QString Pictavo::getXmpTagTitle(const char* xmpTagName)
{
    return d->guarded(QStringLiteral("Cannot get Xmp metadata tag title using Exiv2 "), QString(), [&] {
        return localText(Exiv2::XmpProperties::propertyTitle(Exiv2::XmpKey(keyString(xmpTagName))));
    });
}

QString Pictavo::getXmpTagDescription(const char* xmpTagName)
{
    return d->guarded(QStringLiteral("Cannot get Xmp metadata tag description using Exiv2 "), QString(), [&] {
        return localText(Exiv2::XmpProperties::propertyDesc(Exiv2::XmpKey(keyString(xmpTagName))));
    });
}

Pictavo::TagDescriptionMap Pictavo::getStdExifTagsList() const
{
    return d->guarded(QStringLiteral("Cannot get Exif Tags list using Exiv2 "), TagDescriptionMap(),
                      [] { return exifTagsList(false); });
}

Pictavo::TagDescriptionMap Pictavo::getMakernoteTagsList() const
{
    return d->guarded(QStringLiteral("Cannot get Makernote Tags list using Exiv2 "), TagDescriptionMap(),
                      [] { return exifTagsList(true); });
}

Pictavo::TagDescriptionMap Pictavo::getIptcTagsList() const
{
    return d->guarded(QStringLiteral("Cannot get Iptc Tags list using Exiv2 "), TagDescriptionMap(), [] {
        TagDescriptionMap tags;
        for (const Exiv2::DataSet* list :
             {Exiv2::IptcDataSets::envelopeRecordList(), Exiv2::IptcDataSets::application2RecordList()})
        {
            for (const Exiv2::DataSet* set = list; set->number_ != tableEnd; ++set)
                tags.insert(QString::fromLatin1(Exiv2::IptcKey(set->number_, set->recordId_).key().c_str()),
                            description(set->name_, set->title_, set->desc_));
        }
        return tags;
    });
}

Pictavo::TagDescriptionMap Pictavo::getXmpTagsList() const
{
    // Each schema reports its own failure, so one unknown prefix (an
    // application's schema that nobody registered) does not cost the others.
    TagDescriptionMap tags;
    for (const char* prefix : xmpSchemaPrefixes)
        collectXmpSchemaTags(QString::fromLatin1(prefix), tags);
    return tags;
}

int Pictavo::collectXmpSchemaTags(const QString& prefix, TagDescriptionMap& tags) const
{
    int added = 0;
    d->guardedStep(QStringLiteral("Cannot get Xmp tags list using Exiv2 "), [&] {
        const std::string schema = prefix.toLatin1().toStdString();
        // A namespace registered at run time has no property table.
        const Exiv2::XmpPropertyInfo* property = Exiv2::XmpProperties::propertyList(schema);
        for (; property && property->name_; ++property)
        {
            tags.insert(QString::fromLatin1(Exiv2::XmpKey(schema, property->name_).key().c_str()),
                        description(property->name_, property->title_, property->desc_));
            ++added;
        }
    });
    return added;
}

} // namespace PictavoIface

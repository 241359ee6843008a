// SPDX-License-Identifier: GPL-2.0-or-later
// pictavo dictionary: the tags the engine knows, with titles and descriptions.

#include "commands.h"

using PictavoIface::Pictavo;

namespace
{

// Looks up one KEY when an operand is given, else lists the tags of the chosen families from one
// merged map. No file is involved, so the operand count is checked here, the output is written
// directly instead of through runFiles(), and the library's report lines have to be fetched by
// hand after the lookups.
int runDictionary(const Tool::Arguments& arguments)
{
    if (arguments.positional.size() > 1)
        return Tool::usageError(arguments.command, QStringLiteral("give at most one KEY"));
    const bool json = arguments.isSet(QStringLiteral("json"));
    Pictavo dictionary;
    int rc = Tool::ExitOk;
    QJsonObject object;

    if (arguments.positional.size() == 1)
    {
        const QString key = arguments.positional.first();
        // Has to come before familyOf(), which takes whatever does not start with "Exif." or
        // "Iptc." for XMP; a plain word would otherwise be looked up as an XMP property.
        if (!Tool::looksLikeKey(key))
            return Tool::usageError(arguments.command, QStringLiteral("'%1' is not a KEY").arg(key));
        // Kept in a variable because constData() points into it; the bytes must outlive both
        // lookups below.
        const QByteArray name = key.toLatin1();
        QString title;
        QString description;
        switch (Tool::familyOf(key))
        {
            case Tool::Family::Exif:
                title = dictionary.getExifTagTitle(name.constData());
                description = dictionary.getExifTagDescription(name.constData());
                break;
            case Tool::Family::Iptc:
                title = dictionary.getIptcTagTitle(name.constData());
                description = dictionary.getIptcTagDescription(name.constData());
                break;
            case Tool::Family::Xmp:
                title = dictionary.getXmpTagTitle(name.constData());
                description = dictionary.getXmpTagDescription(name.constData());
                break;
        }
        // Taken after both lookups, so that what they made the library report can be given as the
        // reason below. When the title was found these lines are dropped.
        const QStringList messages = Tool::takeLibraryMessages();
        // The title alone decides whether the tag is known. A known tag without a description
        // still succeeds, with null in JSON and nothing after "Description:" in text.
        if (title.isNull())
        {
            Tool::err() << "pictavo: " << key << ": unknown tag"
                        << (messages.isEmpty() ? QString() : QLatin1String(": ") + messages.join(QLatin1String("; ")))
                        << '\n';
            rc = Tool::ExitFailed;
        }
        // Built for an unknown tag as well: with --json stdout then still carries a document, with
        // a null title, while stderr and the exit code tell of the failure. Without --json an
        // unknown tag leaves stdout empty.
        object = {{QStringLiteral("key"), key},
                  {QStringLiteral("title"), title.isNull() ? QJsonValue() : QJsonValue(title)},
                  {QStringLiteral("description"), description.isNull() ? QJsonValue() : QJsonValue(description)}};
        if (json)
            Tool::printJson(object);
        else if (!title.isNull())
            Tool::out() << key << '\n'
                        << "  Title:       " << title << '\n'
                        << "  Description: " << description << '\n';
        Tool::out().flush();
        return rc;
    }

    const bool exif = arguments.isSet(QStringLiteral("exif"));
    const bool makernote = arguments.isSet(QStringLiteral("makernote"));
    const bool iptc = arguments.isSet(QStringLiteral("iptc"));
    const bool xmp = arguments.isSet(QStringLiteral("xmp"));
    // No family flag means all of them; the flags add up rather than exclude each other. With
    // --exif --iptc, all is false and just those two lists are merged.
    const bool all = !exif && !makernote && !iptc && !xmp;
    Pictavo::TagDescriptionMap tags;
    if (all || exif)
        tags.insert(dictionary.getStdExifTagsList());
    if (all || makernote)
        tags.insert(dictionary.getMakernoteTagsList());
    if (all || iptc)
        tags.insert(dictionary.getIptcTagsList());
    if (all || xmp)
        tags.insert(dictionary.getXmpTagsList());
    // A schema the engine cannot list is reported; the others are still shown.
    for (const QString& message : Tool::takeLibraryMessages())
        Tool::err() << "pictavo: note: " << message << '\n';
    // Flushed before the listing starts, so the notes come ahead of it on a terminal. They do not
    // touch rc: a listing with notes still returns ExitOk.
    Tool::err().flush();

    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
    {
        // Each entry holds name, title and description in this order. value() gives an empty
        // string for an index past the end, so a shorter entry yields empty texts instead of an
        // invalid access.
        const QStringList texts = it.value();
        if (json)
            object.insert(it.key(), QJsonObject{{QStringLiteral("name"), texts.value(0)},
                                                {QStringLiteral("title"), texts.value(1)},
                                                {QStringLiteral("description"), texts.value(2)}});
        else
            Tool::out() << it.key() << '\t' << texts.value(1) << '\n';
    }
    // The JSON object is printed once, after the loop, to give a single document; text lines went
    // out one by one. With no tags this prints an empty object.
    if (json)
        Tool::printJson(object);
    Tool::out().flush();
    return rc;
}

const Tool::Registration registration([] {
    Tool::Command command;
    command.name = QStringLiteral("dictionary");
    command.synopsis = QStringLiteral("dictionary [--json] [--exif] [--makernote] [--iptc] [--xmp] [KEY]");
    command.summary = QStringLiteral("the tags the engine knows, with titles and descriptions");
    command.help = QStringLiteral("Without KEY, lists every known tag of the chosen families (all by default)\n"
                                  "as \"KEY<tab>title\"; --json gives name, title and description per key.\n"
                                  "With KEY, prints its title and description (exit status 1 when unknown).");
    command.options = {Tool::jsonOption(),
                       {QStringLiteral("exif"), QString(), QStringLiteral("standard Exif tags"), {}},
                       {QStringLiteral("makernote"), QString(), QStringLiteral("maker-note tags"), {}},
                       {QStringLiteral("iptc"), QString(), QStringLiteral("IPTC datasets"), {}},
                       {QStringLiteral("xmp"), QString(), QStringLiteral("XMP properties of the known schemas"), {}}};
    // needsFiles keeps its default of false, so runCommand() lets the command through without an
    // operand, which is the listing case.
    command.run = runDictionary;
    return command;
}());

} // namespace

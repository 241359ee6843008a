// SPDX-License-Identifier: GPL-2.0-or-later
// Descriptive texts people edit: pictavo keywords (flat and hierarchical),
// caption and title.

#include "commands.h"

#include <algorithm>

using PictavoIface::Pictavo;

namespace
{

// Only the reading half of runTitle uses this key; setting a title goes through setImageTitle().
const char titleKey[] = "Xmp.dc.title";

/// @p first followed by the entries of @p second it lacks.
QStringList unite(QStringList first, const QStringList& second)
{
    // The lookup is made in the growing list, so an entry repeated in second is added once, while
    // repeats already in first stay. The order is kept: [a, b] and [b, c] give [a, b, c].
    for (const QString& entry : second)
        if (!first.contains(entry))
            first << entry;
    return first;
}

// True when at least one of entries is in list. Empty entries give false, so a run without
// --remove never counts as a removal.
bool anyIn(const QStringList& entries, const QStringList& list)
{
    return std::any_of(entries.begin(), entries.end(), [&list](const QString& entry) { return list.contains(entry); });
}

// True when at least one of entries is absent from list: [a, b] against [a] is true, [a] against
// [a, b] is false. Empty entries give false, so a run without --add asks for no addition.
bool anyMissing(const QStringList& entries, const QStringList& list)
{
    return std::any_of(entries.begin(), entries.end(), [&list](const QString& entry) { return !list.contains(entry); });
}

/// True for a keyword path: levels between "|", none of them empty.
bool isKeywordPath(const QString& path)
{
    // split() keeps empty parts, which is what exposes a stray separator: "a||b" gives a, "", b
    // and is refused, as are "|a", "a|" and the empty string. A level of spaces only is refused
    // too, because it is trimmed before the test. A single level such as "Paris" is a valid path.
    const QStringList levels = path.split(QLatin1Char('|'));
    return std::none_of(levels.begin(), levels.end(), [](const QString& level) { return level.trimmed().isEmpty(); });
}

/// keywords --hierarchical: the paths of Xmp.lr.hierarchicalSubject, the
/// flat keywords kept holding their leaves by the library.
int runHierarchicalKeywords(const Tool::Arguments& arguments, const QStringList& added, const QStringList& removed)
{
    // All added paths are checked before the first file is opened, so a bad one leaves every FILE
    // untouched. Removed paths are not checked, which lets a malformed path that is already stored
    // be named and taken out.
    for (const QString& path : added)
        if (!isKeywordPath(path))
            return Tool::usageError(arguments.command,
                                    QStringLiteral("'%1' is not a keyword path such as Places|France|Paris").arg(path));

    // With nothing to edit the command is a query and asks for read access only.
    if (added.isEmpty() && removed.isEmpty())
    {
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
            const QStringList paths = job.container.getImageHierarchicalKeywords();
            job.lines << paths;
            job.json.insert(QStringLiteral("hierarchicalKeywords"), Tool::toJsonArray(paths));
            return true;
        });
    }

    // The callback holds references to the caller's lists, so it may only run while runFiles() is
    // running.
    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [&added, &removed](Tool::FileJob& job) {
        const QStringList stored = job.container.getImageHierarchicalKeywords();
        QStringList paths;
        // Builds the complete new list, because the setter below is given the whole list and not a
        // difference. Removal compares whole paths: --remove Places leaves Places|France in place.
        // With A|B stored, A|C added and A|B removed, the result is A|C alone.
        for (const QString& path : unite(stored, added))
            if (!removed.contains(path))
                paths << path;
        // The comparison covers order as well as content. Adding a path that is there, or removing
        // one that is not, gives back the stored list, and the short-circuit below then skips the
        // setter.
        job.unchanged = paths == stored;
        return job.unchanged || job.container.setImageHierarchicalKeywords(paths)
               || job.fail(QStringLiteral("cannot write the hierarchical keywords"));
    });
}

// Checks the request first, then picks one of three routes: keyword paths, printing, or editing
// the two flat families.
int runKeywords(const Tool::Arguments& arguments)
{
    const QStringList added = arguments.values(QStringLiteral("add"));
    const QStringList removed = arguments.values(QStringLiteral("remove"));
    // A keyword in both lists would have no clear outcome, so the run stops before any file is
    // opened. The test stands before the --hierarchical branch and therefore covers paths too.
    for (const QString& keyword : added)
        if (removed.contains(keyword))
            return Tool::usageError(arguments.command, QStringLiteral("'%1' is both added and removed").arg(keyword));
    if (arguments.isSet(QStringLiteral("hierarchical")))
        return runHierarchicalKeywords(arguments, added, removed);

    if (added.isEmpty() && removed.isEmpty())
    {
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [](Tool::FileJob& job) {
            const QStringList iptc = job.container.getIptcKeywords();
            const QStringList xmp = job.container.getXmpKeywords();
            // IPTC entries come first and XMP adds only what they lack. The text output shows this
            // merged list, so a keyword held by both families appears once; the two family lists
            // go to JSON as they were read.
            const QStringList all = unite(iptc, xmp);
            job.lines << all;
            job.json.insert(QStringLiteral("keywords"), Tool::toJsonArray(all));
            job.json.insert(QStringLiteral("iptcKeywords"), Tool::toJsonArray(iptc));
            job.json.insert(QStringLiteral("xmpKeywords"), Tool::toJsonArray(xmp));
            return true;
        });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [&added, &removed](Tool::FileJob& job) {
        Pictavo& container = job.container;
        // Each family is written only when it changes, so that keywords
        // kept in one family only are not copied into the other.
        const QStringList iptc = container.getIptcKeywords();
        // One changed entry is enough to call the setter with both full lists. With IPTC [a, b],
        // --add a alone changes nothing, while --add c or --remove b does.
        const bool iptcChanges = anyIn(removed, iptc) || anyMissing(added, iptc);
        // The IPTC list setter drops the datasets holding an old or a new
        // entry and appends the new ones: the others keep their place.
        if (iptcChanges && !container.setIptcKeywords(removed, added))
            return job.fail(QStringLiteral("cannot write the IPTC keywords"));

        // XMP is judged by its own list, apart from IPTC: a keyword already in IPTC but not in XMP
        // is still added here.
        const QStringList xmp = container.getXmpKeywords();
        // Only the missing keywords are collected. The list read before the removal can be used
        // for this, because runKeywords has refused any keyword that is both added and removed, so
        // the removal cannot make an added one go missing.
        QStringList xmpAdded;
        for (const QString& keyword : added)
            if (!xmp.contains(keyword))
                xmpAdded << keyword;
        // The removal call is skipped when none of the keywords is present, so asking to remove an
        // unknown keyword is not an error.
        const bool xmpRemoves = anyIn(removed, xmp);
        if (xmpRemoves && !container.removeXmpKeywords(removed))
            return job.fail(QStringLiteral("cannot remove the XMP keywords"));
        if (!xmpAdded.isEmpty() && !container.setXmpKeywords(xmpAdded))
            return job.fail(QStringLiteral("cannot add the XMP keywords"));

        // The file counts as unchanged only if all three steps had nothing to do. If IPTC already
        // holds the added keyword and XMP lacks it, xmpAdded is not empty and the file counts as
        // changed.
        job.unchanged = !iptcChanges && !xmpRemoves && xmpAdded.isEmpty();
        return true;
    });
}

// Sets one language's title, or prints either one language or all of them. For printing, a null
// language means --lang was not given, which is a different case from an empty one.
int runTitle(const Tool::Arguments& arguments)
{
    const QString language = arguments.value(QStringLiteral("lang"));

    if (arguments.isSet(QStringLiteral("set")))
    {
        // The text and the language are the same for every FILE, so they are read once and
        // captured by reference; both outlive the runFiles() call.
        const QString text = arguments.value(QStringLiteral("set"));
        return Tool::runFiles(
            arguments, arguments.positional, Tool::Access::Write, [&text, &language](Tool::FileJob& job) {
                return job.container.setImageTitle(text, language) || job.fail(QStringLiteral("cannot set the title"));
            });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [&language](Tool::FileJob& job) {
        QJsonObject titles;
        // The default title is the one every family holds: read across
        // them, so an IPTC object name counts where the XMP has none.
        const bool defaultLanguage =
            language.isEmpty() || language.compare(QLatin1String("x-default"), Qt::CaseInsensitive) == 0;
        // The test is isNull() and not isEmpty(): an empty LANG asks for the default title alone,
        // while no --lang at all lists every language.
        if (!language.isNull())
        {
            // Another language is looked up in XMP alone, with the code as it was given.
            const QString stored = defaultLanguage ? job.container.getImageTitle()
                                                   : job.container.getXmpTagStringLangAlt(titleKey, language);
            // Line breaks become spaces so that a title takes one output line. replace() changes
            // the string it is called on, so it works on a copy and the JSON below keeps the
            // original breaks.
            if (!stored.isNull())
                job.lines << QString(stored).replace(QLatin1Char('\n'), QLatin1Char(' '));
            // The key is the language as typed, with x-default standing in for an empty one. A
            // title that is not there is still listed, as null, so a reader of the JSON can tell
            // which language was asked for.
            titles.insert(language.isEmpty() ? QStringLiteral("x-default") : language,
                          stored.isNull() ? QJsonValue() : QJsonValue(stored));
        }
        else
        {
            Pictavo::LangTextMap all = job.container.getXmpTagStringListLangAlt(titleKey);
            // The fallback applies only when XMP holds no title in any language. If XMP has just a
            // French title, an IPTC object name is not listed here, though --lang x-default still
            // asks getImageTitle() for it.
            if (all.isEmpty() && !job.container.getImageTitle().isNull())
                all.insert(QStringLiteral("x-default"), job.container.getImageTitle());
            for (auto it = all.begin(); it != all.end(); ++it)
            {
                // The language is printed in front of each text because several may follow one
                // another; with --lang the text stands alone.
                job.lines << it.key() + QLatin1String(": ")
                                 + QString(it.value()).replace(QLatin1Char('\n'), QLatin1Char(' '));
                titles.insert(it.key(), it.value());
            }
        }
        job.json.insert(QStringLiteral("title"), titles);
        return true;
    });
}

// Writes or removes the caption when --set or --remove is given, otherwise prints it. Unlike the
// title, a missing --lang does not list all languages: it means the default one.
int runCaption(const Tool::Arguments& arguments)
{
    const bool set = arguments.isSet(QStringLiteral("set"));
    const bool remove = arguments.isSet(QStringLiteral("remove"));
    const QString language = arguments.value(QStringLiteral("lang"));
    // Null, empty and x-default in any letter case all count as the default language. The flag
    // decides whether the Exif user comment takes part, both in writing and in reading.
    const bool defaultLanguage =
        language.isEmpty() || language.compare(QLatin1String("x-default"), Qt::CaseInsensitive) == 0;

    if (set || remove)
    {
        // A null caption removes every tag that holds it.
        const QString text = remove ? QString() : arguments.value(QStringLiteral("set"));
        // One callback serves both options, since removing is writing a null text. The captured
        // locals must stay alive until runFiles() returns.
        return Tool::runFiles(arguments, arguments.positional, Tool::Access::Write, [&](Tool::FileJob& job) {
            // The Exif user comment holds the default text only; the
            // description goes to Exif, IPTC and XMP.
            if (defaultLanguage && !job.container.setExifComment(text))
                return job.fail(QStringLiteral("cannot write the caption"));
            // Reached with another language too, in which case it is the only write: --remove
            // --lang fr-FR leaves the Exif user comment alone. If the comment could not be written
            // above, the description is not tried.
            return job.container.setImageDescription(text, language)
                   || job.fail(QStringLiteral("cannot write the caption"));
        });
    }

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [&](Tool::FileJob& job) {
        QString caption = job.container.getImageDescription(language);
        // The user comment stands in for the default caption only. A request for another language
        // that yields null stays null, as the comment carries no language of its own.
        if (caption.isNull() && defaultLanguage)
            caption = job.container.getExifComment();
        // Each line of the caption becomes an output line, so "a\nb" prints two, while the JSON
        // value below keeps it as one string. A null caption prints nothing; an empty one prints
        // an empty line.
        if (!caption.isNull())
            job.lines << caption.split(QLatin1Char('\n'));
        job.json.insert(QStringLiteral("caption"), caption.isNull() ? QJsonValue() : QJsonValue(caption));
        return true;
    });
}

const Tool::Registration captionRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("caption");
    command.synopsis = QStringLiteral("caption [OPTIONS] FILE... [--lang LANG] [--set TEXT | --remove]");
    command.summary = QStringLiteral("print, set or remove the caption (Exif, IPTC and XMP)");
    command.help = QStringLiteral("Prints the caption of each FILE as the Metadata Working Group's guidelines read\n"
                                  "it: the Exif image description unless it is blank or a camera's default text,\n"
                                  "else the XMP description (Xmp.dc.description), else the IPTC caption; the\n"
                                  "Exif user comment when none of them holds one. With --lang, the XMP text in\n"
                                  "LANG (else the default). With --set, writes TEXT to all of them (Exif as\n"
                                  "UTF-8, the IPTC caption cut to 2000 bytes, the other XMP languages kept), or\n"
                                  "with --lang only the XMP text in LANG; with --remove, removes them.");
    command.options = Tool::readingAndWritingOptions();
    // Each prepend() puts its option in front of the earlier ones, so the list reads backwards
    // from the code: set, remove, lang, then the common options.
    command.options.prepend(
        {QStringLiteral("lang"), QStringLiteral("LANG"), QStringLiteral("the language to read or write"), {}});
    command.options.prepend({QStringLiteral("remove"), QString(), QStringLiteral("remove the caption"), {}});
    command.options.prepend(
        {QStringLiteral("set"), QStringLiteral("TEXT"), QStringLiteral("write TEXT as the caption"), {}});
    command.needsFiles = true;
    // The two options form one group that excludes each other. runCaption relies on it: given
    // both, it would let --remove win and ignore the text.
    command.exclusiveOptions = {{QStringLiteral("set"), QStringLiteral("remove")}};
    command.run = runCaption;
    return command;
}());

const Tool::Registration keywordsRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("keywords");
    command.synopsis =
        QStringLiteral("keywords [OPTIONS] FILE... [--hierarchical] [--add KEYWORD]... [--remove KEYWORD]...");
    command.summary = QStringLiteral("print or edit the keywords (IPTC and XMP together)");
    command.help = QStringLiteral("Without --add or --remove, prints the keywords of each FILE, one per line: the\n"
                                  "IPTC keywords (Iptc.Application2.Keywords) followed by the XMP keywords\n"
                                  "(Xmp.dc.subject) they lack; --json also gives each family's own list.\n"
                                  "With --add and --remove, edits both families and writes each FILE: an added\n"
                                  "keyword is stored where it is missing, a removed one is taken out of both.\n"
                                  "IPTC keywords longer than 64 characters are cut.\n"
                                  "With --hierarchical, works on the keyword paths (Xmp.lr.hierarchicalSubject,\n"
                                  "such as Places|France|Paris) instead; the flat keywords of both families are\n"
                                  "kept holding the last level of each path.");
    command.options = Tool::readingAndWritingOptions();
    // Prepended first and therefore last of the three: the resulting order is add, remove,
    // hierarchical.
    command.options.prepend(
        {QStringLiteral("hierarchical"), QString(), QStringLiteral("print or edit the keyword paths (a|b|c)"), {}});
    command.options.prepend(
        {QStringLiteral("remove"), QStringLiteral("KEYWORD"), QStringLiteral("take KEYWORD out (repeatable)"), {}});
    command.options.prepend(
        {QStringLiteral("add"), QStringLiteral("KEYWORD"), QStringLiteral("add KEYWORD (repeatable)"), {}});
    command.needsFiles = true;
    // --hierarchical needs no command of its own: runKeywords branches to the path version after
    // its shared checks.
    command.run = runKeywords;
    return command;
}());

const Tool::Registration titleRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("title");
    command.synopsis = QStringLiteral("title [OPTIONS] FILE... [--lang LANG] [--set TEXT]");
    command.summary = QStringLiteral("print or set the title (XMP and IPTC) per language");
    command.help = QStringLiteral("Prints the title of each FILE in every language it holds (\"LANG: text\"), or,\n"
                                  "with --lang, only the text in LANG (an exact code such as en-US; x-default\n"
                                  "is the default language). The default title is Xmp.dc.title's, else the IPTC\n"
                                  "object name. With --set, writes TEXT as the title in LANG (x-default without\n"
                                  "--lang) and keeps the other languages; the default one goes to IPTC as well\n"
                                  "(cut to 64 bytes).");
    // The options for writing are needed for --set, even though the same command without it only
    // reads.
    command.options = Tool::readingAndWritingOptions();
    command.options.prepend(
        {QStringLiteral("set"), QStringLiteral("TEXT"), QStringLiteral("write TEXT as the title"), {}});
    command.options.prepend(
        {QStringLiteral("lang"), QStringLiteral("LANG"), QStringLiteral("the language to read or write"), {}});
    command.needsFiles = true;
    command.run = runTitle;
    return command;
}());

} // namespace

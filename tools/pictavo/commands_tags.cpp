// SPDX-License-Identifier: GPL-2.0-or-later
// Tags by key: pictavo get, set and remove, and the listing of pictavo tags.

#include "commands.h"

#include <QRegularExpression>

using PictavoIface::Pictavo;

namespace
{

/// The value of @p key by its family, through the string getters; null when
/// the tag is absent.
QString tagString(const Pictavo& container, const QString& key, bool replaceLineBreaks)
{
    // The getters take a C string, so the bytes are kept in a named variable that outlives the
    // pointer from constData().
    const QByteArray name = key.toLatin1();
    switch (Tool::familyOf(key))
    {
        case Tool::Family::Exif:
            return container.getExifTagString(name.constData(), replaceLineBreaks);
        case Tool::Family::Iptc:
            return container.getIptcTagString(name.constData(), replaceLineBreaks);
        case Tool::Family::Xmp:
            break;
    }
    // The XMP case leaves the switch to end here, so every path returns a value. A family added to
    // the enum without a case of its own would be read as XMP.
    return container.getXmpTagString(name.constData(), replaceLineBreaks);
}

/// Splits a language-alternative entry written as the engine writes one,
/// lang="fr-FR" TEXT or lang=fr-FR TEXT, into its language and text. False
/// when @p value has no such prefix.
bool splitLanguage(const QString& value, QString* language, QString* text)
{
    // The language is captured in group 1 when quoted and in group 2 when bare; the text is group
    // 3. Exactly one blank separates them, and further blanks belong to the text. The dot also
    // matches line feeds, so a text of several lines is kept whole.
    static const QRegularExpression entry(QStringLiteral("^lang=(?:\"([^\"]*)\"|([^\\s\"]+)) (.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Only one of the two language groups takes part in a match and the other is empty, so joining
    // them yields the language in either spelling. Without a match, both outputs keep what the
    // caller put in them.
    const QRegularExpressionMatch match = entry.match(value);
    if (!match.hasMatch())
        return false;
    *language = match.captured(1) + match.captured(2);
    // The default language is passed on as an empty string, the same value setXmpTag has for a
    // text without a prefix, so both spellings take the same path.
    if (*language == QLatin1String("x-default"))
        language->clear();
    *text = match.captured(3);
    return true;
}

/// Sets XMP @p key. A language alternative keeps its other languages: the
/// text goes to x-default, or to the language a lang= prefix names; a
/// prefix also makes a new property a language alternative. Anything else
/// is a simple property.
bool setXmpTag(const Pictavo& container, const QByteArray& key, const QString& value)
{
    QString language;
    // Starts as the whole value because splitLanguage leaves it alone when there is no prefix.
    QString text = value;
    const bool prefixed = splitLanguage(value, &language, &text);
    // A value of lang="fr-FR" Bonjour gives language fr-FR and text Bonjour, whatever the property
    // was. A plain Hello comes this way only when the property already has language entries, and
    // then with an empty language.
    if (prefixed || !container.getXmpTagStringListLangAlt(key.constData()).isEmpty())
        return container.setXmpTagStringLangAlt(key.constData(), text, language);
    return container.setXmpTagString(key.constData(), value);
}

// Mirrors the dispatch of tagString, except that XMP goes through setXmpTag, since a direct string
// setter would not look for existing languages.
bool setTag(const Pictavo& container, const QString& key, const QString& value)
{
    const QByteArray name = key.toLatin1();
    switch (Tool::familyOf(key))
    {
        case Tool::Family::Exif:
            return container.setExifTagString(name.constData(), value);
        case Tool::Family::Iptc:
            return container.setIptcTagString(name.constData(), value);
        case Tool::Family::Xmp:
            break;
    }
    return setXmpTag(container, name, value);
}

/// Removes every tag with @p key. False only when the library failed (the
/// removers give false for an absent tag too; a failure also sets the
/// container's error string, which loading left empty);
/// @p removed tells whether there was anything to remove.
bool removeTag(const Pictavo& container, const QString& key, bool* removed)
{
    const QByteArray name = key.toLatin1();
    // Kept for the comparison at the end. runRemove stops at the first key that fails, so a
    // message from an earlier key cannot be mistaken for the state before this one.
    const QString before = container.errorString();
    *removed = false;
    // The Exif and XMP removers take the first tag with the key; repeat them
    // so that no copy of the tag is left behind.
    for (;;)
    {
        // With two copies of a tag the remover is called three times: true, true, then false,
        // which ends the loop. An absent tag gives false at once and leaves removed as false.
        bool once = false;
        switch (Tool::familyOf(key))
        {
            case Tool::Family::Exif:
                once = container.removeExifTag(name.constData());
                break;
            case Tool::Family::Iptc:
                once = container.removeIptcTag(name.constData());
                break;
            case Tool::Family::Xmp:
                once = container.removeXmpTag(name.constData());
                break;
        }
        if (!once)
            break;
        *removed = true;
    }
    // The loop ends with false in both the good and the bad case, so only a changed error string
    // tells a failure from having run out of tags.
    return container.errorString() == before;
}

/// Splits the arguments into keys (or KEY=VALUE assignments) and files;
/// ExitOk, or the usage error when either is missing.
int keysAndFiles(const Tool::Arguments& arguments, bool assignments, QStringList* keys, QStringList* files)
{
    Tool::splitKeysAndFiles(arguments, assignments, keys, files);
    // Files are checked first, so a command line lacking both reports the missing file.
    if (files->isEmpty())
        return Tool::noFileGiven(arguments);
    if (keys->isEmpty())
        return Tool::usageError(arguments.command,
                                assignments ? QStringLiteral("no KEY=VALUE given") : QStringLiteral("no KEY given"));
    return Tool::ExitOk;
}

int runGet(const Tool::Arguments& arguments)
{
    QStringList keys;
    QStringList files;
    // A non-zero code leaves at once. This relies on ExitOk being 0, and so does the same test in
    // runSet and runRemove.
    if (const int rc = keysAndFiles(arguments, false, &keys, &files))
        return rc;

    return Tool::runFiles(arguments, files, Tool::Access::Read, [&keys](Tool::FileJob& job) {
        QJsonObject tags;
        for (const QString& key : keys)
        {
            // Text output is one line per tag; JSON keeps the value as it is.
            const QString line = tagString(job.container, key, true);
            // An absent tag adds no line to the text and does not fail the file. A tag with an
            // empty value is not null and still prints its key.
            if (!line.isNull())
                job.lines << key + QLatin1String(": ") + line;
            // Read a second time with line breaks kept, because the first reading has already lost
            // them. Each key is inserted, with null for an absent tag.
            const QString value = tagString(job.container, key, false);
            tags.insert(key, value.isNull() ? QJsonValue() : QJsonValue(value));
        }
        job.json.insert(QStringLiteral("tags"), tags);
        return true;
    });
}

// Assignments are applied in the order given, to each file in turn, and the same list serves all
// files.
int runSet(const Tool::Arguments& arguments)
{
    QStringList assignments;
    QStringList files;
    if (const int rc = keysAndFiles(arguments, true, &assignments, &files))
        return rc;

    return Tool::runFiles(arguments, files, Tool::Access::Write, [&assignments](Tool::FileJob& job) {
        for (const QString& assignment : assignments)
        {
            // Splits at the first equals sign, so the value may contain more of them:
            // Xmp.dc.title=a=b sets Xmp.dc.title to "a=b". A key followed by nothing after the
            // sign is set to an empty text.
            const int equals = assignment.indexOf(QLatin1Char('='));
            const QString key = assignment.left(equals);
            // Stops at the first key that fails. The earlier ones are already changed in the
            // container by then, so the job has to end as failed for the file to be left as it
            // was.
            if (!setTag(job.container, key, assignment.mid(equals + 1)))
                return job.fail(QStringLiteral("cannot set %1").arg(key));
        }
        return true;
    });
}

int runRemove(const Tool::Arguments& arguments)
{
    QStringList keys;
    QStringList files;
    if (const int rc = keysAndFiles(arguments, false, &keys, &files))
        return rc;

    // Removing a key the file lacks is not an error, so the job must collect whether anything was
    // removed at all.
    return Tool::runFiles(arguments, files, Tool::Access::Write, [&keys](Tool::FileJob& job) {
        bool anyRemoved = false;
        for (const QString& key : keys)
        {
            // Needs no starting value: removeTag sets it to false before it tries the first
            // removal.
            bool removed;
            if (!removeTag(job.container, key, &removed))
                return job.fail(QStringLiteral("cannot remove %1").arg(key));
            // One removal is enough to count the file as changed. A key given twice finds nothing
            // the second time, which does not undo the first result.
            anyRemoved = anyRemoved || removed;
        }
        job.unchanged = !anyRemoved;
        return true;
    });
}

int runTags(const Tool::Arguments& arguments)
{
    const bool exif = arguments.isSet(QStringLiteral("exif"));
    const bool iptc = arguments.isSet(QStringLiteral("iptc"));
    const bool xmp = arguments.isSet(QStringLiteral("xmp"));
    // Naming no family means all three. Naming some restricts the list to those, so --exif --xmp
    // leaves out IPTC.
    const bool all = !exif && !iptc && !xmp;
    const QStringList groups = arguments.values(QStringLiteral("group"));
    const bool invert = arguments.isSet(QStringLiteral("invert"));
    // Inverting an empty selection has no clear meaning, so it is refused before the files are
    // handled.
    if (invert && groups.isEmpty())
        return Tool::usageError(arguments.command, QStringLiteral("--invert needs --group"));

    return Tool::runFiles(arguments, arguments.positional, Tool::Access::Read, [&](Tool::FileJob& job) {
        // The families are merged into one map, which puts the listing in key order. Their keys
        // start with different family names, so one family cannot replace another's entries.
        Pictavo::TagValueMap tags;
        if (all || exif)
            tags.insert(job.container.getExifTagsDataList(groups, invert));
        if (all || iptc)
            tags.insert(job.container.getIptcTagsDataList(groups, invert));
        if (all || xmp)
            tags.insert(job.container.getXmpTagsDataList(groups, invert));
        QJsonObject object;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        {
            // Text and JSON take the same printable value here, unlike runGet, which reads the
            // JSON value separately to keep its line breaks.
            job.lines << it.key() + QLatin1String(": ") + it.value();
            object.insert(it.key(), it.value());
        }
        job.json.insert(QStringLiteral("tags"), object);
        return true;
    });
}

// Uses the reading options alone, in line with runGet opening its files with read access.
const Tool::Registration getRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("get");
    command.synopsis = QStringLiteral("get [OPTIONS] FILE... KEY...");
    command.summary = QStringLiteral("print the values of tags by key");
    command.help = QStringLiteral("Prints \"KEY: value\" for each KEY that FILE holds (line feeds shown as blanks).\n"
                                  "Exif and IPTC values are printed as the library prints them for people, XMP\n"
                                  "values as their text. A KEY is a family, a group and a name, such as\n"
                                  "Exif.Image.Make, Iptc.Application2.Caption or Xmp.dc.title; keys and files may\n"
                                  "come in any order. An operand that names an existing file is a file, and so\n"
                                  "is every operand after \"--\" (or write ./NAME). With --json,\n"
                                  "\"tags\" maps every KEY to its value, or to null when the file lacks it.");
    command.options = Tool::readingOptions();
    command.needsFiles = true;
    command.run = runGet;
    return command;
}());

const Tool::Registration tagsRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("tags");
    command.synopsis = QStringLiteral("tags [OPTIONS] FILE... [--exif] [--iptc] [--xmp] [--group GROUP]... [--invert]");
    command.summary = QStringLiteral("list every tag with its printable value");
    command.help = QStringLiteral("Lists \"KEY: value\" for every tag of each FILE, sorted by key, with values as\n"
                                  "the library prints them for people (line feeds as blanks, the values of a\n"
                                  "repeated key joined with \", \" for IPTC and XMP, the last one for Exif).\n"
                                  "--exif, --iptc and --xmp pick families (all by default). --group keeps only\n"
                                  "the tags of GROUP, the second part of the key (Image, Photo, GPSInfo,\n"
                                  "Application2, dc...); with --invert, only the others.");
    command.options = Tool::readingOptions();
    // Added after the shared options, so they come last in the list. The family options are not
    // declared exclusive because runTags combines them, and group is read with values(), which
    // returns each GROUP given.
    command.options << Tool::Option{QStringLiteral("exif"), QString(), QStringLiteral("list the Exif tags"), {}}
                    << Tool::Option{QStringLiteral("iptc"), QString(), QStringLiteral("list the IPTC datasets"), {}}
                    << Tool::Option{QStringLiteral("xmp"), QString(), QStringLiteral("list the XMP properties"), {}}
                    << Tool::Option{QStringLiteral("group"),
                                    QStringLiteral("GROUP"),
                                    QStringLiteral("only tags of GROUP (repeatable)"),
                                    {}}
                    << Tool::Option{QStringLiteral("invert"),
                                    QString(),
                                    QStringLiteral("only tags of the groups not given"),
                                    {}};
    command.needsFiles = true;
    command.run = runTags;
    return command;
}());

// runSet and its --json-free counterpart in reading commands differ in access: this one writes, so
// it takes the writing options.
const Tool::Registration setRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("set");
    command.synopsis = QStringLiteral("set [OPTIONS] FILE... KEY=VALUE...");
    command.summary = QStringLiteral("set tags by key and write the files");
    command.help = QStringLiteral("Sets each KEY to VALUE in every FILE and writes it. Exif text is stored as\n"
                                  "UTF-8, IPTC text as UTF-8 (with the UTF-8 marker), XMP text as a simple\n"
                                  "property. An XMP language alternative (such as Xmp.dc.title) keeps its other\n"
                                  "languages: VALUE replaces the x-default text, or, written lang=\"fr-FR\" TEXT,\n"
                                  "the text of that language (which also makes a new property a language\n"
                                  "alternative). A file is written only when every KEY could be set; a file\n"
                                  "that fails is named on stderr with the reason and left as it was. An operand\n"
                                  "that names an existing file is a file, never an assignment, and so is every\n"
                                  "operand after \"--\".");
    command.options = Tool::writingOptions();
    command.needsFiles = true;
    command.run = runSet;
    return command;
}());

// Takes the same writing options as set, but its operands are bare keys: runRemove asks
// keysAndFiles for keys, not assignments.
const Tool::Registration removeRegistration([] {
    Tool::Command command;
    command.name = QStringLiteral("remove");
    command.synopsis = QStringLiteral("remove [OPTIONS] FILE... KEY...");
    command.summary = QStringLiteral("remove tags by key and write the files");
    command.help = QStringLiteral("Removes every tag with each KEY from every FILE and writes it. A file that\n"
                                  "holds none of the keys is left untouched and reported as unchanged. An\n"
                                  "operand that names an existing file is a file, never a key, and so is every\n"
                                  "operand after \"--\".");
    command.options = Tool::writingOptions();
    command.needsFiles = true;
    command.run = runRemove;
    return command;
}());

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// The tool's framework: the output streams, the shared options, keys and the
// JSON helpers. The command registry is in registry.cpp, the per-file runner
// in runner.cpp and the capture of the library's report lines in
// logcapture.cpp.

#include "commands.h"

#include "core/qtcompat_p.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdio>

using PictavoIface::Pictavo;

namespace Tool
{

// Metadata text is Unicode; print it as UTF-8 whatever the locale says, so
// that scripts reading the JSON get the same bytes everywhere.
QTextStream& out()
{
    // Built on the first call and then shared by all callers, so text written from different
    // functions keeps its order in one buffer.
    static QTextStream stream(stdout);
    // The comma expression gives the setUtf8() call a place to run exactly once, together with the
    // first use of the stream; the bool itself carries nothing.
    static const bool utf8 = (QtCompat::setUtf8(stream), true);
    Q_UNUSED(utf8);
    return stream;
}

// This buffer is separate from the one of out(), so the order in which the two appear on a
// terminal depends on when each is flushed.
QTextStream& err()
{
    static QTextStream stream(stderr);
    static const bool utf8 = (QtCompat::setUtf8(stream), true);
    Q_UNUSED(utf8);
    return stream;
}

// ---- shared options ----

Option jsonOption()
{
    // The empty value name makes this a flag: parse() refuses "--json=x" and never takes the next
    // word as a value.
    return {QStringLiteral("json"), QString(), QStringLiteral("print one JSON array with one object per file"), {}};
}

Option readSidecarOption()
{
    return {QStringLiteral("read-sidecar"),
            QString(),
            QStringLiteral("also read the XMP sidecar (FILE.xmp) and merge it"),
            {}};
}

Option sidecarNameOption()
{
    // The line breaks in the help serve printHelp(), which indents each further line;
    // printManPage() turns them into spaces.
    return {QStringLiteral("sidecar-name"),
            QStringLiteral("NAME"),
            QStringLiteral("the sidecar's name: file (FILE.xmp, the default) or base (the\n"
                           "file's suffix replaced, IMG.xmp for IMG.JPG, as other programs name\n"
                           "it; read too when FILE.xmp is missing)"),
            {QStringLiteral("file"), QStringLiteral("base")}};
}

QList<Option> readingOptions()
{
    return {jsonOption(), readSidecarOption(), sidecarNameOption()};
}

QList<Option> writingOptions()
{
    // The choices of "mode" must be the names listed in configure(): one missing there would pass
    // parse() and then give the index -1 as the writing mode.
    return {
        {QStringLiteral("mode"),
         QStringLiteral("MODE"),
         QStringLiteral("where to write: image (default), sidecar, both, or fallback\n"
                        "(the image, else the sidecar when the image cannot be written;\n"
                        "the sidecar also takes what the image's format cannot hold)"),
         {QStringLiteral("image"), QStringLiteral("sidecar"), QStringLiteral("both"), QStringLiteral("fallback")}},
        readSidecarOption(),
        sidecarNameOption(),
        {QStringLiteral("allow-raw"), QString(), QStringLiteral("allow writing into TIFF-based RAW files"), {}},
        {QStringLiteral("touch"),
         QString(),
         QStringLiteral("let the file's modification time change (kept by default)"),
         {}},
    };
}

QList<Option> readingAndWritingOptions()
{
    QList<Option> list = writingOptions();
    list.prepend(jsonOption());
    return list;
}

void configure(Pictavo& container, const Arguments& arguments)
{
    // runFiles() calls this on each new container before load(). An option that the command does
    // not declare cannot be set here, because parse() rejects it, so a reading command gets the
    // defaults.
    container.setUseXMPSidecar4Reading(arguments.isSet(QStringLiteral("read-sidecar")));
    const bool baseName = arguments.value(QStringLiteral("sidecar-name")) == QLatin1String("base");
    container.setReadBaseNameSidecar(baseName);
    container.setSidecarNameForWriting(baseName ? Pictavo::SidecarOfBaseName : Pictavo::SidecarOfFileName);
    container.setWriteRawFiles(arguments.isSet(QStringLiteral("allow-raw")));
    container.setUpdateFileTimeStamp(arguments.isSet(QStringLiteral("touch")));
    // The index is the mode: "both" stands at 2, so "--mode both" passes 2 to the container.
    static const QStringList modes = {QStringLiteral("image"), QStringLiteral("sidecar"), QStringLiteral("both"),
                                      QStringLiteral("fallback")};
    const QString mode = arguments.value(QStringLiteral("mode"));
    // The order of the names is the order of Pictavo::WritingMode.
    container.setMetadataWritingMode(mode.isNull() ? Pictavo::ImageOnly : static_cast<int>(modes.indexOf(mode)));
}

// ---- keys ----

bool looksLikeKey(const QString& text)
{
    // The third part may not begin with a dot, a slash, a backslash or "=", but slashes may follow
    // later, as in Xmp.xmpMM.History[1]/stEvt:action.
    static const QRegularExpression pattern(QStringLiteral("^(Exif|Iptc|Xmp)\\.[A-Za-z0-9_-]+\\.[^./\\\\=][^=]*$"));
    return pattern.match(text).hasMatch();
}

Family familyOf(const QString& key)
{
    // Expects a key that looksLikeKey() accepts: any other text without these two prefixes also
    // ends up as Xmp.
    if (key.startsWith(QLatin1String("Exif.")))
        return Family::Exif;
    return key.startsWith(QLatin1String("Iptc.")) ? Family::Iptc : Family::Xmp;
}

void splitKeysAndFiles(const Arguments& arguments, bool assignments, QStringList* keys, QStringList* files)
{
    for (int i = 0; i < arguments.positional.size(); ++i)
    {
        const QString& argument = arguments.positional.at(i);
        // A glob hands over names that someone else chose: a file named
        // "Exif.Image.Copyright=x" must never become an edit.
        const QFileInfo existing(argument);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked too.
        // filesOnlyFrom is the count of operands before "--": for "a -- b c" it is 1, and b and c
        // are files unconditionally.
        if (i >= arguments.filesOnlyFrom || existing.exists() || existing.isSymLink())
        {
            files->append(argument);
            continue;
        }
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString key = assignments && equals > 0 ? argument.left(equals) : argument;
        // What is no key counts as a file even though none exists by that name. With assignments a
        // bare key lands there too, and without them a text with "=" does, since the pattern bars
        // it.
        const bool isKey = assignments ? equals > 0 && looksLikeKey(key) : looksLikeKey(key);
        (isKey ? keys : files)->append(argument);
    }
}

void printJson(const QJsonValue& value)
{
    // A value that is neither array nor object prints as an empty object.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    out() << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    out().flush();
}

QJsonArray toJsonArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

QString sizeText(const QSize& size)
{
    // A default-constructed QSize holds -1 in both fields and prints as "-1 x -1".
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

QJsonObject sizeObject(const QSize& size)
{
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

} // namespace Tool

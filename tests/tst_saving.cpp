// SPDX-License-Identifier: GPL-2.0-or-later
// Saving: what reaches the image and the sidecar under each writing mode, as
// raw Exiv2 and the outside readers (ExifTool, the exiv2 tool) see it; the
// refusals; plain TIFF structure tags; time stamps; and failed writes that
// must leave every file as it was.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using PictavoIface::Pictavo;
using PictavoIface::Engine::ImagePtr;
using namespace TestSupport;

namespace
{

// The tests create small images in a temporary directory, save metadata into them with Pictavo and
// examine the files from outside the library. The usual path runs from makePair(), which gives a
// tagged source and an untagged target, through a container loaded from the source and a save to
// the target, to readers that use raw Exiv2 or the two command line tools. Byte contents,
// directory listings, times and permissions are compared with what was noted before the save.
// Cases that need another account or a full file system work in a child process. The slots share
// the temporary directory and its counter, and the debug output switched on in initTestCase().
const char* const artist = "Ansel Adams";
// The letters lie outside ASCII and take two bytes in UTF-8 but one in Latin-1, so a mix-up of the
// two encodings changes the text.
const QString caption = QString::fromUtf8("Crème brûlée, ÿ");
const QString city = QString::fromUtf8("Zürich");

// The account that runs the read-only cases when the test runs as root, for
// whom no file is read-only.
const uid_t unprivileged = 65534;

/// An existing sidecar at @p path holding only a rights statement.
bool writeOldSidecar(const QString& path)
{
    // The rights text marks the old content: a failed save must leave it in place, and a
    // successful one must carry it over where a test looks for it.
    ImagePtr old = TestSupport::createSidecar(path);
    old->xmpData()["Xmp.dc.rights"] = "old rights";
    old->writeMetadata();
    return QFileInfo::exists(path);
}

QImage pixels(const QString& path)
{
    // One common pixel format makes two pictures comparable whatever depth the files store. A file
    // that cannot be read gives a null image, and two null images are equal, so check for null
    // before relying on a comparison.
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

/// Puts the three test tags (and a comment where the format has one) into
/// the file with raw Exiv2; @p xmpPadding makes the XMP that much larger.
bool addMetadata(const QString& path, const std::string& artistText = artist, int xmpPadding = 0)
{
    return editWithEngine(path, [&](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Artist"] = artistText;
        // This escape sequence declares the IPTC text to be UTF-8. Without it a reader may take
        // the caption bytes for a legacy encoding, the case sidecarTextIsUtf8() builds on purpose.
        image.iptcData()["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
        image.iptcData()["Iptc.Application2.Caption"] = caption.toUtf8().toStdString();
        image.xmpData()["Xmp.photoshop.City"] = city.toUtf8().toStdString();
        if (xmpPadding > 0)
            image.xmpData()["Xmp.photoshop.Instructions"] = std::string(static_cast<size_t>(xmpPadding), 'p');
        // Formats differ in whether they hold a comment. Asking first lets the same helper serve
        // JPEG and TIFF, where a comment cannot be stored.
        if (image.checkMode(Exiv2::mdComment) == Exiv2::amReadWrite)
            image.setComment("Saved comment");
    });
}

QString engineString(const Exiv2::Image& image, const char* key)
{
    // The first four letters of the key choose the family, and what is neither Exif nor IPTC is
    // looked up as XMP. A missing tag gives an empty string. Exif text is read as Latin-1 and the
    // other two as UTF-8, so a non-ASCII Exif text written as UTF-8 would not compare equal here.
    const std::string family = std::string(key).substr(0, 4);
    if (family == "Exif")
    {
        const auto it = image.exifData().findKey(Exiv2::ExifKey(key));
        return it == image.exifData().end() ? QString() : QString::fromLatin1(it->toString().c_str());
    }
    if (family == "Iptc")
    {
        const auto it = image.iptcData().findKey(Exiv2::IptcKey(key));
        return it == image.iptcData().end() ? QString() : QString::fromUtf8(it->toString().c_str());
    }
    const auto it = image.xmpData().findKey(Exiv2::XmpKey(key));
    return it == image.xmpData().end() ? QString() : QString::fromUtf8(it->toString().c_str());
}

// An unreadable file gives a text of its own, so it is not mistaken for a readable file that lacks
// the tag.
QString engineString(const QString& path, const char* key)
{
    const ImagePtr image = readWithEngine(path);
    return image ? engineString(*image, key) : QStringLiteral("<unreadable>");
}

QString exiv2Tool(const QString& path, const char* key)
{
    // Asks for the bare value of one key, with warnings silenced. Trimming removes the line end,
    // so a missing tag compares equal to an empty string.
    return QString::fromUtf8(runProgram(QStringLiteral("exiv2"), {QStringLiteral("-q"), QStringLiteral("-K"),
                                                                  QLatin1String(key), QStringLiteral("-Pv"), path}))
        .trimmed();
}

QJsonObject exifTool(const QString& path)
{
    // The program prints an array with one object per file, of which the first is taken. The group
    // option puts the location before the tag name, as in IFD0:Artist, which is how the tests tell
    // Exif, IPTC and XMP apart. Output that is not valid JSON ends as an empty object and fails
    // the lookups.
    const QByteArray out = runProgram(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-G1"), path});
    return QJsonDocument::fromJson(out).array().at(0).toObject();
}

void setTimes(const QString& path, const timespec& access, const timespec& modification)
{
    const timespec times[2] = {access, modification};
    // A failed check inside a helper marks the test as failed but returns from the helper alone,
    // so the calling test still goes on. A link is stamped itself and not its target.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct Times
{
    timespec access;
    timespec modification;
};

// Follows links, unlike setTimes(). Both times keep their nanoseconds, so a save that restores
// whole seconds only is noticed. Take the times before any content is read, since reading can move
// the access time.
Times timesOf(const QString& path)
{
    struct stat status = {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return {status.st_atim, status.st_mtim};
}

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/// Hands the paths to the unprivileged account when the test runs as root.
void handOver(const QStringList& paths)
{
    // Without root there is no other account to hand to, and the files already belong to the user.
    // A path that does not exist costs a warning and nothing more, as with the sidecar in most
    // rows of writingModes(). Links change owner themselves.
    if (::geteuid() != 0)
        return;
    for (const QString& path : paths)
        if (::lchown(QFile::encodeName(path).constData(), unprivileged, unprivileged) != 0)
            qWarning("cannot hand over %s", qPrintable(path));
}

// An explicit change of mode is not reduced by the process's file creation mask, so the file gets
// exactly these bits.
void setMode(const QString& path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

/// Runs @p work, as the unprivileged account when the test runs as root, and
/// collects the library's debug lines it writes. 1 for true, 0 for false,
/// -1 when the account could not be taken.
int runUnprivileged(const std::function<bool()>& work, QStringList* debugLines)
{
    // An ordinary user is already bound by file permissions, so the work runs right here. Then the
    // caller's objects are changed by it, while with root they change in the child alone.
    if (::geteuid() != 0)
    {
        LogCapture log;
        const bool result = work();
        *debugLines = log.debugs();
        return result ? 1 : 0;
    }

    // Parent and child do not share memory after the fork, so the debug lines travel through a
    // pipe and the boolean result as the exit status.
    int channel[2];
    if (::pipe(channel) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        // The group has to go first: once the user is no longer root, the process may not change
        // its group any more. Status 3 is kept for a failure of this setup.
        if (::setgid(unprivileged) != 0 || ::setuid(unprivileged) != 0)
            ::_exit(3);
        LogCapture log;
        // The child ends with _exit() after this, which skips destructors. Otherwise its copy of
        // the test object would remove the temporary directory while the parent still needs it.
        const bool result = work();
        const QByteArray lines = log.debugs().join(QLatin1Char('\n')).toUtf8();
        if (::write(channel[1], lines.constData(), static_cast<size_t>(lines.size())) != lines.size())
            ::_exit(3);
        ::_exit(result ? 1 : 0);
    }
    ::close(channel[1]);
    QByteArray lines;
    char buffer[4096];
    ssize_t n;
    // Reads until the end of the pipe, which comes only because the parent has closed its own
    // writing end before. Reading precedes waitpid() since a child with more output than the pipe
    // holds would block until someone reads.
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        lines.append(buffer, static_cast<int>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    *debugLines = QString::fromUtf8(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Status 0 and 1 are the result of the work. Status 3, or a child ended by a signal, becomes
    // -1, so a broken setup does not pass for a refused save.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

QStringList entries(const QString& directory)
{
    // Hidden files are listed so that a leftover temporary file with a leading dot is seen, and
    // system entries so that a FIFO or a dangling link counts too. Sorting by name makes two
    // listings comparable.
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class SavingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void outsideReadersSeeWrittenTags_data();
    void outsideReadersSeeWrittenTags();
    void sidecarKeepsWhatTheContainerDidNotLoad_data();
    void sidecarKeepsWhatTheContainerDidNotLoad();
    void sidecarTextIsUtf8_data();
    void sidecarTextIsUtf8();
    void unencodableXmpFailsTheSave_data();
    void unencodableXmpFailsTheSave();
    void unparsedPacketIsKept();
    void sidecarLinksAndSpecialFiles_data();
    void sidecarLinksAndSpecialFiles();
    void imageSpecialFileIsRefused();
    void formatThatCannotHoldAFamily_data();
    void formatThatCannotHoldAFamily();
    void specialBitsAndAclKept_data();
    void specialBitsAndAclKept();
    void writingModes_data();
    void writingModes();
    void symbolicLinks();
    void rawFiles_data();
    void rawFiles();
    void plainTiffKeepsStructureTags();
    void replacedFileKeepsOwnerAndPermissions_data();
    void replacedFileKeepsOwnerAndPermissions();
    void timeStamps_data();
    void timeStamps();
    void failedWritesLeaveFilesIntact_data();
    void failedWritesLeaveFilesIntact();
    void largeFileIsSaved();
    void fullDiskLeavesFilesIntact_data();
    void fullDiskLeavesFilesIntact();
    void fullTmpfsLeavesFilesIntact_data();
    void fullTmpfsLeavesFilesIntact();
    void accentedFileName();
    void debugLinesOfASave();
    void applyChangesWithoutPath();

private:
    /// A fresh directory for one case, usable by the unprivileged account.
    QString newDirectory();
    /// A prepared image with the test tags and a plain one to write into.
    void makePair(const char* format, const QString& suffix, QString* source, QString* target);

    QTemporaryDir m_root;
    // Numbers the subdirectories, so no two calls of newDirectory() share one and a listing holds
    // just the files of its own case.
    int m_count = 0;
};

void SavingTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // A temporary directory is created for its owner alone. The unprivileged account must be able
    // to pass through it to reach the files of a case.
    setMode(m_root.path(), 0755);
    // Many cases look for debug lines as evidence of why a save was refused. cleanupTestCase()
    // turns the category off again.
    QLoggingCategory::setFilterRules(QStringLiteral("libPictavo.debug=true"));
}

void SavingTest::cleanupTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("libPictavo.debug=false"));
}

QString SavingTest::newDirectory()
{
    const QString path = m_root.filePath(QString::number(++m_count));
    QDir().mkpath(path);
    // mkpath() creates the directory under the process's creation mask, which could shut the other
    // account out, so the mode is set outright.
    setMode(path, 0755);
    return path;
}

void SavingTest::makePair(const char* format, const QString& suffix, QString* source, QString* target)
{
    // Source and target get separate directories, so that the listing beside the target shows what
    // the save itself created. The target starts without the test tags; whatever is found there
    // later came from the save.
    const QString sources = newDirectory();
    *source = sources + QStringLiteral("/source.") + suffix;
    *target = newDirectory() + QStringLiteral("/target.") + suffix;
    QVERIFY(writeImageFile(*source, format, 40, 30));
    QVERIFY(addMetadata(*source));
    QVERIFY(writeImageFile(*target, format));
}

void SavingTest::outsideReadersSeeWrittenTags_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("mode");

    QTest::newRow("JPEG") << QByteArray("JPEG") << "jpg" << int(Pictavo::ImageOnly);
    QTest::newRow("PNG") << QByteArray("PNG") << "png" << int(Pictavo::ImageOnly);
    QTest::newRow("TIFF") << QByteArray("TIFF") << "tif" << int(Pictavo::ImageOnly);
    QTest::newRow("sidecar") << QByteArray("JPEG") << "jpg" << int(Pictavo::SidecarOnly);
}

void SavingTest::outsideReadersSeeWrittenTags()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, suffix);
    QFETCH(int, mode);

    QString source, target;
    makePair(format.constData(), suffix, &source, &target);
    const QByteArray before = fileBytes(target);
    // The comparison at the end would also succeed with two unreadable pictures, hence the check
    // for null that follows.
    const QImage pixelsBefore = pixels(target);
    QVERIFY(!pixelsBefore.isNull());

    Pictavo meta(source);
    meta.setMetadataWritingMode(mode);
    {
        LogCapture log;
        QVERIFY(meta.save(target));
        QVERIFY(log.criticals().isEmpty());
    }
    // Saving changes nothing in the container.
    QCOMPARE(meta.getFilePath(), source);
    // The target was made with another call and its own default size. The container must keep
    // describing the source it was loaded from, 40 by 30 pixels.
    QCOMPARE(meta.getPixelSize(), QSize(40, 30));

    const QString sidecar = target + QStringLiteral(".xmp");
    if (mode == Pictavo::SidecarOnly)
    {
        // In sidecar mode the image must stay the same byte for byte. The sidecar's name is the
        // full image name with .xmp added, so target.jpg gets target.jpg.xmp.
        QCOMPARE(fileBytes(target), before);
        // The engine turns Exif and IPTC into XMP in a sidecar.
        QCOMPARE(engineString(sidecar, "Xmp.photoshop.City"), city);
        QCOMPARE(exiv2Tool(sidecar, "Xmp.photoshop.City"), city);
        QCOMPARE(exiv2Tool(sidecar, "Xmp.dc.creator"), QString::fromLatin1(artist));
        const QJsonObject tags = exifTool(sidecar);
        QCOMPARE(tags.value(QStringLiteral("XMP-photoshop:City")).toString(), city);
        QCOMPARE(tags.value(QStringLiteral("XMP-dc:Creator")).toString(), QString::fromLatin1(artist));
        QCOMPARE(tags.value(QStringLiteral("XMP-dc:Description")).toString(), caption);
        return;
    }

    QVERIFY(!QFileInfo::exists(sidecar));
    QCOMPARE(engineString(target, "Exif.Image.Artist"), QString::fromLatin1(artist));
    QCOMPARE(engineString(target, "Iptc.Application2.Caption"), caption);
    QCOMPARE(engineString(target, "Xmp.photoshop.City"), city);

    QCOMPARE(exiv2Tool(target, "Exif.Image.Artist"), QString::fromLatin1(artist));
    QCOMPARE(exiv2Tool(target, "Iptc.Application2.Caption"), caption);
    QCOMPARE(exiv2Tool(target, "Xmp.photoshop.City"), city);

    const QJsonObject tags = exifTool(target);
    QCOMPARE(tags.value(QStringLiteral("IFD0:Artist")).toString(), QString::fromLatin1(artist));
    QCOMPARE(tags.value(QStringLiteral("IPTC:Caption-Abstract")).toString(), caption);
    QCOMPARE(tags.value(QStringLiteral("XMP-photoshop:City")).toString(), city);
    // ExifTool reports damaged structures as a warning tag, so its absence shows more than that
    // the three values can be read.
    QVERIFY2(!tags.contains(QStringLiteral("ExifTool:Warning")),
             qPrintable(tags.value(QStringLiteral("ExifTool:Warning")).toString()));
    // The file comment is checked for JPEG alone, where ExifTool lists it under this name; TIFF
    // has no place for it.
    if (format == "JPEG")
        QCOMPARE(tags.value(QStringLiteral("File:Comment")).toString(), QStringLiteral("Saved comment"));

    QCOMPARE(pixels(target), pixelsBefore);
}

void SavingTest::sidecarKeepsWhatTheContainerDidNotLoad_data()
{
    QTest::addColumn<bool>("readSidecar");
    QTest::newRow("sidecar not read") << false;
    QTest::newRow("sidecar read") << true;
}

void SavingTest::sidecarKeepsWhatTheContainerDidNotLoad()
{
    QFETCH(bool, readSidecar);

    // A raw image with camera GPS in its Exif and a sidecar another program
    // wrote: a rating, keywords, a raw developer's setting and a position.
    const QString directory = newDirectory();
    const QString target = directory + QStringLiteral("/photo.jpg");
    QVERIFY(writeImageFile(target, "JPEG"));
    QVERIFY(editWithEngine(target, [](Exiv2::Image& image) {
        image.exifData()["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
        image.exifData()["Exif.GPSInfo.GPSLatitude"] = std::string("10/1 0/1 0/1");
    }));
    const QString sidecar = target + QStringLiteral(".xmp");
    {
        ImagePtr old = TestSupport::createSidecar(sidecar);
        old->xmpData()["Xmp.xmp.Rating"] = std::string("4");
        // The keywords property is an array in XMP, so it is written as a bag with one entry. A
        // plain text would be a property of another kind.
        Exiv2::XmpArrayValue keywords(Exiv2::xmpBag);
        keywords.read("old keyword");
        old->xmpData().add(Exiv2::XmpKey("Xmp.dc.subject"), &keywords);
        old->xmpData()["Xmp.crs.Exposure2012"] = std::string("+0.50");
        old->xmpData()["Xmp.exif.GPSLatitude"] = std::string("33,26.934N");
        old->writeMetadata();
    }

    Pictavo meta;
    // This must come before the load, because it decides whether the sidecar's properties enter
    // the container at all.
    meta.setUseXMPSidecar4Reading(readSidecar);
    QVERIFY(meta.load(target));
    meta.setMetadataWritingMode(Pictavo::SidecarOnly);
    QVERIFY(meta.setXmpTagStringLangAlt("Xmp.dc.title", QStringLiteral("T"), QString()));
    if (readSidecar)
        QVERIFY(meta.removeXmpTag("Xmp.xmp.Rating"));
    // The two rows differ in what the container knows. Without the sidecar it has never seen the
    // rating, so the saved sidecar keeps 4. With it, the rating was loaded and removed, so it must
    // go. The position follows the same split: the Exif value 10/1 0/1 0/1 becomes 10,0.0000000N
    // unless the container already holds 33,26.934N as XMP.
    QVERIFY(meta.applyChanges());
    QCOMPARE(meta.savedTargets(), Pictavo::SaveTargets(Pictavo::SavedToSidecar));

    const QJsonObject tags = exifTool(sidecar);
    QCOMPARE(tags.value(QStringLiteral("XMP-dc:Title")).toString(), QStringLiteral("T"));
    QCOMPARE(tags.value(QStringLiteral("XMP-crs:Exposure2012")).toString(), QStringLiteral("+0.50"));
    QCOMPARE(exiv2Tool(sidecar, "Xmp.dc.subject"), QStringLiteral("old keyword"));
    // A property the user removed stays removed; one the container never
    // loaded survives.
    QCOMPARE(exiv2Tool(sidecar, "Xmp.xmp.Rating"), readSidecar ? QString() : QStringLiteral("4"));
    // The container's XMP wins over what its Exif converts to: with the
    // sidecar read, the sidecar's position is the container's.
    QCOMPARE(engineString(sidecar, "Xmp.exif.GPSLatitude"),
             readSidecar ? QStringLiteral("33,26.934N") : QStringLiteral("10,0.0000000N"));
}

namespace
{
enum Situation
{
    Writable,
    ReadOnlyFile,
    ReadOnlyDirectory,
    ReadOnlyFileAndSidecar
};
}

// In every row the result is true exactly when at least one of the two files is written. Mode 2
// with a read-only image therefore succeeds by the sidecar alone, although it was asked for both
// and logs the refusal of the image.
void SavingTest::writingModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("situation");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("imageWritten");
    QTest::addColumn<bool>("sidecarWritten");
    QTest::addColumn<QString>("line"); // a debug line the save must write

    const QString refusedFile = QStringLiteral("File ' target.jpg ' is read only. Metadata not written.");
    const QString refusedDir = QStringLiteral("' is read-only. Metadata not saved.");

    QTest::newRow("image, writable") << 0 << int(Writable) << true << true << false << "Pictavo::metadataWritingMode 0";
    QTest::newRow("sidecar, writable") << 1 << int(Writable) << true << false << true << "";
    QTest::newRow("both, writable") << 2 << int(Writable) << true << true << true << "";
    QTest::newRow("image else sidecar, writable") << 3 << int(Writable) << true << true << false << "";

    QTest::newRow("image, read-only file") << 0 << int(ReadOnlyFile) << false << false << false << refusedFile;
    QTest::newRow("sidecar, read-only file") << 1 << int(ReadOnlyFile) << true << false << true << "";
    QTest::newRow("both, read-only file") << 2 << int(ReadOnlyFile) << true << false << true << refusedFile;
    QTest::newRow("image else sidecar, read-only file")
        << 3 << int(ReadOnlyFile) << true << false << true << refusedFile;
    QTest::newRow("both, read-only file and sidecar")
        << 2 << int(ReadOnlyFileAndSidecar) << false << false << false << refusedFile;
    QTest::newRow("image else sidecar, read-only file and sidecar")
        << 3 << int(ReadOnlyFileAndSidecar) << false << false << false << refusedFile;

    // A read-only directory refuses all four modes, even with a writable image: there is no
    // sidecar yet, and the new files a save makes need an entry in the directory.
    for (int mode = 0; mode < 4; ++mode)
        QTest::addRow("mode %d, read-only directory", mode)
            << mode << int(ReadOnlyDirectory) << false << false << false << refusedDir;

    // Values outside 0 to 3 can be set but make the save fail without touching a file; the debug
    // line shows the number that was used.
    QTest::newRow("mode 4") << 4 << int(Writable) << false << false << false << "Pictavo::metadataWritingMode 4";
    QTest::newRow("mode -1") << -1 << int(Writable) << false << false << false << "Pictavo::metadataWritingMode -1";
}

void SavingTest::writingModes()
{
    QFETCH(int, mode);
    QFETCH(int, situation);
    QFETCH(bool, result);
    QFETCH(bool, imageWritten);
    QFETCH(bool, sidecarWritten);
    QFETCH(QString, line);

    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    const QString directory = QFileInfo(target).path();
    const QString sidecar = target + QStringLiteral(".xmp");
    if (situation == ReadOnlyFileAndSidecar)
        QVERIFY(writeBytes(sidecar, "old sidecar"));
    // Ownership comes before the modes below, since the read-only cases mean something only for an
    // account that owns the files and is not root.
    handOver({directory, target, sidecar});

    if (situation == ReadOnlyFile || situation == ReadOnlyFileAndSidecar)
        setMode(target, 0444);
    if (situation == ReadOnlyFileAndSidecar)
        setMode(sidecar, 0444);
    // Last of the preparations, because after this no file can be created in the directory.
    if (situation == ReadOnlyDirectory)
        setMode(directory, 0555);

    const QByteArray before = fileBytes(target);
    const QStringList entriesBefore = entries(directory);

    // The source is loaded before the work runs, so a forked child starts with a filled container
    // and needs to write only beside the target.
    Pictavo meta(source);
    meta.setMetadataWritingMode(mode);
    QStringList debugLines;
    const int saved = runUnprivileged([&] { return meta.save(target); }, &debugLines);
    // Makes the directory writable again before any check can leave the test, so that the
    // temporary directory can be removed at the end.
    setMode(directory, 0755);

    // A negative value means that the account could not be taken, which says nothing about the
    // save and must not count as a refusal.
    QVERIFY(saved >= 0);
    QCOMPARE(saved == 1, result);
    if (!line.isEmpty())
        QVERIFY2(!debugLines.filter(line).isEmpty(), qPrintable(debugLines.join(QLatin1Char('\n'))));

    QCOMPARE(fileBytes(target) != before, imageWritten);
    if (imageWritten)
        QCOMPARE(engineString(target, "Exif.Image.Artist"), QString::fromLatin1(artist));

    if (sidecarWritten)
        QCOMPARE(engineString(sidecar, "Xmp.photoshop.City"), city);
    else if (situation == ReadOnlyFileAndSidecar)
        QCOMPARE(fileBytes(sidecar), QByteArray("old sidecar"));
    else
        QCOMPARE(entries(directory), entriesBefore);

    // No temporary file is left behind.
    QStringList expected = entriesBefore;
    // The sidecar is the one new name allowed. In the row where a sidecar already existed it is in
    // the list from before, and adding it twice would break the comparison.
    if (sidecarWritten && !expected.contains(QStringLiteral("target.jpg.xmp")))
        expected << QStringLiteral("target.jpg.xmp");
    expected.sort();
    QCOMPARE(entries(directory), expected);
}

void SavingTest::symbolicLinks()
{
    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    const QString links = newDirectory();
    const QString link = links + QStringLiteral("/link.jpg");
    QVERIFY(QFile::link(target, link));
    // Fixed times far in the past with odd nanoseconds cannot arise by chance, and they show
    // whether the save restores the full precision.
    const timespec access = {1000000000, 123456789};
    const timespec modification = {1100000000, 987654321};
    setTimes(target, access, modification);

    Pictavo meta(source);
    {
        LogCapture log;
        QVERIFY(meta.save(link));
        QVERIFY(!log.debugs()
                     .filter(QStringLiteral("filePath %1 is a symlink. Using target %2")
                                 .arg(link, QFileInfo(target).canonicalFilePath()))
                     .isEmpty());
    }
    // The times kept are those of the file written, the link's target (read
    // before anything reads the file and moves its access time).
    QVERIFY(timesOf(target).access == access);
    QVERIFY(timesOf(target).modification == modification);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(engineString(target, "Exif.Image.Artist"), QString::fromLatin1(artist));
    // Nothing was put beside the link: the new file was made and moved into place where the real
    // image lies.
    QCOMPARE(entries(links), QStringList{QStringLiteral("link.jpg")});

    meta.setMetadataWritingMode(Pictavo::SidecarOnly);
    // Image and sidecar treat a link differently. The image is written at the link's target, but
    // the sidecar is named after the path given, so it appears as link.jpg.xmp beside the link.
    QVERIFY(meta.save(link));
    QCOMPARE(engineString(link + QStringLiteral(".xmp"), "Xmp.photoshop.City"), city);
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".xmp")));
}

void SavingTest::rawFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("writeRaw");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("imageWritten");

    // The content is the same plain TIFF in all rows, so the refusal depends on the file name.
    // Both spellings of the suffix are needed to show that its case does not matter.
    QTest::newRow("NEF refused") << "X.NEF" << false << 0 << false << false;
    QTest::newRow("nef refused") << "x.nef" << false << 0 << false << false;
    QTest::newRow("DNG refused") << "x.dng" << false << 0 << false << false;
    QTest::newRow("NEF allowed") << "X.NEF" << true << 0 << true << true;
    QTest::newRow("NEF refused, sidecar instead") << "X.NEF" << false << 3 << true << false;
    QTest::newRow("tif is no RAW") << "X.tif" << false << 0 << true << true;
}

void SavingTest::rawFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, writeRaw);
    QFETCH(int, mode);
    QFETCH(bool, result);
    QFETCH(bool, imageWritten);

    QString source, plain;
    makePair("TIFF", QStringLiteral("tif"), &source, &plain);
    const QString target = QFileInfo(plain).path() + QLatin1Char('/') + name;
    // The renamed file keeps its directory, so a sidecar would appear as X.NEF.xmp beside it.
    QVERIFY(QFile::rename(plain, target));
    const QByteArray before = fileBytes(target);

    Pictavo meta(source);
    meta.setWriteRawFiles(writeRaw);
    meta.setMetadataWritingMode(mode);
    LogCapture log;
    QCOMPARE(meta.save(target), result);
    QCOMPARE(fileBytes(target) != before, imageWritten);
    const QStringList refusal = log.debugs().filter(
        name + QStringLiteral(" is a TIFF based RAW file, writing to such a file is disabled by current settings."));
    // The refusal is logged once whenever the image is left alone, also when mode 3 then goes on
    // to the sidecar and succeeds. In that row the result is true, the image bytes are unchanged
    // and X.NEF.xmp exists.
    QCOMPARE(refusal.size(), imageWritten ? 0 : 1);
    if (imageWritten)
        QCOMPARE(exiv2Tool(target, "Exif.Image.Artist"), QString::fromLatin1(artist));
    QCOMPARE(QFileInfo::exists(target + QStringLiteral(".xmp")), mode == 3 && !imageWritten);
}

void SavingTest::plainTiffKeepsStructureTags()
{
    // The container comes from a smaller TIFF with other structure values.
    const QString sources = newDirectory();
    // The source is 20 by 10 with a resolution of 300, the target 64 by 48 with 72. Were the
    // source's structure tags copied over, the target would describe strips it does not have and
    // could not be decoded.
    const QString source = sources + QStringLiteral("/small.tif");
    QVERIFY(makeImage(20, 10).save(source, "TIFF"));
    QVERIFY(editWithEngine(source, [](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Artist"] = std::string("Changed artist");
        image.exifData()["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    }));
    const QString target = newDirectory() + QStringLiteral("/large.tif");
    QVERIFY(makeImage(64, 48).save(target, "TIFF"));
    QVERIFY(editWithEngine(target, [](Exiv2::Image& image) {
        image.exifData()["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
        image.exifData()["Exif.Image.Artist"] = std::string("Old artist");
    }));
    const ImagePtr before = readWithEngine(target);
    QVERIFY(before);
    const QImage pixelsBefore = pixels(target);

    Pictavo meta(source);
    QVERIFY(meta.save(target));

    const ImagePtr after = readWithEngine(target);
    QVERIFY(after);
    // These tags belong to the stored picture and must match the file from before the save. The
    // resolution is among them and stays at 72, while the artist changes, which shows that Exif
    // was written at all.
    for (const char* key : {"Exif.Image.ImageWidth", "Exif.Image.ImageLength", "Exif.Image.BitsPerSample",
                            "Exif.Image.Compression", "Exif.Image.PhotometricInterpretation",
                            "Exif.Image.SamplesPerPixel", "Exif.Image.RowsPerStrip", "Exif.Image.XResolution"})
        QCOMPARE(engineString(*after, key), engineString(*before, key));
    QCOMPARE(engineString(*after, "Exif.Image.ImageWidth"), QStringLiteral("64"));
    QCOMPARE(exiv2Tool(target, "Exif.Image.ImageLength"), QStringLiteral("48"));
    QCOMPARE(exiv2Tool(target, "Exif.Image.Artist"), QStringLiteral("Changed artist"));
    const QJsonObject tags = exifTool(target);
    QCOMPARE(tags.value(QStringLiteral("IFD0:ImageWidth")).toInt(), 64);
    QCOMPARE(tags.value(QStringLiteral("IFD0:Artist")).toString(), QStringLiteral("Changed artist"));
    QCOMPARE(pixels(target), pixelsBefore);
}

void SavingTest::replacedFileKeepsOwnerAndPermissions_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<int>("mode");
    QTest::newRow("times kept") << false << int(Pictavo::ImageOnly);
    QTest::newRow("times updated") << true << int(Pictavo::ImageOnly);
    // The sidecar row needs a file that already exists, since a new one has no earlier owner or
    // mode to keep.
    QTest::newRow("existing sidecar") << false << int(Pictavo::SidecarOnly);
}

void SavingTest::replacedFileKeepsOwnerAndPermissions()
{
    QFETCH(bool, update);
    QFETCH(int, mode);

    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    const QString sidecar = target + QStringLiteral(".xmp");
    const QString replaced = mode == Pictavo::SidecarOnly ? sidecar : target;
    if (mode == Pictavo::SidecarOnly)
        QVERIFY(writeOldSidecar(sidecar));
    // With root, the file now belongs to someone other than the process. A replacement would come
    // out owned by root unless the save sets the owner, so the checks below are strictest in that
    // case.
    handOver({replaced});
    // An uncommon mode, so that it is not the one a newly created file would get by default.
    setMode(replaced, 0640);
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(replaced).constData(), &before), 0);

    Pictavo meta(source);
    meta.setUpdateFileTimeStamp(update);
    meta.setMetadataWritingMode(mode);
    QVERIFY(meta.save(target));

    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(replaced).constData(), &after), 0);
    // A new inode number proves that another file took the old one's place. Had the old file been
    // written over in place, its owner and mode would have stayed by themselves and the checks
    // would show nothing.
    QVERIFY(after.st_ino != before.st_ino); // really replaced
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    if (mode == Pictavo::SidecarOnly)
        QCOMPARE(engineString(sidecar, "Xmp.photoshop.City"), city);
    else
        QCOMPARE(engineString(target, "Exif.Image.Artist"), QString::fromLatin1(artist));
}

void SavingTest::timeStamps_data()
{
    QTest::addColumn<bool>("ownFile"); // applyChanges, else save() of another file
    QTest::addColumn<bool>("update");

    QTest::newRow("own file, kept") << true << false;
    QTest::newRow("other file, kept") << false << false;
    QTest::newRow("own file, updated") << true << true;
}

void SavingTest::timeStamps()
{
    QFETCH(bool, ownFile);
    QFETCH(bool, update);

    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    const timespec access = {1000000000, 123456789};
    const timespec modification = {1100000000, 987654321};
    const timespec sourceModification = {1200000000, 555555555};

    Pictavo meta(ownFile ? target : source);
    if (ownFile)
    {
        // The file on disk loses its tags after the load; saving puts the
        // container's back.
        QVERIFY(addMetadata(target));
        // The constructor read the file while it had no tags, so it is loaded again after they
        // were added.
        meta.load(target);
        QVERIFY(editWithEngine(target, [](Exiv2::Image& image) { image.clearMetadata(); }));
    }
    // The times are set after the last edit, because each edit moves them. The source gets a
    // modification time of its own, so a save that copied the wrong file's time would be caught.
    setTimes(target, access, modification);
    setTimes(source, access, sourceModification);
    meta.setUpdateFileTimeStamp(update);

    QVERIFY(ownFile ? meta.applyChanges() : meta.save(target));
    const Times after = timesOf(target); // before reading moves the access time
    QCOMPARE(engineString(target, "Exif.Image.Artist"), QString::fromLatin1(artist));

    if (update)
    {
        // With the update switched on, the file carries the time of the save, which is later than
        // the fixed time in the past. The access time is left unchecked in this branch.
        QVERIFY(!(after.modification == modification));
        QVERIFY(after.modification.tv_sec > modification.tv_sec);
    }
    else
    {
        QVERIFY(after.access == access);
        QVERIFY(after.modification == modification);
    }
    // The container's own file is not touched when another file is written.
    QVERIFY(timesOf(source).modification == sourceModification);
}

void SavingTest::failedWritesLeaveFilesIntact_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("line");

    // Reported as the engine reports a file of an unknown format.
    const QString unknownFormat = QString::fromStdString(
        PictavoIface::Engine::generalMessage(Exiv2::Error(Exiv2::ErrorCode::kerFileContainsUnknownImageType)));
    QTest::newRow("no image")
        << QByteArray("plain text, no image. ").repeated(20)
        << QStringLiteral("Cannot save metadata to image using Exiv2   (Error # %1 )").arg(unknownFormat);
    // The content begins like a JPEG and breaks off after 70 bytes, so the format is recognised
    // and the failure comes later, while the file is being processed.
    QTest::newRow("broken JPEG") << QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + QByteArray(64, 'x')
                                 << "Cannot save metadata using Exiv2  ";
    // A BMP under a JPEG name: the engine goes by the content, knows the format and can write no
    // family into it. That is another path than an unknown format and gives another message.
    QTest::newRow("no family writable") << encodeImage(makeImage(), "BMP")
                                        << "Writing metadata is not supported for file target.jpg";
}

void SavingTest::failedWritesLeaveFilesIntact()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, line);

    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    // Overwrites the good JPEG from makePair(), so the name stays the same and only the content is
    // at fault.
    QVERIFY(writeBytes(target, content));
    const QString directory = QFileInfo(target).path();

    Pictavo meta(source);
    LogCapture log;
    QVERIFY(!meta.save(target));
    QCOMPARE(fileBytes(target), content);
    QCOMPARE(entries(directory), QStringList{QStringLiteral("target.jpg")});
    // Both levels are searched because the rows do not all report at the same one.
    QStringList lines = log.criticals() + log.debugs();
    QVERIFY2(!lines.filter(line).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

void SavingTest::largeFileIsSaved()
{
    // A plain TIFF that ends in 2.2 GB of sparse bytes: more than one byte
    // array holds. The engine rewrites a copy on disk, in place, so this is
    // quick and takes little memory; the copy keeps the holes.
    const QString directory = newDirectory();
    const QString target = directory + QStringLiteral("/large.tif");
    QVERIFY(writeImageFile(target, "TIFF"));
    QVERIFY(editWithEngine(
        target, [](Exiv2::Image& image) { image.exifData()["Exif.Image.Artist"] = std::string("Old artist"); }));
    // Above 2147483647, the largest value of a 32-bit signed int, so a length kept in an int would
    // overflow.
    const qint64 size = Q_INT64_C(2200000000);
    {
        QFile file(target);
        // Extending the file leaves a hole that takes no space. Where a file system cannot do
        // this, the test is skipped and not failed.
        if (!file.open(QIODevice::ReadWrite) || !file.resize(size))
            QSKIP("this file system holds no sparse file of 2.2 GB");
    }
    Pictavo meta(target);
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("New artist")));
    LogCapture log;
    QVERIFY2(meta.applyChanges(), qPrintable(meta.errorString()));
    QVERIFY(log.criticals().isEmpty());
    QCOMPARE(exiv2Tool(target, "Exif.Image.Artist"), QStringLiteral("New artist"));
    QCOMPARE(QFileInfo(target).size(), size);
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
    // Blocks are counted in units of 512 bytes. A copy with the holes filled in would need about
    // 4.3 million of them, while the limit allows fewer than 200000.
    QVERIFY(status.st_blocks * 512 < Q_INT64_C(100000000)); // still sparse
    QCOMPARE(entries(directory), QStringList{QStringLiteral("large.tif")});
    QFile::remove(target);
}

namespace
{

/// Runs @p work with writes limited to @p limit bytes per file, as on a full
/// disk; a write beyond fails (EFBIG) instead of stopping the process.
bool underSizeLimit(rlim_t limit, const std::function<bool()>& work)
{
    rlimit previous = {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Starts from the present values so that the hard limit stays as it is. Lowering that too
    // would keep an ordinary user from raising the soft limit again afterwards.
    rlimit limited = previous;
    limited.rlim_cur = limit;
    // The default action of this signal ends the process. It is ignored before the limit is set,
    // so that a write that is too long returns an error the library can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const bool result = work();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler belong to the whole process, so both are put back in reverse order before
    // any other test writes a file.
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

/// Runs @p work in a child process on a tmpfs of @p kilobytes mounted at
/// @p directory in a mount namespace of its own, the rest of the space
/// filled up. The child's exit status: 0 when @p work returned true, 1 when
/// false, -1 when no such file system could be made (not root).
int onFullTmpfs(const QString& directory, int kilobytes, const std::function<bool()>& prepare,
                const std::function<bool()>& work)
{
    // The mount lives in the child's namespace and disappears with the child. The parent sees an
    // empty directory throughout, so everything that looks at the files has to happen in the two
    // callbacks.
    const pid_t child = ::fork();
    if (child == 0)
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        // The order matters: first a namespace of its own, then all mounts made private so that
        // the new one does not spread to the rest of the system, and then the tmpfs. Preparing
        // comes after that, since the mount hides what the directory held before.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs", 0, options.constData()) != 0)
            ::_exit(3);
        if (!prepare())
            ::_exit(4);
        // Fill what is left.
        QFile filler(directory + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            ::_exit(4);
        const QByteArray block(4096, 'f');
        // Flushing after every block makes the lack of space show at once; otherwise the data
        // would wait in the file object's buffer. The filler stays in the directory and counts in
        // later listings.
        while (filler.write(block) == block.size() && filler.flush())
        {
        }
        filler.close();
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 3)
        return -1;
    // A failed preparation becomes 2, so it can be told from work that returned false, which is 1,
    // and from a missing file system, which is -1.
    return WEXITSTATUS(status) == 4 ? 2 : WEXITSTATUS(status);
}

} // namespace

void SavingTest::fullDiskLeavesFilesIntact_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("padding"); // XMP bytes added to the container
    QTest::addColumn<int>("limit"); // bytes a file may reach

    // Smaller and larger than a 16 KiB write buffer; a limit below the image
    // itself fails while the image is copied.
    QTest::newRow("small image") << int(Pictavo::ImageOnly) << 3000 << 4000;
    // The padding makes the metadata alone larger than the limit, so the save fails while writing
    // tags and not while copying the picture.
    QTest::newRow("large image") << int(Pictavo::ImageOnly) << 60000 << 30000;
    QTest::newRow("image larger than the limit") << int(Pictavo::ImageOnly) << 0 << 1000;
    QTest::newRow("small sidecar") << int(Pictavo::SidecarOnly) << 3000 << 2500;
    QTest::newRow("large sidecar") << int(Pictavo::SidecarOnly) << 60000 << 30000;
}

void SavingTest::fullDiskLeavesFilesIntact()
{
    QFETCH(int, mode);
    QFETCH(int, padding);
    QFETCH(int, limit);

    const QString sources = newDirectory();
    const QString source = sources + QStringLiteral("/source.jpg");
    QVERIFY(writeImageFile(source, "JPEG"));
    QVERIFY(addMetadata(source, artist, padding));
    const QString directory = newDirectory();
    const QString target = directory + QStringLiteral("/target.jpg");
    QVERIFY(writeImageFile(target, "JPEG"));
    const QString sidecar = target + QStringLiteral(".xmp");
    QVERIFY(writeOldSidecar(sidecar));
    const QByteArray imageBefore = fileBytes(target);
    const QByteArray sidecarBefore = fileBytes(sidecar);

    // Loading happens before the limit is in force, and the limit applies to writes, so the
    // failure is one of saving.
    Pictavo meta(source);
    meta.setMetadataWritingMode(mode);

    QStringList criticals;
    const bool saved = underSizeLimit(static_cast<rlim_t>(limit), [&] {
        LogCapture log;
        const bool result = meta.save(target);
        // Copied out because the capture ends with the lambda, while the checks below run without
        // the limit.
        criticals = log.criticals();
        return result;
    });

    QVERIFY(!saved);
    QCOMPARE(criticals.size(), 1);
    QVERIFY2(criticals.first().startsWith(QStringLiteral("Cannot save metadata")), qPrintable(criticals.first()));
    // The error text begins with the path of the file that could not be written, the image or the
    // sidecar according to the mode, so a caller can tell which one failed.
    QVERIFY2(meta.errorString().startsWith((mode == Pictavo::ImageOnly ? target : sidecar) + QLatin1String(": ")),
             qPrintable(meta.errorString()));
    QCOMPARE(meta.savedTargets(), Pictavo::SaveTargets(Pictavo::SavedNowhere));
    QCOMPARE(fileBytes(target), imageBefore);
    QCOMPARE(fileBytes(sidecar), sidecarBefore);
    QCOMPARE(entries(directory), (QStringList{QStringLiteral("target.jpg"), QStringLiteral("target.jpg.xmp")}));

    // Without the limit the same save succeeds.
    QVERIFY(meta.save(target));
    QCOMPARE(engineString(mode == Pictavo::ImageOnly ? target : sidecar, "Xmp.photoshop.City"), city);
}

void SavingTest::fullTmpfsLeavesFilesIntact_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("image") << int(Pictavo::ImageOnly);
    QTest::newRow("sidecar") << int(Pictavo::SidecarOnly);
}

void SavingTest::fullTmpfsLeavesFilesIntact()
{
    QFETCH(int, mode);

    // A really full file system: a small picture and its small sidecar,
    // both under any write buffer, with no room left beside them.
    const QString sources = newDirectory();
    const QString source = sources + QStringLiteral("/source.jpg");
    QVERIFY(writeImageFile(source, "JPEG"));
    QVERIFY(addMetadata(source, artist, 2000));
    const QString directory = newDirectory();
    const QString target = directory + QStringLiteral("/small.jpg");
    const QString sidecar = target + QStringLiteral(".xmp");
    // Kept in memory because the target can be written only after the tmpfs is mounted. The same
    // bytes later serve as the expected content.
    const QByteArray image = encodeImage(makeImage(), "JPEG");

    const int status = onFullTmpfs(
        directory, 256, [&] { return writeBytes(target, image) && writeOldSidecar(sidecar); },
        [&] {
            const QByteArray sidecarBefore = fileBytes(sidecar);
            Pictavo meta(source);
            meta.setMetadataWritingMode(mode);
            // The child reports one boolean, so all checks are joined into it and Qt's test macros
            // are not used there. The three entries are the picture, its sidecar and the filler; a
            // fourth would be a leftover temporary file.
            return !meta.save(target) && fileBytes(target) == image && fileBytes(sidecar) == sidecarBefore
                   && entries(directory).size() == 3 && !meta.errorString().isEmpty();
        });
    if (status < 0)
        QSKIP("no tmpfs can be mounted here (needs root)");
    // A 1 here means that one of the joined conditions failed, a 2 that the files could not be
    // prepared.
    QCOMPARE(status, 0);
}

void SavingTest::accentedFileName()
{
    // Precomposed letters, as most systems store names: the file is found and
    // written under exactly this name.
    const QString directory = newDirectory();
    const QString name = QString::fromUtf8("Crème brûlée \u00e9.jpg");
    const QString target = directory + QLatin1Char('/') + name;
    QVERIFY(writeImageFile(target, "JPEG"));
    QVERIFY(addMetadata(target, "Before"));

    Pictavo meta(target);
    // The tags are wiped on disk after the load, so finding them afterwards proves that they came
    // from the container and reached the file of this very name.
    QVERIFY(editWithEngine(target, [](Exiv2::Image& image) { image.clearMetadata(); }));
    meta.setMetadataWritingMode(Pictavo::ImageAndSidecar);
    QVERIFY(meta.applyChanges());
    // Two entries and no more: a name written with decomposed letters would show up as an
    // additional file.
    QCOMPARE(entries(directory), (QStringList{name, name + QStringLiteral(".xmp")}));
    QCOMPARE(engineString(target, "Exif.Image.Artist"), QStringLiteral("Before"));
    QCOMPARE(exiv2Tool(target, "Iptc.Application2.Caption"), caption);
    QCOMPARE(exifTool(target + QStringLiteral(".xmp")).value(QStringLiteral("XMP-photoshop:City")).toString(), city);
}

void SavingTest::debugLinesOfASave()
{
    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    Pictavo meta(source);
    meta.setMetadataWritingMode(Pictavo::ImageAndSidecar);

    LogCapture log;
    QVERIFY(meta.save(target));
    QStringList lines = log.debugs();
    // Lines passed on from the engine are dropped, since they are not part of the sequence under
    // test.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& l) { return l.startsWith(QLatin1String("Exiv2 (")); }),
                lines.end());
    // The order is part of the check: the image is finished, including its time stamp, before the
    // sidecar starts. The comment is reported as not written the second time because a sidecar has
    // no place for one.
    const QStringList expected = {
        QStringLiteral("Pictavo::metadataWritingMode 2"),
        QStringLiteral("Will write Metadata to file ") + QFileInfo(target).absoluteFilePath(),
        QStringLiteral("wroteComment:  true"),
        QStringLiteral("wroteEXIF:  true"),
        QStringLiteral("wroteIPTC:  true"),
        QStringLiteral("wroteXMP:  true"),
        QStringLiteral("File time stamp restored"),
        QStringLiteral("Metadata for file target.jpg written to file."),
        QStringLiteral("Will write XMP sidecar for file target.jpg"),
        QStringLiteral("wroteComment:  false"),
        QStringLiteral("wroteEXIF:  true"),
        QStringLiteral("wroteIPTC:  true"),
        QStringLiteral("wroteXMP:  true"),
        QStringLiteral("Metadata for file ' target.jpg ' written to XMP sidecar."),
    };
    QCOMPARE(lines, expected);

    // A format that takes some families only: written, with a note.
    if (!QImageWriter::supportedImageFormats().contains("webp"))
        QSKIP("no WebP writer");
    const QString webp = newDirectory() + QStringLiteral("/picture.webp");
    QVERIFY(makeImage().save(webp, "WEBP"));
    meta.setMetadataWritingMode(Pictavo::ImageOnly);
    // Empties the capture so that lines of the first save cannot satisfy the checks on the second.
    log.clear();
    QVERIFY(meta.save(webp));
    QVERIFY(log.debugs().contains(QStringLiteral("wroteIPTC:  false")));
    QVERIFY(log.debugs().contains(QStringLiteral("Support for writing metadata is limited for file picture.webp")));
    QCOMPARE(exiv2Tool(webp, "Exif.Image.Artist"), QString::fromLatin1(artist));
    QCOMPARE(exifTool(webp).value(QStringLiteral("XMP-photoshop:City")).toString(), city);
}

void SavingTest::applyChangesWithoutPath()
{
    Pictavo meta;
    LogCapture log;
    QVERIFY(!meta.applyChanges());
    // The complete list is compared, so the refusal must come before anything else is logged.
    QCOMPARE(log.debugs(), QStringList{QStringLiteral("Failed to apply changes: file path is empty!")});

    // Loaded from memory: no path either.
    QVERIFY(meta.loadFromData(encodeImage(makeImage(), "JPEG")));
    QVERIFY(!meta.applyChanges());
}

void SavingTest::sidecarTextIsUtf8_data()
{
    QTest::addColumn<QString>("exifTag"); // set through the library (Latin-1)
    QTest::addColumn<QByteArray>("iptcBytes"); // a legacy caption, no UTF-8 marker
    QTest::addColumn<QString>("exifToolTag");
    QTest::addColumn<QString>("expected");

    const QString jorg = QString::fromUtf8("J\xc3\xb6rg");
    // Each row fills one of the two sources and leaves the other empty, and the test skips the
    // empty one. In Latin-1 the umlaut is one byte, while the sidecar needs the two bytes C3 B6.
    QTest::newRow("Latin-1 Exif artist") << jorg << QByteArray() << "XMP-dc:Creator" << jorg;
    QTest::newRow("legacy IPTC caption") << QString() << QByteArray("\xa9 2004 Nobody") << "XMP-dc:Description"
                                         << QString::fromUtf8("\xc2\xa9 2004 Nobody");
}

void SavingTest::sidecarTextIsUtf8()
{
    QFETCH(QString, exifTag);
    QFETCH(QByteArray, iptcBytes);
    QFETCH(QString, exifToolTag);
    QFETCH(QString, expected);

    const QString directory = newDirectory();
    const QString target = directory + QStringLiteral("/photo.jpg");
    QVERIFY(writeImageFile(target, "JPEG"));
    if (!iptcBytes.isEmpty())
        QVERIFY(editWithEngine(target, [&](Exiv2::Image& image) {
            // No character set is declared here, so the byte A9 has to be taken as Latin-1 and
            // turned into C2 A9. Passed on unchanged it would not be valid UTF-8.
            image.iptcData()["Iptc.Application2.Caption"] = iptcBytes.toStdString();
        }));
    Pictavo meta(target);
    // The keyword is unrelated to the text under test. It shows that the rest of the packet is
    // still readable beside the converted text.
    QVERIFY(meta.setXmpKeywords({QStringLiteral("kept")}));
    if (!exifTag.isEmpty())
        QVERIFY(meta.setExifTagString("Exif.Image.Artist", exifTag));
    meta.setMetadataWritingMode(Pictavo::SidecarOnly);
    LogCapture log;
    QVERIFY2(meta.applyChanges(), qPrintable(meta.errorString()));
    QVERIFY(log.criticals().isEmpty());

    const QString sidecar = target + QStringLiteral(".xmp");
    const QJsonObject tags = exifTool(sidecar);
    QCOMPARE(tags.value(exifToolTag).toString(), expected);
    QCOMPARE(tags.value(QStringLiteral("XMP-dc:Subject")).toString(), QStringLiteral("kept"));
    QCOMPARE(exiv2Tool(sidecar, "Xmp.dc.subject"), QStringLiteral("kept"));
}

void SavingTest::unencodableXmpFailsTheSave_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("image") << int(Pictavo::ImageOnly);
    QTest::newRow("sidecar") << int(Pictavo::SidecarOnly);
}

void SavingTest::unencodableXmpFailsTheSave()
{
    QFETCH(int, mode);

    // An index into a property that is not an array: the toolkit refuses
    // the whole packet, and the engine would write the old one or none.
    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    QVERIFY(addMetadata(target));
    const QString sidecar = target + QStringLiteral(".xmp");
    QVERIFY(writeOldSidecar(sidecar));
    const QByteArray imageBefore = fileBytes(target);
    const QByteArray sidecarBefore = fileBytes(sidecar);

    Pictavo meta(target);
    meta.setMetadataWritingMode(mode);
    // A change that could be saved by itself. Since both files must stay as they are, one property
    // that cannot be encoded holds back the valid ones too.
    QVERIFY(meta.setXmpTagString("Xmp.xmp.Rating", QStringLiteral("5")));
    QVERIFY(meta.setXmpTagString("Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Name", QStringLiteral("Ann")));
    LogCapture log;
    QVERIFY(!meta.applyChanges());
    QCOMPARE(log.criticals().size(), 1);
    QVERIFY2(log.criticals().first().startsWith(
                 QStringLiteral("Cannot save metadata using Exiv2   (Error # XMP Toolkit error")),
             qPrintable(log.criticals().first()));
    QVERIFY2(meta.errorString().contains(QStringLiteral("XMP Toolkit error 102: Indexing applied to non-array")),
             qPrintable(meta.errorString()));
    QCOMPARE(fileBytes(target), imageBefore);
    QCOMPARE(fileBytes(sidecar), sidecarBefore);
    // The earlier XMP is still in the image, so the failure did not leave it with an empty or
    // missing packet.
    QCOMPARE(exifTool(target).value(QStringLiteral("XMP-photoshop:City")).toString(), city);
}

void SavingTest::unparsedPacketIsKept()
{
    // A packet with a document type declaration: the toolkit does not parse
    // it, so the container holds no properties but keeps the raw packet.
    const QString directory = newDirectory();
    const QString target = directory + QStringLiteral("/doctype.jpg");
    QVERIFY(writeImageFile(target, "JPEG"));
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<!DOCTYPE rdf:RDF>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/jpeg'/>"
        "</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
    QVERIFY(editWithEngine(target, [&](Exiv2::Image& image) {
        image.xmpPacket() = packet;
        // Tells Exiv2 to store the raw packet as it is. Otherwise it would build a new one from
        // the property list, which is empty here.
        image.writeXmpFromPacket(true);
    }));
    // Makes sure that the file really holds the odd packet; if not, the later comparison would
    // prove nothing.
    QCOMPARE(readWithEngine(target)->xmpPacket(), packet);

    Pictavo meta(target);
    QVERIFY(!meta.hasXmp());
    // Only Exif changes in this first save, so there is no reason to build a new packet and the
    // old one must survive.
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("A")));
    QVERIFY(meta.applyChanges());
    QCOMPARE(readWithEngine(target)->xmpPacket(), packet); // byte for byte
    QCOMPARE(meta.errorString(), QString());
    QCOMPARE(exiv2Tool(target, "Exif.Image.Artist"), QStringLiteral("A"));

    // Once the XMP changes, the packet is replaced, and the save says so.
    QVERIFY(meta.setXmpTagString("Xmp.dc.source", QStringLiteral("new")));
    QVERIFY(meta.applyChanges());
    // The save succeeds and still leaves a text here. An empty error string and a true result are
    // therefore two separate things: the text can also carry a notice about what was lost.
    QVERIFY2(meta.errorString().contains(QStringLiteral("could not parse, was replaced")),
             qPrintable(meta.errorString()));
    QCOMPARE(exiv2Tool(target, "Xmp.dc.source"), QStringLiteral("new"));
}

namespace
{
// What the test puts at the path where the sidecar would be written.
enum SidecarPlace
{
    LinkToText,
    LinkToSidecar,
    DanglingLink,
    Fifo
};
}

void SavingTest::sidecarLinksAndSpecialFiles_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("reason");

    QTest::newRow("link to another file") << int(LinkToText) << false << "which is not an XMP sidecar";
    QTest::newRow("link to a sidecar") << int(LinkToSidecar) << true << "";
    QTest::newRow("dangling link") << int(DanglingLink) << false << "a symbolic link to a missing file";
    QTest::newRow("FIFO") << int(Fifo) << false << "not a regular file";
}

void SavingTest::sidecarLinksAndSpecialFiles()
{
    QFETCH(int, place);
    QFETCH(bool, result);
    QFETCH(QString, reason);

    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    const QString sidecar = target + QStringLiteral(".xmp");
    const QString elsewhere = newDirectory() + QStringLiteral("/bashrc");
    const QByteArray text("alias ls='ls -F'\n");
    QVERIFY(writeBytes(elsewhere, text));
    const QString otherSidecar = QFileInfo(elsewhere).path() + QStringLiteral("/other.jpg.xmp");
    // A genuine sidecar for another picture, used as the destination of the link that is allowed.
    // Its old rights statement shows later that the content was merged and not replaced.
    QVERIFY(writeOldSidecar(otherSidecar));
    switch (place)
    {
        case LinkToText:
            QVERIFY(QFile::link(elsewhere, sidecar));
            break;
        case LinkToSidecar:
            QVERIFY(QFile::link(otherSidecar, sidecar));
            break;
        case DanglingLink:
            QVERIFY(QFile::link(elsewhere + QStringLiteral(".gone"), sidecar));
            break;
        case Fifo:
            QCOMPARE(::mkfifo(QFile::encodeName(sidecar).constData(), 0644), 0);
            break;
    }

    Pictavo meta(source);
    meta.setMetadataWritingMode(Pictavo::SidecarOnly);
    LogCapture log;
    QCOMPARE(meta.save(target), result);
    // Holds in all four rows: a save must not write through a link into a file that is no sidecar.
    QCOMPARE(fileBytes(elsewhere), text);
    if (result)
    {
        // Written through the link, which stays a link.
        QVERIFY(QFileInfo(sidecar).isSymLink());
        QCOMPARE(engineString(otherSidecar, "Xmp.photoshop.City"), city);
        // The old property is still there. Exiv2 prints a language alternative with its language
        // in front, hence the longer text.
        QCOMPARE(engineString(otherSidecar, "Xmp.dc.rights"), QStringLiteral("lang=\"x-default\" old rights"));
        return;
    }
    QCOMPARE(log.criticals().size(), 1);
    QVERIFY2(meta.errorString().startsWith(sidecar + QLatin1String(": ")) && meta.errorString().contains(reason),
             qPrintable(meta.errorString()));
    // A refusal leaves the link in place and does not put a regular file there. The FIFO row is
    // exempt because it has no link.
    QVERIFY(place == Fifo || QFileInfo(sidecar).isSymLink());
}

void SavingTest::imageSpecialFileIsRefused()
{
    // A FIFO put in the image's place after loading: refused at once
    // instead of waiting for a writer.
    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    // Loaded while the path still holds the picture, so the container is complete and the refusal
    // can come only from the save.
    Pictavo meta(target);
    QVERIFY(QFile::remove(target));
    QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    LogCapture log;
    QVERIFY(!meta.applyChanges());
    QCOMPARE(log.criticals().size(), 1);
    QVERIFY2(meta.errorString().contains(QStringLiteral("not a regular file")), qPrintable(meta.errorString()));
    // The FIFO is listed because entries() includes system files. Nothing else was created beside
    // it.
    QCOMPARE(entries(QFileInfo(target).path()), QStringList{QStringLiteral("target.jpg")});
}

void SavingTest::formatThatCannotHoldAFamily_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("targets");
    QTest::addColumn<int>("unsaved");
    QTest::addColumn<QString>("reason");

    // The targets are flags, so a save to both files is the two values combined. The same goes for
    // the families that could not be stored.
    const int image = Pictavo::SavedToImage;
    const int both = Pictavo::SavedToImage | Pictavo::SavedToSidecar;
    // WebP holds no IPTC, TIFF no file comment; a sidecar takes IPTC (as
    // XMP) but no comment.
    QTest::newRow("WebP, image only") << QByteArray("WEBP") << int(Pictavo::ImageOnly) << image
                                      << int(Pictavo::CommentFamily | Pictavo::IptcFamily)
                                      << "saved without the file comment and IPTC: the format cannot hold them";
    QTest::newRow("WebP, image else sidecar")
        << QByteArray("WEBP") << int(Pictavo::ImageElseSidecar) << both << int(Pictavo::CommentFamily)
        << "cannot hold IPTC, written to the sidecar";
    QTest::newRow("TIFF, image else sidecar")
        << QByteArray("TIFF") << int(Pictavo::ImageElseSidecar) << image << int(Pictavo::CommentFamily)
        << "saved without the file comment: the format cannot hold it";
    // Mode 3 adds a sidecar only when that helps: WebP's missing IPTC goes there, but for TIFF
    // just the comment is lost, which a sidecar cannot hold either, so the row above expects none.
    // This row asks for both files and gets them.
    QTest::newRow("TIFF, both") << QByteArray("TIFF") << int(Pictavo::ImageAndSidecar) << both
                                << int(Pictavo::CommentFamily) << "saved without the file comment";
}

void SavingTest::formatThatCannotHoldAFamily()
{
    QFETCH(QByteArray, format);
    QFETCH(int, mode);
    QFETCH(int, targets);
    QFETCH(int, unsaved);
    QFETCH(QString, reason);
    if (!QImageWriter::supportedImageFormats().contains(format.toLower()))
        QSKIP("no writer for this format");

    const QString directory = newDirectory();
    const QString target = directory + QStringLiteral("/picture.") + QString::fromLatin1(format.toLower());
    QVERIFY(makeImage().save(target, format.constData()));
    const QString keyword = QString::fromUtf8("\xc3\x98resund");
    Pictavo meta(target);
    QVERIFY(meta.setIptcKeywords({}, {keyword}));
    QVERIFY(meta.setComments("A comment"));
    meta.setMetadataWritingMode(mode);
    // Returns true although a family may be lost. A caller that must know has to look at
    // unsavedFamilies() or the error text afterwards.
    QVERIFY(meta.applyChanges());
    QCOMPARE(int(meta.savedTargets()), targets);
    QCOMPARE(int(meta.unsavedFamilies()), unsaved);
    QVERIFY2(meta.errorString().contains(reason), qPrintable(meta.errorString()));
    if (targets & Pictavo::SavedToSidecar)
        QCOMPARE(exiv2Tool(target + QStringLiteral(".xmp"), "Xmp.dc.subject"), keyword);
    else
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".xmp")));
    if (format == "TIFF")
        QCOMPARE(exiv2Tool(target, "Iptc.Application2.Keywords"), keyword);
}

namespace
{

/// A POSIX access ACL in the kernel's extended-attribute form: the owner,
/// the named user @p user, the owning group, the mask and others.
QByteArray accessAcl(int ownerPerm, uid_t user, int userPerm, int groupPerm, int maskPerm, int otherPerm)
{
    QByteArray acl;
    // The attribute is little-endian, so the bytes are taken from the lowest upwards, whatever the
    // machine's own order is.
    const auto put32 = [&acl](quint32 v) {
        for (int i = 0; i < 4; ++i)
            acl.append(char((v >> (8 * i)) & 0xff));
    };
    const auto put16 = [&acl](quint16 v) {
        acl.append(char(v & 0xff));
        acl.append(char(v >> 8));
    };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        put16(tag);
        put16(perm);
        put32(id);
    };
    // The version number comes first and then five entries of 8 bytes, each with a tag,
    // permissions and an id: 4 + 5*8 = 44 bytes. The kernel accepts the entries in this order of
    // kinds only. Those that name no user carry an id of all ones.
    put32(2);
    entry(0x01, quint16(ownerPerm), 0xffffffff);
    entry(0x02, quint16(userPerm), user);
    entry(0x04, quint16(groupPerm), 0xffffffff);
    entry(0x10, quint16(maskPerm), 0xffffffff);
    entry(0x20, quint16(otherPerm), 0xffffffff);
    return acl;
}

QByteArray aclOf(const QString& path)
{
    QByteArray acl(256, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", acl.data(),
                                 static_cast<size_t>(acl.size()));
    // The 256 bytes are ample for the 44 that accessAcl() makes. A file without the attribute, or
    // a failed call, gives an empty array.
    return n < 0 ? QByteArray() : acl.left(static_cast<int>(n));
}

} // namespace

void SavingTest::specialBitsAndAclKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("acl");
    QTest::newRow("set-user-ID") << 04755 << false;
    QTest::newRow("set-group-ID") << 02755 << false;
    QTest::newRow("sticky") << 01644 << false;
    QTest::newRow("access ACL") << 0600 << true;
}

void SavingTest::specialBitsAndAclKept()
{
    QFETCH(int, mode);
    QFETCH(bool, acl);

    QString source, target;
    makePair("JPEG", QStringLiteral("jpg"), &source, &target);
    // Set after makePair() has written the file, since writing to a file can clear the set-user-ID
    // and set-group-ID bits.
    setMode(target, static_cast<mode_t>(mode));
    if (acl)
    {
        // chmod 600, then read and write for the user nobody.
        const QByteArray entries = accessAcl(6, unprivileged, 6, 0, 6, 0);
        if (::setxattr(QFile::encodeName(target).constData(), "system.posix_acl_access", entries.constData(),
                       static_cast<size_t>(entries.size()), 0)
            != 0)
            QSKIP("no access ACLs on this file system");
    }
    // Taken after the ACL is in place, because setting it changes the mode: the group bits then
    // show the mask, so 0600 reads as 0660. Keeping the mode alone would therefore give the group
    // access and drop the named user.
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
    const QByteArray aclBefore = aclOf(target);

    Pictavo meta(source);
    QVERIFY(meta.save(target));
    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
    // As with owner and permissions, the checks mean something only if the file was really
    // replaced.
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(aclOf(target), aclBefore);
    // Two empty arrays would compare equal, so the ACL must have been there before the save for
    // the comparison to count.
    if (acl)
        QVERIFY(!aclBefore.isEmpty());
    QCOMPARE(engineString(target, "Exif.Image.Artist"), QString::fromLatin1(artist));
}

PICTAVO_TEST_MAIN(SavingTest)

#include "tst_saving.moc"

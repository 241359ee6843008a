// SPDX-License-Identifier: GPL-2.0-or-later
// The container frame: set-up, diagnostics, snapshot sharing, sidecar naming
// and loading.

#include "testsupport.h"

#include <pictavo/pictavo.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>

using PictavoIface::Pictavo;
using PictavoIface::PictavoData;
using TestSupport::HookedPictavo;
using TestSupport::LogCapture;

namespace
{

/// A JPEG with a comment, an artist, a date, two keywords and an XMP title.
bool writeTaggedJpeg(const QString& path)
{
    // The picture itself comes from writeImageFile, and the tests that load it expect 64 by 48
    // pixels. The metadata goes in through a second step that reopens the file by path, so the
    // file has to exist first.
    if (!TestSupport::writeImageFile(path, "JPEG"))
        return false;
    return TestSupport::editWithEngine(path, [](Exiv2::Image& image) {
        image.setComment("frame comment");
        image.exifData()["Exif.Image.Artist"] = std::string("Image Artist");
        image.exifData()["Exif.Image.DateTime"] = std::string("2020:01:02 03:04:05");
        image.exifData()["Exif.Image.Make"] = std::string("Maker");
        Exiv2::IptcData& iptc = image.iptcData();
        for (const char* keyword : {"a", "b", "c"})
        {
            Exiv2::StringValue value(keyword);
            // add() appends one more dataset under the same key, while assigning through
            // operator[] would overwrite the first one. The image therefore ends with a, b and c
            // in that order, and sidecarMerge depends on both the count and the order.
            iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
        }
        // No language is given here, so the engine files the text under x-default. It reads back
        // as lang="x-default" from image, which is the form sidecarMerge compares.
        image.xmpData()["Xmp.dc.description"] = std::string("from image");
    });
}

/// A sidecar that has keywords x, y, no artist, a copyright, and its own XMP.
bool writeSidecar(const QString& path)
{
    // An exception from the engine becomes a plain false, so the QVERIFY around the call reports
    // it instead of the exception leaving the test slot.
    try
    {
        PictavoIface::Engine::ImagePtr sidecar = TestSupport::createSidecar(path);
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.title"] = std::string("lang=x-default Sidecar title");
        xmp["Xmp.dc.rights"] = std::string("lang=x-default Sidecar rights");
        Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
        // Each read() on an array value appends one item, so two calls give a bag of x followed by
        // y.
        bag.read("x");
        bag.read("y");
        xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), &bag);
        sidecar->setXmpData(xmp);
        // setXmpData changes only the image object in memory; the file on disk gets the XMP with
        // this call.
        sidecar->writeMetadata();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot it is named after. The class has no data members, so each test
// builds its own containers and files. What the tests do share is process-wide: the engine's
// namespace registry and the logging filter rules, which a test has to put back after changing
// them.
class FrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versions();
    void namespaces_data();
    void namespaces();
    void startUpNamespaces();
    void failureLineForm();
    void engineMessagesAreDebugOnly();
    void defaults();
    void settingsAreStoredAsGiven();
    void copyOnWriteAcrossHolders();
    void setDataWithEmptySnapshot();
    void copyKeepsPathAndSettingsNotFormatFacts();
    void setProgramIdHook();
    void virtualSlotOrder();
    void sidecarNaming_data();
    void sidecarNaming();
    void sidecarUrlKeepsQuery();
    void loadFile();
    void loadFailureKeepsPath();
    void loadNeverClearsBeforeReading();
    void loadAccentedName();
    void remotePathIsNeverFetched();
    void loadFromData();
    void loadFromDataRejectsGarbage();
    void sidecarMerge();
    void sidecarOnlyWhenImageUnreadable();
};

void FrameTest::versions()
{
    // The expected number is a literal, so it has to be changed together with the library version.
    QCOMPARE(Pictavo::version(), QStringLiteral("5.0.0"));
    QVERIFY(Pictavo::supportXmp());
    // Comparing with the engine's own version string keeps this check independent of the installed
    // Exiv2.
    QCOMPARE(Pictavo::Exiv2Version(), QString::fromStdString(Exiv2::versionString()));
}

void FrameTest::namespaces_data()
{
    // Column names must match the QFETCH names in namespaces(), because the lookup is by name at
    // run time.
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("stored");
    QTest::newRow("slash added") << "http://example.com/ns/a"
                                 << "http://example.com/ns/a/";
    QTest::newRow("slash kept") << "http://example.com/ns/b/"
                                << "http://example.com/ns/b/";
    // A hash ends an XMP namespace too: adding "/" would name another one.
    QTest::newRow("hash kept") << "http://example.com/t/RegionInfo#"
                               << "http://example.com/t/RegionInfo#";
}

void FrameTest::namespaces()
{
    QFETCH(QString, uri);
    QFETCH(QString, stored);
    // Every row registers the same prefix, so a row has to end with it removed again, or the next
    // row could find a leftover entry.
    QVERIFY(Pictavo::registerXmpNameSpace(uri, QStringLiteral("pvtest")));
    QCOMPARE(QString::fromStdString(Exiv2::XmpProperties::ns("pvtest")), stored);

    // Unregistering accepts the URI with or without the final "/".
    const QString other = stored.endsWith(QLatin1Char('/')) ? stored.chopped(1) : stored;
    QVERIFY(Pictavo::unregisterXmpNameSpace(other));
    bool known = true;
    try
    {
        // Exiv2 throws for a prefix it does not know, so the exception is the expected outcome and
        // the returned URI is ignored.
        Exiv2::XmpProperties::ns("pvtest");
    }
    catch (const Exiv2::Error&)
    {
        known = false;
    }
    QVERIFY(!known);
}

void FrameTest::startUpNamespaces()
{
    // Turns the engine's exception for an unknown prefix into a null string, so presence and
    // absence can both be checked as values.
    const auto uriOf = [](const char* prefix) {
        try
        {
            return QString::fromStdString(Exiv2::XmpProperties::ns(prefix));
        }
        catch (const Exiv2::Error&)
        {
            return QString();
        }
    };
    const QString vamo = QStringLiteral("http://www.pictavo.org/ns/vamo/1.0/");
    // initializeExiv2 ran before the tests.
    QCOMPARE(uriOf("vamo"), vamo);
    QCOMPARE(uriOf("lr"), QStringLiteral("http://ns.adobe.com/lightroom/1.0/"));
    QCOMPARE(uriOf("video"), QStringLiteral("http://www.video/"));

    // Shutting down must drop the prefix and starting again must bring it back. The restart is
    // also needed for the slots that run afterwards, since they use the same process-wide engine
    // state.
    QVERIFY(Pictavo::cleanupExiv2());
    QVERIFY(uriOf("vamo").isNull());
    QVERIFY(Pictavo::initializeExiv2());
    QCOMPARE(uriOf("vamo"), vamo);
}

void FrameTest::failureLineForm()
{
    LogCapture log;
    Pictavo container;
    QVERIFY(!container.load(QStringLiteral("/nonexistent/dir/missing.jpg")));
    const QStringList critical = log.criticals();
    QCOMPARE(critical.size(), 1);
    // The text is compared with %1 and %2 still in it, as no arg() call fills them here. The
    // spacing around the brackets is part of the expected line too.
    QCOMPARE(critical.first(),
             QStringLiteral("Cannot load metadata from file   (Error # %1: Failed to open the data source: %2 )"));
    QVERIFY(log.debugs().isEmpty());
}

void FrameTest::engineMessagesAreDebugOnly()
{
    // An engine warning goes through our handler; with default rules it shows nothing.
    Pictavo container; // installs the handler
    LogCapture log;
    // The message is handed to the handler when the temporary LogMsg is destroyed at the end of
    // this statement, so the capture can be checked on the next line.
    Exiv2::LogMsg(Exiv2::LogMsg::warn).os() << "engine says hello";
    QVERIFY(log.lines().isEmpty());

    QLoggingCategory::setFilterRules(QStringLiteral("libPictavo.debug=true"));
    Exiv2::LogMsg(Exiv2::LogMsg::warn).os() << "engine says hello";
    // Filter rules apply to the whole process. They are reset before the comparison because a
    // failing QCOMPARE returns at once and would leave debug output on for later tests.
    QLoggingCategory::setFilterRules(QString());
    // One entry is expected although the message was sent twice, since the first was filtered out.
    // The 2 is the numeric value of LogMsg::warn.
    QCOMPARE(log.debugs(), QStringList{QStringLiteral("Exiv2 ( 2 ) :  engine says hello")});
}

void FrameTest::defaults()
{
    Pictavo container;
    QVERIFY(container.isEmpty());
    // A size of -1 by -1 is Qt's invalid QSize, which keeps "not known" apart from an image of
    // zero size.
    QCOMPARE(container.getPixelSize(), QSize(-1, -1));
    QVERIFY(!container.getPixelSize().isValid());
    QVERIFY(container.getMimeType().isNull());
    QVERIFY(container.getFilePath().isNull());
    QVERIFY(!container.writeRawFiles());
    QVERIFY(!container.updateFileTimeStamp());
    QVERIFY(!container.useXMPSidecar4Reading());
    QCOMPARE(container.metadataWritingMode(), int(Pictavo::ImageOnly));
}

void FrameTest::settingsAreStoredAsGiven()
{
    Pictavo container;
    // The number has to come back exactly as given, so the setter may not clamp it or map it to
    // another mode.
    container.setMetadataWritingMode(7);
    container.setWriteRawFiles(true);
    container.setUpdateFileTimeStamp(true);
    container.setUseXMPSidecar4Reading(true);
    QCOMPARE(container.metadataWritingMode(), 7);
    QVERIFY(container.writeRawFiles());
    QVERIFY(container.updateFileTimeStamp());
    QVERIFY(container.useXMPSidecar4Reading());
}

void FrameTest::copyOnWriteAcrossHolders()
{
    Pictavo a;
    QVERIFY(a.setComments("first"));
    // Taken before either container changes, this snapshot is a third holder of the same state.
    // The last check on it proves that neither write reached the shared data.
    const PictavoData snapshot = a.data();
    Pictavo b(snapshot);
    QCOMPARE(b.getComments(), QByteArray("first"));

    // The first write through b has to detach it from the state it shares with a and the snapshot;
    // without that, a would read "changed in b".
    QVERIFY(b.setComments("changed in b"));
    QCOMPARE(a.getComments(), QByteArray("first"));

    QVERIFY(a.setComments("changed in a"));
    QCOMPARE(b.getComments(), QByteArray("changed in b"));
    QCOMPARE(Pictavo(snapshot).getComments(), QByteArray("first"));

    // Assignment shares too, and a copy made before a change keeps the old state.
    Pictavo c;
    c = a;
    // Clearing is a write as well, so it has to detach c before removing the comment, or a would
    // lose its own.
    QVERIFY(c.clearComments());
    QCOMPARE(a.getComments(), QByteArray("changed in a"));
}

void FrameTest::setDataWithEmptySnapshot()
{
    Pictavo a;
    a.setFilePath(QStringLiteral("/some/path.jpg"));
    a.setMetadataWritingMode(Pictavo::SidecarOnly);
    QVERIFY(a.setComments("kept elsewhere"));
    Pictavo b(a);
    // An empty snapshot replaces only the metadata. Path and writing mode belong to the container
    // rather than to the snapshot, so they survive, and a keeps its comment because b merely lets
    // go of the shared state.
    b.setData(PictavoData());
    QVERIFY(b.isEmpty());
    QCOMPARE(b.getFilePath(), QStringLiteral("/some/path.jpg"));
    QCOMPARE(b.metadataWritingMode(), int(Pictavo::SidecarOnly));
    QCOMPARE(a.getComments(), QByteArray("kept elsewhere"));
}

void FrameTest::copyKeepsPathAndSettingsNotFormatFacts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.jpg"));
    QVERIFY(writeTaggedJpeg(path));
    Pictavo loaded;
    // Set to the opposite of the default, so the check on the copy shows that the setting was
    // carried over.
    loaded.setWriteRawFiles(true);
    QVERIFY(loaded.load(path));
    QCOMPARE(loaded.getPixelSize(), QSize(64, 48));

    Pictavo copy(loaded);
    QCOMPARE(copy.getFilePath(), path);
    QVERIFY(copy.writeRawFiles());
    QCOMPARE(copy.getComments(), QByteArray("frame comment"));
    // Size and MIME type are filled in by loading and are not passed on by copying, so code that
    // needs them from a copy has to load the file again.
    QVERIFY(!copy.getPixelSize().isValid());
    QVERIFY(copy.getMimeType().isNull());

    // An assigned container keeps its own earlier format facts.
    Pictavo assigned;
    QVERIFY(assigned.load(path));
    Pictavo empty;
    // Assignment takes over the empty metadata but leaves size and MIME type alone. Afterwards the
    // container reports 64 by 48 and image/jpeg while isEmpty() is true.
    assigned = empty;
    QCOMPARE(assigned.getPixelSize(), QSize(64, 48));
    QCOMPARE(assigned.getMimeType(), QStringLiteral("image/jpeg"));
    QVERIFY(assigned.isEmpty());
}

void FrameTest::setProgramIdHook()
{
    Pictavo plain;
    // The base implementation reports success for either argument; a false result has to come from
    // an override.
    QVERIFY(plain.setProgramId(true));
    QVERIFY(plain.setProgramId(false));
    HookedPictavo vetoing;
    vetoing.allow = false;
    QVERIFY(!vetoing.setProgramId(true));
}

// Binaries built against the published layout call the virtual members by
// slot: destructor, load, setImagePreview, setProgramId. A member pointer to a
// virtual function holds 1 + the slot's byte offset in the Itanium C++ ABI;
// the destructor takes the first two slots (complete and deleting).
void FrameTest::virtualSlotOrder()
{
#if defined(__GNUC__) && !defined(_MSC_VER)
    // A generic lambda is needed because each member pointer has its own type. The bytes are
    // copied with memcpy since a member pointer cannot be cast to an integer.
    auto slotOf = [](auto member) {
        struct Representation
        {
            std::uintptr_t pointer;
            std::ptrdiff_t adjustment;
        } representation;
        static_assert(sizeof(member) == sizeof(representation), "Itanium member pointer");
        std::memcpy(&representation, &member, sizeof(representation));
        // Under the layout decoded here the lowest bit marks a virtual function; an ordinary
        // function's address has it clear.
        if ((representation.pointer & 1) == 0)
            return std::ptrdiff_t(-1); // not virtual
        // With 8-byte pointers, load sits at byte offset 16 and is stored as 17, and (17 - 1) / 8
        // gives slot 2.
        return std::ptrdiff_t((representation.pointer - 1) / sizeof(void*));
    };
    // Declaring a new virtual member before one of these three, or reordering them, shifts the
    // numbers and breaks callers that use the old slots. The order in the class is therefore part
    // of the binary interface.
    QCOMPARE(slotOf(&Pictavo::load), std::ptrdiff_t(2));
    QCOMPARE(slotOf(&Pictavo::setImagePreview), std::ptrdiff_t(3));
    QCOMPARE(slotOf(&Pictavo::setProgramId), std::ptrdiff_t(4));
#else
    QSKIP("member pointer layout of this ABI not known");
#endif
}

void FrameTest::sidecarNaming_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sidecar");
    QTest::newRow("upper-case suffix kept") << "/a/IMG_0001.JPG"
                                            << "/a/IMG_0001.JPG.xmp";
    QTest::newRow("two dots") << "/a/b.c.JPG"
                              << "/a/b.c.JPG.xmp";
    QTest::newRow("raw") << "photo.nef"
                         << "photo.nef.xmp";
    // The path is empty but not null, while the expected name is null, so "no sidecar name" has
    // its own distinct value.
    QTest::newRow("empty") << "" << QString();
}

void FrameTest::sidecarNaming()
{
    QFETCH(QString, path);
    QFETCH(QString, sidecar);
    QCOMPARE(Pictavo::sidecarFilePathForFile(path), sidecar);
    // QString treats null and empty as equal, so the comparison above would accept an empty name
    // for the last row. Nullness has to be compared separately.
    QCOMPARE(Pictavo::sidecarFilePathForFile(path).isNull(), sidecar.isNull());
    QCOMPARE(Pictavo::sidecarPath(path), sidecar);
    // Only rows with an absolute path take part in the URL check; photo.nef and the empty row are
    // left out.
    if (!path.isEmpty() && path.startsWith(QLatin1Char('/')))
        QCOMPARE(Pictavo::sidecarUrl(path), QUrl::fromLocalFile(sidecar));
    // No row creates a file, so having a sidecar name must not count as having a sidecar.
    QVERIFY(!Pictavo::hasSidecar(path));
}

void FrameTest::sidecarUrlKeepsQuery()
{
    const QUrl url(QStringLiteral("sftp://host:22/photos/a%20b.jpg?rev=2#frag"));
    // The suffix has to go on the path component. Appended to the whole URL text it would land in
    // the fragment and give "frag.xmp".
    const QUrl sidecar = Pictavo::sidecarUrl(url);
    QCOMPARE(sidecar.scheme(), QStringLiteral("sftp"));
    QCOMPARE(sidecar.host(), QStringLiteral("host"));
    QCOMPARE(sidecar.port(), 22);
    QCOMPARE(sidecar.query(), QStringLiteral("rev=2"));
    QCOMPARE(sidecar.fragment(), QStringLiteral("frag"));
    // path() returns the decoded form, so %20 shows up as a space.
    QCOMPARE(sidecar.path(), QStringLiteral("/photos/a b.jpg.xmp"));
}

void FrameTest::loadFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
    QVERIFY(writeTaggedJpeg(path));
    // Capturing starts after the test image is written, so messages from preparing it are not
    // counted against the load.
    LogCapture log;
    Pictavo container(path);
    QVERIFY(log.criticals().isEmpty());
    QCOMPARE(container.getFilePath(), path);
    QCOMPARE(container.getMimeType(), QStringLiteral("image/jpeg"));
    QCOMPARE(container.getPixelSize(), QSize(64, 48));
    QCOMPARE(container.getComments(), QByteArray("frame comment"));
    QVERIFY(!container.isEmpty());
    // Reading alone must not create a sidecar next to the image.
    QVERIFY(!Pictavo::hasSidecar(path));
}

void FrameTest::loadFailureKeepsPath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("not-an-image.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is not an image at all");
    // Closing flushes the text to disk before the load below opens the file by name.
    file.close();

    LogCapture log;
    Pictavo container;
    QVERIFY(!container.load(path));
    QCOMPARE(container.getFilePath(), path);
    QCOMPARE(log.criticals().size(), 1);
    // Only the start is compared, as the rest of the line depends on which error the engine
    // reports.
    QVERIFY(log.criticals().first().startsWith(QStringLiteral("Cannot load metadata from file   (Error # ")));
    // An empty path is refused before it replaces the stored one, so the container still names the
    // file from the failed load.
    QVERIFY(!container.load(QString()));
    QCOMPARE(container.getFilePath(), path);
}

void FrameTest::loadNeverClearsBeforeReading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
    QVERIFY(writeTaggedJpeg(path));
    Pictavo container(path);
    // The second load fails to open its file, and the comment and MIME type from the first one
    // have to remain. A caller must therefore go by the return value, since the old contents still
    // look like a successful load.
    QVERIFY(!container.load(dir.filePath(QStringLiteral("missing.jpg"))));
    QCOMPARE(container.getComments(), QByteArray("frame comment"));
    QCOMPARE(container.getMimeType(), QStringLiteral("image/jpeg"));
}

void FrameTest::loadAccentedName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Crème brûlée été.jpg"));
    QVERIFY(writeTaggedJpeg(path));
    LogCapture log;
    Pictavo container;
    // The name contains non-ASCII letters and has to survive the conversion from QString to the
    // file name given to the engine.
    QVERIFY(container.load(path));
    QCOMPARE(container.getComments(), QByteArray("frame comment"));
    QVERIFY(log.criticals().isEmpty());
}

void FrameTest::remotePathIsNeverFetched()
{
    // Port 9 (discard) on loopback: the engine's own HTTP client dies of
    // SIGPIPE on the refused connection, so reaching the checks below shows
    // that the path was taken as a local file name.
    LogCapture log;
    Pictavo container;
    QVERIFY(!container.load(QStringLiteral("http://127.0.0.1:9/x.jpg")));
    // Comparing the whole list also proves that exactly one critical line was logged, with the
    // same text as for a missing local file.
    QCOMPARE(log.criticals(),
             QStringList{
                 QStringLiteral("Cannot load metadata from file   (Error # %1: Failed to open the data source: %2 )")});
}

void FrameTest::loadFromData()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
    QVERIFY(writeTaggedJpeg(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    Pictavo container;
    // A path is set first so that the null path after loading proves it was cleared: bytes in
    // memory belong to no file.
    container.setFilePath(path);
    QVERIFY(container.loadFromData(bytes));
    QVERIFY(container.getFilePath().isNull());
    QCOMPARE(container.getComments(), QByteArray("frame comment"));
    QCOMPARE(container.getMimeType(), QStringLiteral("image/jpeg"));
    QCOMPARE(container.getPixelSize(), QSize(64, 48));
    // An empty array is reported as a failure, like bytes that hold no image.
    QVERIFY(!container.loadFromData(QByteArray()));
}

void FrameTest::loadFromDataRejectsGarbage()
{
    LogCapture log;
    Pictavo container;
    container.setFilePath(QStringLiteral("/kept.jpg"));
    QVERIFY(!container.loadFromData(QByteArray("garbage bytes, no image")));
    QCOMPARE(log.criticals().size(), 1);
    QVERIFY(log.criticals().first().startsWith(QStringLiteral("Cannot load metadata using Exiv2   (Error # ")));
    // The path is cleared only once the bytes opened as an image.
    QCOMPARE(container.getFilePath(), QStringLiteral("/kept.jpg"));
}

void FrameTest::sidecarMerge()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("merge.jpg"));
    QVERIFY(writeTaggedJpeg(path));
    // The sidecar's XMP converts to Exif copyright and IPTC keywords x, y when
    // the engine reads it; it has no artist and no date.
    QVERIFY(writeSidecar(Pictavo::sidecarPath(path)));
    QVERIFY(Pictavo::hasSidecar(path));

    Pictavo container;
    // The setting is consulted during loading, so it has to be set beforehand; the constructor
    // that takes a path would load with the default, which is off.
    container.setUseXMPSidecar4Reading(true);
    LogCapture log;
    QVERIFY(container.load(path));
    QVERIFY(log.criticals().isEmpty());

    // The XMP is the sidecar's as a whole.
    QVERIFY(container.getXmpTagString("Xmp.dc.description").isNull());
    // The value is read back with its language qualifier in front, hence contains() rather than an
    // exact comparison.
    QVERIFY(container.getXmpTagString("Xmp.dc.title").contains(QStringLiteral("Sidecar title")));
    // Mirrored keys follow the sidecar; copied keys stay when it lacks them.
    QVERIFY(container.getExifTagString("Exif.Image.Artist").isNull());
    QCOMPARE(container.getExifTagString("Exif.Image.Copyright"), QStringLiteral("Sidecar rights"));
    QCOMPARE(container.getExifTagString("Exif.Image.DateTime"), QStringLiteral("2020:01:02 03:04:05"));
    QCOMPARE(container.getExifTagString("Exif.Image.Make"), QStringLiteral("Maker"));
    // Only the first keyword takes part: x replaces a, b and c stay.
    QCOMPARE(container.getIptcTagsStringList("Iptc.Application2.Keywords"),
             (QStringList{QStringLiteral("x"), QStringLiteral("b"), QStringLiteral("c")}));

    // Without the setting the image's own metadata stays.
    Pictavo plain(path);
    QCOMPARE(plain.getExifTagString("Exif.Image.Artist"), QStringLiteral("Image Artist"));
    QCOMPARE(plain.getXmpTagString("Xmp.dc.description"), QStringLiteral("lang=\"x-default\" from image"));
}

void FrameTest::sidecarOnlyWhenImageUnreadable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    QVERIFY(writeSidecar(Pictavo::sidecarPath(path)));

    Pictavo withSidecar;
    withSidecar.setUseXMPSidecar4Reading(true);
    // The image cannot be opened, yet loading succeeds because the sidecar alone supplies
    // metadata.
    QVERIFY(withSidecar.load(path));
    QVERIFY(withSidecar.getXmpTagString("Xmp.dc.title").contains(QStringLiteral("Sidecar title")));
    QCOMPARE(withSidecar.getExifTagString("Exif.Image.Copyright"), QStringLiteral("Sidecar rights"));
    // The first-keyword rule holds here as well: the sidecar has x and y, the image adds none, and
    // just x is left.
    QCOMPARE(withSidecar.getIptcTagsStringList("Iptc.Application2.Keywords"), (QStringList{QStringLiteral("x")}));

    Pictavo without;
    // Same files, but with the setting off the unreadable image decides the result. The path is
    // still recorded and the container stays empty.
    QVERIFY(!without.load(path));
    QCOMPARE(without.getFilePath(), path);
    QVERIFY(without.isEmpty());
}

// The moc include that follows is needed because a class with Q_OBJECT is declared in a .cpp file,
// and it has to come after the class definition.
PICTAVO_TEST_MAIN(FrameTest)
#include "tst_frame.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <pictavo/pictavo_export.h>
#include <pictavo/pictavodata.h>
#include <pictavo/pictavoregion.h>

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class QIODevice;

namespace PictavoIface
{

/**
 * The metadata of one image: its Exif, IPTC and XMP data and its file comment,
 * with the path and format facts of the image it came from and four settings
 * that steer loading and saving.
 *
 * Metadata accessors are const: the metadata lives behind the private record,
 * so setters change it through a const object. No operation throws; a failure
 * writes one critical line to the "libPictavo" logging category and gives the
 * operation's neutral result (false, a null string, an empty container...),
 * and errorString() tells the caller why.
 *
 * The metadata is an implicitly shared snapshot (see PictavoData). Every
 * accessor, reads included, first takes a private copy of a shared snapshot, so
 * a change made through one holder is never seen by another. A container is
 * used from one thread at a time; holders of one snapshot may live on
 * different threads.
 */
class PICTAVO_EXPORT Pictavo
{
public:
    /// Exif/TIFF orientation codes: where the stored image's first row and column lie.
    enum ImageOrientation : int
    {
        OrientationUnspecified = 0, ///< no orientation recorded
        OrientationTopLeft = 1, ///< upright as stored
        OrientationTopRight = 2, ///< mirror left-right to make upright
        OrientationBottomRight = 3, ///< turn 180 degrees
        OrientationBottomLeft = 4, ///< mirror top-bottom
        OrientationLeftTop = 5, ///< transpose
        OrientationRightTop = 6, ///< turn 90 degrees clockwise
        OrientationRightBottom = 7, ///< transverse
        OrientationLeftBottom = 8 ///< turn 270 degrees clockwise
    };

    /// Colour workspace: the Exif colour-space values plus Adobe RGB.
    enum ImageColorWorkSpace : int
    {
        ColorSpaceUnspecified = 0, ///< nothing known
        ColorSpaceSRGB = 1, ///< sRGB
        ColorSpaceAdobeRGB = 2, ///< Adobe RGB
        ColorSpaceUncalibrated = 65535 ///< any space other than sRGB, as Exif marks it
    };

    /// What the typed XMP setter creates.
    enum XmpTagType : int
    {
        TextTag = 0, ///< a simple property holding the given text
        BagTag = 1, ///< an empty unordered array; the value is not used
        StructTag = 2 ///< an empty structure; the value is not used
    };

    /// Where saving writes the metadata.
    enum WritingMode : int
    {
        ImageOnly = 0, ///< into the image file only
        SidecarOnly = 1, ///< into the XMP sidecar only
        ImageAndSidecar = 2, ///< into both
        ImageElseSidecar = 3 ///< into the image, or into the sidecar when the image cannot be written
        ///< or cannot hold a family the container holds
    };

    /// Where a save wrote; see savedTargets().
    enum SaveTarget : int
    {
        SavedNowhere = 0x0, ///< nothing was written
        SavedToImage = 0x1, ///< the image file was replaced
        SavedToSidecar = 0x2 ///< the XMP sidecar was written
    };
    Q_DECLARE_FLAGS(SaveTargets, SaveTarget)

    /// The names an image's XMP sidecar goes by; see sidecarFilePath().
    enum SidecarName : int
    {
        SidecarOfFileName = 0, ///< the file name with ".xmp" appended: IMG.JPG gives IMG.JPG.xmp
        SidecarOfBaseName = 1 ///< the file's suffix replaced by ".xmp": IMG.JPG gives IMG.xmp
    };

    /// The metadata families; see unsavedFamilies().
    enum MetadataFamily : int
    {
        NoFamily = 0x0,
        CommentFamily = 0x1, ///< the file comment
        ExifFamily = 0x2,
        IptcFamily = 0x4,
        XmpFamily = 0x8
    };
    Q_DECLARE_FLAGS(MetadataFamilies, MetadataFamily)

    /// Metadata key to printable value, sorted by key.
    typedef QMap<QString, QString> TagValueMap;
    /// XMP language code ("x-default", "en-US"...) to text.
    typedef QMap<QString, QString> LangTextMap;
    /// Tag key to its list of descriptive texts (name, title, description).
    typedef QMap<QString, QStringList> TagDescriptionMap;

    // ------------------------------------------------------------------
    // Library set-up, versions and namespaces
    // ------------------------------------------------------------------

    /// Starts the engine's XMP toolkit, registers the library's extra XMP
    /// namespaces and switches on BMFF (HEIF, AVIF, CR3) support. Call once
    /// before any other use. False when the XMP toolkit did not start.
    static bool initializeExiv2();
    /// Undoes initializeExiv2(); call once at the end. Always true.
    static bool cleanupExiv2();
    /// Always true: XMP support is always built in.
    static bool supportXmp();
    /// The engine's version text, for example "0.27.6".
    static QString Exiv2Version();
    /// The library's version text, "5.0.0".
    static QString version();
    /// Makes the namespace @p uri known under @p prefix, so that keys
    /// "Xmp.<prefix>.<name>" can be used. A "/" is appended to a URI that ends
    /// in neither "/" nor "#". True on success; false (and a report) on failure.
    static bool registerXmpNameSpace(const QString& uri, const QString& prefix);
    /// Forgets a namespace registered before (the URI is normalised as for
    /// registering). True on success; false (and a report) on failure.
    static bool unregisterXmpNameSpace(const QString& uri);

    // ------------------------------------------------------------------
    // Container, snapshot and settings
    // ------------------------------------------------------------------

    /// An empty container with default settings.
    Pictavo();
    /// A container sharing @p other's metadata, path and settings (not its
    /// pixel size or MIME type).
    Pictavo(const Pictavo& other);
    /// A container sharing the metadata snapshot @p data.
    explicit Pictavo(const PictavoData& data);
    /// A container loaded from @p filePath (the result of the load is dropped).
    explicit Pictavo(const QString& filePath);
    virtual ~Pictavo();

    /// Shares @p other's metadata, path and settings; keeps this container's
    /// own pixel size and MIME type.
    Pictavo& operator=(const Pictavo& other);

    /// A snapshot that shares this container's metadata (no copy is made).
    PictavoData data() const;
    /// Shares @p data's snapshot; with an empty PictavoData, empties this
    /// container's metadata (other holders keep theirs). Path, pixel size,
    /// MIME type and settings stay.
    void setData(const PictavoData& data);
    /// True when there is no comment, no Exif, no IPTC and no XMP.
    bool isEmpty() const;

    /// The path of the image the metadata belongs to; null when none.
    QString getFilePath() const;
    /// Sets the path the metadata belongs to; loads nothing.
    void setFilePath(const QString& path);
    /// Pixel size reported at the last successful load; invalid (-1 x -1) before.
    QSize getPixelSize() const;
    /// MIME type reported at the last successful load; null before.
    QString getMimeType() const;

    /// Allow writing metadata into TIFF-based RAW files (default false).
    void setWriteRawFiles(bool on);
    bool writeRawFiles() const;
    /// Also read the XMP sidecar when loading (default false).
    void setUseXMPSidecar4Reading(bool on);
    bool useXMPSidecar4Reading() const;
    /// When loading reads the sidecar and the image has no SidecarOfFileName
    /// sidecar (IMG.JPG.xmp), read its SidecarOfBaseName sidecar (IMG.xmp)
    /// instead, the name other programs write (default false: only
    /// IMG.JPG.xmp is read). Images that share a base name (IMG.JPG and
    /// IMG.CR2) share that sidecar.
    void setReadBaseNameSidecar(bool on);
    bool readBaseNameSidecar() const;
    /// The name a sidecar write uses (default SidecarOfFileName).
    void setSidecarNameForWriting(SidecarName name);
    SidecarName sidecarNameForWriting() const;
    /// Where saving writes, a WritingMode value (default ImageOnly). Any int is
    /// stored; saving refuses values outside the four modes.
    void setMetadataWritingMode(int mode);
    int metadataWritingMode() const;
    /// Let a write change the file's time stamps (default false: they are kept).
    void setUpdateFileTimeStamp(bool on);
    bool updateFileTimeStamp() const;

    /// Why the last operation of this container that failed or refused did
    /// so, in Qt's manner (QFile, QImageReader): a human-readable text naming
    /// the file and the cause, such as "/photos/a.jpg: the directory
    /// /photos is read-only", "/photos/a.jpg: Cannot load metadata from file:
    /// <the engine's message with its arguments>", or the families a save
    /// could not store. Set by every operation of this container whose
    /// failure writes a report line (the critical lines stay as they are;
    /// this is the caller's channel beside them) and by every refusal of
    /// the loads and saves (load(), loadFromData(), loadFromDevice(), save(),
    /// applyChanges(), saveToData(), saveToDevice()). Those clear it when they start;
    /// other operations only set it, so a successful call leaves an older
    /// reason in place, and a setter vetoed by setProgramId() leaves it
    /// unchanged. After a successful save it holds a note when the save
    /// stored less than it was given (see unsavedFamilies()) or replaced an
    /// XMP packet the toolkit could not parse. Null when there is nothing to
    /// tell.
    QString errorString() const;

    // ------------------------------------------------------------------
    // Sidecar naming and loading
    // ------------------------------------------------------------------

    /// The XMP sidecar path of @p path: the path with ".xmp" appended
    /// (IMG_1.JPG gives IMG_1.JPG.xmp); null when @p path is empty.
    static QString sidecarFilePathForFile(const QString& path);
    /// The sidecar path of @p path under @p name: SidecarOfFileName as
    /// sidecarFilePathForFile(); SidecarOfBaseName with the suffix of the
    /// file name (from its last dot on, a leading dot not counted) replaced
    /// by ".xmp" (/a/b.c.JPG gives /a/b.c.xmp), and ".xmp" appended when the
    /// name has no suffix or when its suffix is "xmp" in any case (the
    /// sidecar is never the file itself). Null when @p path is empty.
    static QString sidecarFilePath(const QString& path, SidecarName name);
    /// Same as sidecarFilePathForFile().
    static QString sidecarPath(const QString& path);
    /// The sidecar of the local file @p path, as a file URL.
    static QUrl sidecarUrl(const QString& path);
    /// @p url with its path replaced by the sidecar path; the rest is kept.
    static QUrl sidecarUrl(const QUrl& url);
    /// True when a file exists at the sidecar path of @p path (the
    /// SidecarOfFileName one, as sidecarFilePathForFile() gives it).
    static bool hasSidecar(const QString& path);

    /// Reads the image at @p filePath (a local file) into this container,
    /// and merges its XMP sidecar when useXMPSidecar4Reading() is set (the
    /// SidecarOfFileName one, else under readBaseNameSidecar() the
    /// SidecarOfBaseName one). The
    /// path is stored even when reading fails. True when the image, or else
    /// the sidecar, was read. Only regular files are read: a FIFO, a device
    /// or a link to one, as the image or as the sidecar, is refused at once
    /// with a report (checked on the opened file, which is what is read).
    virtual bool load(const QString& filePath) const;
    /// Reads an image held in memory; the file path becomes null, so the
    /// result cannot be saved with applyChanges(). True when it was read.
    bool loadFromData(const QByteArray& imageBytes) const;
    /// Reads an image from @p device, which the caller has opened for
    /// reading: from its current position to its end (a sequential device,
    /// such as a socket or a pipe, is read until it reports no more data).
    /// No sidecar is involved; the file path becomes null as with
    /// loadFromData(). True when it was read; false when @p device is null,
    /// not open for reading, fails to read or gives no bytes, or when the
    /// engine cannot read the image, with the reason in errorString(). The
    /// device is not closed.
    bool loadFromDevice(QIODevice* device) const;

    // ------------------------------------------------------------------
    // Saving
    // ------------------------------------------------------------------

    /// Writes the metadata for the image at @p filePath under
    /// metadataWritingMode(): into the image file (a symbolic link's target),
    /// its XMP sidecar (named after @p filePath, see sidecarNameForWriting())
    /// or both. In SidecarOnly mode only the sidecar of @p filePath is
    /// written, whether or not an image is there: saving a container for
    /// another path writes that path's sidecar. Refuses a file in a
    /// read-only directory, a read-only file, a file that is not a regular
    /// file (a FIFO, a device) and, unless writeRawFiles() is set, a
    /// TIFF-based RAW file; each family goes only where the format lets the
    /// engine write it, and a plain TIFF keeps its own structure tags.
    ///
    /// Every write is complete or nothing: the new content is written into a
    /// temporary file beside the target (for the image, a copy of the old
    /// file that the engine rewrites), flushed to disk, checked for its full
    /// size and only then renamed over the target, so a full disk, a size
    /// limit or an engine error leaves every file as it was. The replaced
    /// file keeps the old one's permissions (set-user-ID, set-group-ID and
    /// sticky bits where the process may set them), its access ACL and, where
    /// the system allows it, its owner and group. XMP that the toolkit cannot
    /// encode fails the save; an XMP packet the toolkit could not parse at
    /// loading is written back byte for byte while the container's XMP is
    /// unchanged.
    ///
    /// A sidecar holds the container's XMP over the XMP converted from its
    /// Exif and IPTC (text as valid UTF-8). When the container did not load
    /// that sidecar, the properties of an existing sidecar that the
    /// container does not hold are kept; a container that loaded it writes
    /// exactly its own XMP. A symbolic link at the sidecar path is followed
    /// only to an existing XMP sidecar; any other link, and any sidecar that
    /// is not a regular file, is refused.
    ///
    /// ImageElseSidecar also writes the sidecar when the image format cannot
    /// hold Exif, IPTC or XMP that the container holds. Unless
    /// updateFileTimeStamp() is set, the image file's access and modification
    /// times are put back. True when a write the mode asks for succeeded
    /// (ImageAndSidecar: either of the two; ImageElseSidecar: the last write
    /// made); false otherwise and for a mode outside WritingMode, with the
    /// reason in errorString(). savedTargets() and unsavedFamilies() say what
    /// went where. The container's metadata is not changed.
    bool save(const QString& filePath) const;
    /// save() of getFilePath(); false when the container has no path.
    bool applyChanges() const;
    /// The image @p imageBytes (a whole image file held in memory) with this
    /// container's metadata written into it, as save() writes an image file:
    /// each family goes only where the format lets the engine write it (the
    /// others are named by unsavedFamilies() and a note in errorString()), a
    /// plain TIFF keeps its own structure tags, new Exif directories get their
    /// required tags and the IPTC digest is kept current, and XMP that the
    /// toolkit cannot encode fails. The writing mode, the sidecar and the
    /// rules of files on disk take no part; a TIFF-based RAW image that the
    /// engine tells by its content (CR2, ORF, RW2) is refused unless
    /// writeRawFiles() is set. @p imageBytes and the container are not
    /// changed: the caller stores the new image. Null when nothing was
    /// written (empty @p imageBytes, a format that cannot hold metadata, an
    /// engine error), with the reason in errorString(); savedTargets() is
    /// SavedToImage after a success.
    QByteArray saveToData(const QByteArray& imageBytes) const;
    /// saveToData() of the image read from @p source (opened for reading;
    /// read as by loadFromDevice()), the new image written into @p target
    /// (opened for writing; another device than @p source). True when all
    /// of the new image was written into @p target; false, with the reason
    /// in errorString(), when a device is null, not open or the same, when
    /// reading fails, when saveToData() fails (nothing is written into
    /// @p target then) or when @p target takes less than the whole image
    /// (what it took stays there). Neither device is closed.
    bool saveToDevice(QIODevice* source, QIODevice* target) const;
    /// Where the last save(), applyChanges(), saveToData() or saveToDevice()
    /// wrote: the image, the sidecar, both, or SavedNowhere (also before any
    /// save).
    SaveTargets savedTargets() const;
    /// The families holding data that the last save could not store: the
    /// image's format cannot hold them and no sidecar took them (a sidecar
    /// takes Exif, IPTC and XMP, never the file comment). A family counts
    /// only when its data differs from what the file already holds. Reset by
    /// every save; a save that stored less still returns true and names the
    /// families in errorString(). SidecarOnly saves report nothing here.
    MetadataFamilies unsavedFamilies() const;

    // ------------------------------------------------------------------
    // Write capability probes
    // ------------------------------------------------------------------

    /// True when the engine can write a file comment into the format of the
    /// file at @p filePath (the file is opened, its metadata not read); false
    /// when it cannot, and (with a report) when the file cannot be opened or
    /// is no regular file.
    static bool canWriteComment(const QString& filePath);
    /// As canWriteComment(), for Exif.
    static bool canWriteExif(const QString& filePath);
    /// As canWriteComment(), for IPTC.
    static bool canWriteIptc(const QString& filePath);
    /// As canWriteComment(), for XMP.
    static bool canWriteXmp(const QString& filePath);
    /// True when @p mime is exactly (case-sensitive) one of "image/jpeg",
    /// "image/tiff", "image/png", "image/jp2", "image/x-raw" and "image/pgf";
    /// false otherwise. Opens nothing.
    static bool supportMetadataWritting(const QString& mime);

    // ------------------------------------------------------------------
    // File comment
    // ------------------------------------------------------------------

    /// True when the file comment holds any bytes.
    bool hasComments() const;
    /// Makes the file comment exactly @p data (NUL bytes included). Always
    /// true; does not call setProgramId().
    bool setComments(const QByteArray& data) const;
    /// Empties the file comment. Always true.
    bool clearComments() const;
    /// The file comment's bytes, as stored.
    QByteArray getComments() const;
    /// The file comment as text (UTF-8 when it looks like UTF-8, else the
    /// local 8-bit encoding), up to its first NUL; null when empty.
    QString getCommentsDecoded() const;
    /// Splits the engine's language prefix off an XMP text:
    /// lang="fr-FR" Bonjour gives "Bonjour" and @p language "fr-FR". Without
    /// a prefix, returns @p value and sets @p language to a null string.
    static QString detectLanguageAlt(const QString& value, QString& language);

    // ------------------------------------------------------------------
    // Exif: block and tag access
    // ------------------------------------------------------------------

    /// True when the Exif data holds at least one tag.
    bool hasExif() const;
    /// Removes every Exif tag. True; false (and a report) on failure.
    bool clearExif() const;
    /// The whole Exif data encoded as a big-endian TIFF structure, preceded by
    /// "Exif" and two zero bytes when @p withExifHeader is set. Empty when
    /// there is no Exif data or on failure.
    QByteArray getExifEncoded(bool withExifHeader = false) const;
    /// Decodes @p data (starting with the TIFF header, no "Exif" header) into
    /// the Exif data. True when it then holds at least one tag; false for empty
    /// @p data or on failure.
    bool setExif(const QByteArray& data) const;
    /// Removes the first tag with @p key. True when one was removed; false when
    /// none has the key or on failure.
    bool removeExifTag(const char* key, bool withProgramId = true) const;
    /// Sets the tag @p key (created when absent) from @p value in UTF-8, up
    /// to its first NUL, read by the tag's value type. True once assigned;
    /// false on failure.
    bool setExifTagString(const char* key, const QString& value, bool withProgramId = true) const;
    /// Sets the tag @p key to one signed 32-bit integer (the low 32 bits of
    /// @p value). True once assigned; false on failure.
    bool setExifTagLong(const char* key, long value, bool withProgramId = true) const;
    /// Sets the tag @p key to one signed rational (each part cut to 32 bits).
    /// True once assigned; false on failure.
    bool setExifTagRational(const char* key, long numerator, long denominator, bool withProgramId = true) const;
    /// Sets the tag @p key to the bytes of @p data as an UNDEFINED value.
    /// True once assigned; false for empty @p data or on failure.
    bool setExifTagData(const char* key, const QByteArray& data, bool withProgramId = true) const;
    /// The tag's value as the engine prints it for people (other tags taken
    /// into account), decoded as UTF-8 when valid, else as Latin-1; line
    /// feeds become blanks with @p replaceLineBreaks. Null when the tag is
    /// absent or on failure.
    QString getExifTagString(const char* key, bool replaceLineBreaks = false) const;
    /// getExifTagLong() of component 0.
    bool getExifTagLong(const char* key, long& value) const;
    /// Component @p component of the tag as an unsigned 32-bit integer (a
    /// stored -1 reads as 4294967295). True and @p value set when present;
    /// false, @p value untouched, when absent, empty, out of range or on failure.
    bool getExifTagLong(const char* key, long& value, int component) const;
    /// Component @p component of the tag as a rational of two signed 32-bit
    /// parts. True and both set when present; false when absent, out of range
    /// or on failure.
    bool getExifTagRational(const char* key, long& numerator, long& denominator, int component = 0) const;
    /// The bytes of the tag's value in big-endian order; empty when the tag is
    /// absent or on failure.
    QByteArray getExifTagData(const char* key) const;

    // ------------------------------------------------------------------
    // Exif: typed values, user comment and data list
    // ------------------------------------------------------------------

    /// Component @p component of the tag as a variant chosen by its Exif type:
    /// an int for integer types; a double, or with @p rationalAsPair a list of
    /// two ints, for rationals; a string (line feeds made blanks with
    /// @p replaceLineBreaks) for text; a QDateTime for dates and times. A null
    /// variant of the type when the component is missing (or a rational has a
    /// zero denominator); an invalid variant when the tag is absent, of
    /// another type, or on failure.
    QVariant getExifTagVariant(const char* key, bool rationalAsPair = false, bool replaceLineBreaks = false,
                               int component = 0) const;
    /// Sets the tag from a variant: integers and bools as one SLONG, doubles
    /// as a signed rational (with @p preferSmallDenominator a small
    /// denominator, else 4 decimals), a list as numerator and denominator,
    /// text as a string, bytes as UNDEFINED, dates as "yyyy:MM:dd hh:mm:ss".
    /// True when written; false for other types, invalid dates or on failure.
    bool setExifTagVariant(const char* key, const QVariant& value, bool preferSmallDenominator = true,
                           bool withProgramId = true) const;
    /// The text the tag @p key would show for @p value, printed by the
    /// engine without touching this container's data. Null on failure.
    QString createExifUserStringFromValue(const char* key, const QVariant& value, bool replaceLineBreaks = false);

    /// The caption: the user comment, else the image description unless it
    /// is a camera's default text. Null when there is none or on failure.
    QString getExifComment() const;
    /// Writes @p comment as the image description (UTF-8) and the user
    /// comment (Ascii or Unicode as the text needs); a null @p comment removes
    /// both. True when written or removed; false on failure.
    bool setExifComment(const QString& comment, bool withProgramId = true) const;

    /// Every Exif tag as key and printed value (line feeds made blanks),
    /// limited to the groups of @p groupFilter, or with @p invertFilter to the
    /// other groups. Empty when there is no Exif data or on failure.
    TagValueMap getExifTagsDataList(const QStringList& groupFilter = QStringList(), bool invertFilter = false) const;

    // ------------------------------------------------------------------
    // IPTC: block, datasets and character set
    // ------------------------------------------------------------------

    /// True when the IPTC data holds at least one dataset.
    bool hasIptc() const;
    /// Removes every IPTC dataset. True; false (and a report) on failure.
    bool clearIptc() const;
    /// The whole IPTC data encoded as IIM datasets or, with
    /// @p asPhotoshopResource, as a Photoshop image resource block holding
    /// only the IPTC resource. Empty when there is no IPTC data or on failure.
    QByteArray getIptc(bool asPhotoshopResource = false) const;
    /// Decodes the IIM datasets @p data into the IPTC data. True when it then
    /// holds at least one dataset; false for empty @p data or on failure.
    bool setIptc(const QByteArray& data) const;
    /// Removes every dataset whose key is exactly @p key. True when at least
    /// one was removed; false otherwise or on failure.
    bool removeIptcTag(const char* key, bool withProgramId = true) const;
    /// Sets the first dataset of @p key (appended when absent) to the bytes
    /// @p data as an undefined value. True once set; false for empty @p data
    /// (checked before the program-id hook) or on failure.
    bool setIptcTagData(const char* key, const QByteArray& data, bool withProgramId = true) const;
    /// The bytes of the first dataset of @p key; empty when absent or on failure.
    QByteArray getIptcTagData(const char* key) const;
    /// The first dataset of @p key as text, decoded by the IPTC character-set
    /// rule (UTF-8 with the UTF-8 marker; without it UTF-8 when valid, else
    /// Latin-1); with @p replaceLineBreaks every line feed becomes a blank.
    /// Null when the key is absent or on failure.
    QString getIptcTagString(const char* key, bool replaceLineBreaks = false) const;
    /// Sets the first dataset of @p key (appended when absent) to @p value
    /// encoded as UTF-8, then marks the IPTC data as UTF-8 in
    /// "Iptc.Envelope.CharacterSet" (datasets already there that are not
    /// UTF-8 are converted from Latin-1 first when the marker is new). True
    /// once both are set; false on failure.
    bool setIptcTagString(const char* key, const QString& value, bool withProgramId = true) const;

    // ------------------------------------------------------------------
    // IPTC: repeatable string lists and data list
    // ------------------------------------------------------------------

    /// The values of every dataset of @p key, in their order, decoded by the
    /// IPTC character-set rule (see getIptcTagString()); with
    /// @p replaceLineBreaks every line feed becomes a blank.
    /// Empty when there is none or on failure.
    QStringList getIptcTagsStringList(const char* key, bool replaceLineBreaks = false) const;
    /// Removes the datasets of @p key whose value is in @p oldEntries or in
    /// @p newEntries, then appends one dataset per entry of @p newEntries, each
    /// cut to at most @p maxLength bytes of UTF-8 at a character boundary, and
    /// marks the IPTC data as UTF-8 (as setIptcTagString() does).
    /// Other datasets stay in place. True once done; false on failure, with
    /// the IPTC data unchanged.
    bool setIptcTagsStringList(const char* key, int maxLength, const QStringList& oldEntries,
                               const QStringList& newEntries, bool withProgramId = true) const;
    /// Every "Iptc.Application2.Keywords" value, decoded by the IPTC
    /// character-set rule; empty on failure.
    QStringList getIptcKeywords() const;
    /// As setIptcTagsStringList() for "Iptc.Application2.Keywords", limit 64 bytes.
    bool setIptcKeywords(const QStringList& oldKeywords, const QStringList& newKeywords,
                         bool withProgramId = true) const;
    /// Every "Iptc.Application2.Subject" value, decoded by the IPTC
    /// character-set rule; empty on failure.
    QStringList getIptcSubjects() const;
    /// Replaces subjects ("Iptc.Application2.Subject", limit 236 bytes): removes the
    /// stored entries found in @p oldSubjects only, appends @p newSubjects and
    /// marks the IPTC data as UTF-8. True once done; false on failure.
    bool setIptcSubjects(const QStringList& oldSubjects, const QStringList& newSubjects,
                         bool withProgramId = true) const;
    /// Every "Iptc.Application2.SuppCategory" value, decoded by the IPTC
    /// character-set rule; empty on failure.
    QStringList getIptcSubCategories() const;
    /// Replaces supplemental categories ("Iptc.Application2.SuppCategory",
    /// limit 32 bytes) as setIptcSubjects() does. True once done; false on failure.
    bool setIptcSubCategories(const QStringList& oldCategories, const QStringList& newCategories,
                              bool withProgramId = true) const;
    /// Every IPTC dataset as key and printable value (line feeds as blanks,
    /// repeated keys joined with ", ", "Iptc.Envelope.CharacterSet" as the
    /// name of the detected character set). A non-empty @p groupFilter keeps
    /// only the records named in it or, with @p invertFilter, only the others.
    /// Empty when there is no IPTC data or on failure.
    TagValueMap getIptcTagsDataList(const QStringList& groupFilter = QStringList(), bool invertFilter = false) const;

    // ------------------------------------------------------------------
    // XMP: packet and simple properties
    // ------------------------------------------------------------------

    /// True when the XMP data holds at least one property.
    bool hasXmp() const;
    /// Removes every XMP property. True; false (and a report) on failure.
    bool clearXmp() const;
    /// The XMP data serialised as a compact packet; empty when there is no
    /// XMP or on failure.
    QByteArray getXmp() const;
    /// Replaces the XMP data by the properties decoded from @p packet. True
    /// when the packet was decoded; false for an empty or undecodable packet.
    bool setXmp(const QByteArray& packet) const;
    /// The printed value of the first property with the key @p xmpTagName
    /// (for example "Xmp.xmp.CreatorTool"), decoded as UTF-8, line feeds
    /// replaced by blanks when @p replaceLineBreaks; null when there is none
    /// or on failure.
    QString getXmpTagString(const char* xmpTagName, bool replaceLineBreaks = false) const;
    /// Sets the first property with the key @p xmpTagName (appending one when
    /// there is none) to the simple text @p value. True on success.
    bool setXmpTagString(const char* xmpTagName, const QString& value, bool withProgramId = true) const;
    /// Appends a new property with the key @p xmpTagName: the text @p value
    /// for TextTag, an empty Bag or structure (the value unused) for BagTag or
    /// StructTag. Properties already under that key stay, and look-ups still
    /// find the first of them. True when a property was added; false for any
    /// other @p type and on failure.
    bool setXmpTagString(const char* xmpTagName, const QString& value, XmpTagType type,
                         bool withProgramId = true) const;
    /// Removes the first property with the key @p xmpTagName. True when one
    /// was removed; false when there was none or on failure.
    bool removeXmpTag(const char* xmpTagName, bool withProgramId = true) const;

    // ------------------------------------------------------------------
    // XMP: language alternatives, arrays, typed values and data list
    // ------------------------------------------------------------------

    /// Every alternative of the first language-alternative property whose key
    /// is exactly @p xmpTagName, language code to text, line feeds in the
    /// texts replaced by blanks when @p replaceLineBreaks; empty when there is
    /// none or on failure.
    LangTextMap getXmpTagStringListLangAlt(const char* xmpTagName, bool replaceLineBreaks = false) const;
    /// Replaces the property @p xmpTagName by a language alternative holding
    /// exactly @p alternatives; an empty map only removes the property. True
    /// on success.
    bool setXmpTagStringListLangAlt(const char* xmpTagName, const LangTextMap& alternatives,
                                    bool withProgramId = true) const;
    /// The text for @p language (exact code; empty means "x-default") of the
    /// language-alternative properties with the key @p xmpTagName; null when
    /// there is none or on failure.
    QString getXmpTagStringLangAlt(const char* xmpTagName, const QString& language,
                                   bool replaceLineBreaks = false) const;
    /// Writes @p value as the alternative for @p language ("x-default" when
    /// empty), keeping the property's other languages; the property moves to
    /// the end of the XMP data. True on success.
    bool setXmpTagStringLangAlt(const char* xmpTagName, const QString& value, const QString& language,
                                bool withProgramId = true) const;

    /// The items of the ordered array (Seq) @p xmpTagName; empty when the
    /// first property with that key is missing or not a Seq, or on failure.
    QStringList getXmpTagStringSeq(const char* xmpTagName, bool replaceLineBreaks = false) const;
    /// Sets the first property @p xmpTagName to a Seq of @p items in their
    /// order; an empty list removes the property. True on success.
    bool setXmpTagStringSeq(const char* xmpTagName, const QStringList& items, bool withProgramId = true) const;
    /// The items of the unordered array (Bag) @p xmpTagName; empty when the
    /// first property with that key is missing or not a Bag, or on failure.
    QStringList getXmpTagStringBag(const char* xmpTagName, bool replaceLineBreaks = false) const;
    /// Sets the first property @p xmpTagName to a Bag of @p items in their
    /// order; an empty list removes the property. True on success.
    bool setXmpTagStringBag(const char* xmpTagName, const QStringList& items, bool withProgramId = true) const;
    /// Writes the Bag @p xmpTagName as @p items followed by the stored items
    /// not among them. The result of the Bag write.
    bool addToXmpTagStringBag(const char* xmpTagName, const QStringList& items, bool withProgramId = true) const;
    /// Writes the Bag @p xmpTagName without the stored items found in
    /// @p items (exact, case-sensitive); removes it when nothing is left. The
    /// result of the Bag write.
    bool removeFromXmpTagStringBag(const char* xmpTagName, const QStringList& items, bool withProgramId = true) const;

    /// The keywords ("Xmp.dc.subject" Bag); empty when there are none.
    QStringList getXmpKeywords() const;
    /// Adds @p items to the keywords (stored ones are kept). True on success.
    bool setXmpKeywords(const QStringList& items, bool withProgramId = true) const;
    /// Removes @p items from the keywords. True on success.
    bool removeXmpKeywords(const QStringList& items, bool withProgramId = true);
    /// The supplemental categories ("Xmp.photoshop.SupplementalCategories" Bag).
    QStringList getXmpSubCategories() const;
    /// Adds @p items to the supplemental categories. True on success.
    bool setXmpSubCategories(const QStringList& items, bool withProgramId = true) const;
    /// Removes @p items from the supplemental categories. True on success.
    bool removeXmpSubCategories(const QStringList& items, bool withProgramId = true);
    /// The subject codes ("Xmp.iptc.SubjectCode" Bag).
    QStringList getXmpSubjects() const;
    /// Adds @p items to the subject codes. True on success.
    bool setXmpSubjects(const QStringList& items, bool withProgramId = true) const;
    /// Removes @p items from the subject codes. True on success.
    bool removeXmpSubjects(const QStringList& items, bool withProgramId = true);

    /// The first property with the key @p xmpTagName as a typed value: an int
    /// for integer types, a double or (with @p rationalAsPair) a list of
    /// numerator and denominator for rationals (a null double for a zero
    /// denominator), a string for text (line feeds replaced by blanks when
    /// @p replaceLineBreaks), a date-time for dates and times, a string list
    /// for arrays, a map of language to text for language alternatives.
    /// Invalid when there is none, for other types and on failure.
    QVariant getXmpTagVariant(const char* xmpTagName, bool rationalAsPair = false,
                              bool replaceLineBreaks = false) const;
    /// Every XMP property by key with its printed value (language prefix
    /// dropped, line feeds replaced by blanks; values of a repeated key joined
    /// with ", "). With a non-empty @p groupFilter, only keys whose group (the
    /// part after "Xmp.") is in it, or with @p invertFilter only those whose
    /// group is not. Empty when there is no XMP or on failure.
    TagValueMap getXmpTagsDataList(const QStringList& groupFilter = QStringList(), bool invertFilter = false) const;

    // ------------------------------------------------------------------
    // Image properties: orientation
    // ------------------------------------------------------------------

    /// The orientation from the first source holding one: the XMP
    /// "Xmp.tiff.Orientation" number, the two maker-note rotations (76 gives
    /// OrientationRightTop, 82 OrientationLeftBottom, others
    /// OrientationTopLeft), "Exif.Image.Orientation". Stored values are
    /// returned without a range check; OrientationUnspecified when there is
    /// none or on failure.
    ImageOrientation getImageOrientation() const;
    /// Writes @p orientation to Exif and XMP, removes the maker-note
    /// rotations and composes an existing Exif thumbnail orientation with it.
    /// False, with nothing written, for a value outside 0 to 8; false on
    /// failure; true otherwise.
    bool setImageOrientation(ImageOrientation orientation, bool withProgramId = true) const;

    // ------------------------------------------------------------------
    // Image properties: date and time
    // ------------------------------------------------------------------

    /// The date and time the picture was taken, from the first usable of the
    /// Exif, then XMP (video properties included), then IPTC sources; an
    /// invalid QDateTime when there is none or on failure. An Exif or IPTC
    /// source gives its wall-clock time as a local time; an XMP source as it
    /// is written (with its zone and fraction, if any).
    QDateTime getImageDateTime() const;
    /// The date and time of the source getImageDateTime() reads, with what
    /// the file records beside it: the sub-seconds ("SubSecTime*" of an Exif
    /// date, the fraction of an XMP date) and the offset from UTC (the
    /// matching Exif "OffsetTime*", the XMP date's zone, the IPTC time's
    /// offset). When an offset is recorded, timeSpec() is Qt::OffsetFromUTC
    /// (Qt::UTC for a zero offset) and offsetFromUtc() gives it; when none is,
    /// the wall-clock time as a Qt::LocalTime. An invalid QDateTime when
    /// there is no date or on failure.
    QDateTime getImageDateTimeWithOffset() const;
    /// Writes @p dateTime to every creation key of Exif ("yyyy:MM:dd hh:mm:ss"),
    /// XMP (ISO 8601) and IPTC (ISO date and time), and to the digitization
    /// keys too with @p includeDigitized, as one instant. A @p dateTime with
    /// an offset (or in UTC, or in a time zone) is written as its wall-clock
    /// time with that offset in whole minutes: Exif "OffsetTime",
    /// "OffsetTimeOriginal" (and "OffsetTimeDigitized"), the zone of the XMP
    /// dates, the offset of the IPTC times. A local time writes no offset in
    /// Exif and XMP (older Exif offsets of the written dates are removed),
    /// and this machine's offset at that date in IPTC, whose times always
    /// hold one. "Xmp.video.DateUTC" gets the instant in UTC. Milliseconds
    /// go to Exif "SubSecTime*" (removed when there are none) and to the XMP
    /// fraction. False for an invalid @p dateTime (before the program-id
    /// hook) and on failure; true otherwise.
    bool setImageDateTime(const QDateTime& dateTime, bool includeDigitized = false, bool withProgramId = true) const;
    /// The date and time the picture was digitized, from Exif, XMP or IPTC.
    /// When there is none: getImageDateTime() with @p useCreationIfMissing,
    /// else an invalid QDateTime.
    QDateTime getDigitizationDateTime(bool useCreationIfMissing = false) const;
    /// The date and time of the source getDigitizationDateTime() reads, with
    /// its sub-seconds and offset as getImageDateTimeWithOffset() gives them.
    /// When there is none: getImageDateTimeWithOffset() with
    /// @p useCreationIfMissing, else an invalid QDateTime.
    QDateTime getDigitizationDateTimeWithOffset(bool useCreationIfMissing = false) const;

    // ------------------------------------------------------------------
    // Image properties: dimensions, colour workspace, program identity
    // ------------------------------------------------------------------

    /// The pixel size the metadata records: the first complete pair of the
    /// Exif pixel dimensions, the Exif image width and length, the XMP TIFF
    /// sizes and the XMP Exif pixel dimensions. QSize(-1, -1) when no pair is
    /// complete or on failure.
    QSize getImageDimensions() const;
    /// Writes @p size to the Exif and XMP size tags. True once done; false on
    /// failure.
    bool setImageDimensions(const QSize& size, bool withProgramId = true) const;
    /// The colour workspace from the Exif colour space (else the XMP one),
    /// the interoperability index and the camera's colour tags.
    /// ColorSpaceUnspecified when nothing tells it.
    ImageColorWorkSpace getImageColorWorkSpace() const;
    /// Writes @p workspace to the Exif and XMP colour space. True once done;
    /// false on failure.
    bool setImageColorWorkSpace(ImageColorWorkSpace workspace, bool withProgramId = true) const;
    /// Records the writing application as "<program>-<version>" in the Exif
    /// processing software and XMP TIFF software, in the Exif software and
    /// XMP creator tool only where they are absent (the creator tool only in
    /// XMP that is not empty), and as program and version in IPTC (text
    /// other than plain ASCII as UTF-8, with the UTF-8 marker set in
    /// "Iptc.Envelope.CharacterSet"). Does not call setProgramId(): an
    /// override of that hook calls this. True once done; false on failure.
    bool setImageProgramId(const QString& program, const QString& version) const;

    // ------------------------------------------------------------------
    // GPS position
    // ------------------------------------------------------------------

    /// The altitude in metres (negative below sea level) into @p altitude,
    /// from XMP, else Exif. True when found; false (the output 0 or partly
    /// computed) when absent, for a zero denominator or a null pointer.
    bool getGPSAltitude(double* altitude) const;
    /// The signed latitude in decimal degrees (negative south) into
    /// @p latitude, from the XMP coordinate text, else the Exif triple and its
    /// reference. True when found; false when absent, malformed or for a
    /// null pointer.
    bool getGPSLatitudeNumber(double* latitude) const;
    /// The signed longitude (negative west), as getGPSLatitudeNumber().
    bool getGPSLongitudeNumber(double* longitude) const;
    /// The position: the altitude (0 when none is recorded), latitude and
    /// longitude. True when latitude and longitude were both found.
    bool getGPSInfo(double& altitude, double& latitude, double& longitude) const;
    /// The latitude as XMP decimal-minute text ("33,52.12800000S"); null when
    /// there is none.
    QString getGPSLatitudeString() const;
    /// The longitude as XMP decimal-minute text; null when there is none.
    QString getGPSLongitudeString() const;
    /// Sets the GPS version 2.0.0.0 and the map datum "WGS-84" in Exif and
    /// XMP (each replacing an earlier one). True once done; false on failure.
    bool initializeGPSInfo(bool withProgramId = true);
    /// Replaces every GPS tag by a fresh position: latitude and longitude in
    /// signed decimal degrees, altitude in metres. False, with nothing
    /// written, for a coordinate that is not a finite number; false on failure.
    bool setGPSInfo(double altitude, double latitude, double longitude, bool withProgramId = true);
    /// As above; the altitude is written only when @p altitude is not null.
    bool setGPSInfo(const double* altitude, double latitude, double longitude, bool withProgramId = true);
    /// As above, with latitude and longitude given as XMP coordinate texts
    /// ("51,30.5N"); false, with nothing written, when either does not parse.
    bool setGPSInfo(double altitude, const QString& latitude, const QString& longitude, bool withProgramId = true);
    /// Removes the whole Exif GPSInfo group and the XMP Exif schema's GPS
    /// properties. True once done (also when there were none); false on failure.
    bool removeGPSInfo(bool withProgramId = true);

    // ------------------------------------------------------------------
    // GPS coordinate conversions (pure functions, never fail)
    // ------------------------------------------------------------------

    /// @p value as a fraction whose denominator is 10^@p decimals reduced by
    /// powers of two (0.5 with 4 decimals gives 625/1250). Both results are
    /// clamped to the 32-bit signed range; the denominator is positive. A
    /// non-finite value, or a count of decimals whose power of ten is not a
    /// finite positive double, gives 0/1.
    static void convertToRational(double value, long* numerator, long* denominator, int decimals);
    /// @p value as a fraction with a small numerator for its fractional part
    /// (3.14159265 gives 355/113). When that fraction would not fit in 32 bits
    /// (a tiny fractional part or a large whole part), the result is
    /// convertToRational() with 5 decimals. A whole @p value gives n/1, n
    /// clamped to the range of long. Non-finite values give 0/1.
    static void convertToRationalSmallDenominator(double value, long* numerator, long* denominator);
    /// XMP coordinate text ("51,30,15N" or "51,30.5N") from an Exif triple of
    /// rationals and a direction letter; null for a zero denominator.
    static QString convertToGPSCoordinateString(long degreesNumerator, long degreesDenominator, long minutesNumerator,
                                                long minutesDenominator, long secondsNumerator, long secondsDenominator,
                                                char direction);
    /// XMP coordinate text ("33,52.12800000S") from signed decimal degrees;
    /// null outside -360 to 360 and for NaN.
    static QString convertToGPSCoordinateString(bool forLatitude, double decimalDegrees);
    /// Exif triple and direction letter from XMP coordinate text (decimal
    /// minutes become a fraction over 1000000). The letter is stored first;
    /// false, with the other outputs untouched, when the text has neither
    /// coordinate shape.
    static bool convertFromGPSCoordinateString(const QString& text, long* degreesNumerator, long* degreesDenominator,
                                               long* minutesNumerator, long* minutesDenominator, long* secondsNumerator,
                                               long* secondsDenominator, char* direction);
    /// Signed decimal degrees (negative south and west) from XMP coordinate
    /// text; false, with @p decimalDegrees untouched, when it does not parse.
    static bool convertFromGPSCoordinateString(const QString& text, double* decimalDegrees);
    /// Degrees, minutes, seconds and letter from XMP coordinate text; false
    /// when the text has neither coordinate shape.
    static bool convertToUserPresentableNumbers(const QString& text, int* degrees, int* minutes, double* seconds,
                                                char* direction);
    /// Degrees, minutes, seconds and letter from signed decimal degrees; no
    /// range check, degrees and minutes clamped to the range of int. A
    /// non-finite value gives 0, 0 and 0.0 (with the letter of its sign).
    static void convertToUserPresentableNumbers(bool forLatitude, double decimalDegrees, int* degrees, int* minutes,
                                                double* seconds, char* direction);

    // ------------------------------------------------------------------
    // Thumbnails and the IPTC preview
    // ------------------------------------------------------------------

    /// The Exif thumbnail, turned upright by the thumbnail's orientation (or
    /// else the image's) when @p turnUpright is true. A null image when there
    /// is no thumbnail Qt can decode; also, with a report and before any
    /// pixel is allocated, when its header declares more than 256 megapixels
    /// (16384 x 16384, 1 GiB decoded: far beyond any real thumbnail or
    /// preview) or no size.
    QImage getExifThumbnail(bool turnUpright) const;
    /// Turns @p image upright for the Exif @p orientation. True when the
    /// image was transformed; false, image untouched, for 0 and 1.
    bool rotateExifQImage(QImage& image, ImageOrientation orientation) const;
    /// Stores @p thumbnail as the Exif thumbnail (a JPEG at Qt's default
    /// quality, replacing the old one); a null image removes the thumbnail.
    /// True on success; false when the image cannot be encoded.
    bool setExifThumbnail(const QImage& thumbnail, bool withProgramId = true) const;
    /// Removes the Exif thumbnail and its tags. True on success.
    bool removeExifThumbnail() const;
    /// Stores @p thumbnail as a JPEG in the first TIFF sub-image directory,
    /// replacing that directory; the Exif thumbnail is removed first. Needs
    /// "Exif.Image.NewSubfileType" set to 0 (main image). False when the
    /// marker is wrong (with a report) and for a null image, which leaves
    /// the old sub-image removed.
    bool setTiffThumbnail(const QImage& thumbnail, bool withProgramId = true) const;

    /// Decodes the preview stored in the IPTC block into @p preview. True
    /// when that gave an image; false when there is none or it is not
    /// decodable, and (with a report, nothing decoded) when it declares more
    /// pixels than getExifThumbnail() accepts. @p preview is left as it was
    /// when false.
    bool getImagePreview(QImage& preview) const;
    /// Stores @p preview in the IPTC block as a JPEG at Qt's default quality,
    /// with its format (11, JFIF) and version (1); a null image removes the
    /// three datasets. True on success; false when it cannot be stored.
    virtual bool setImagePreview(const QImage& preview, bool withProgramId = true) const;

    // ------------------------------------------------------------------
    // The setter hook
    // ------------------------------------------------------------------

    // The virtual members are declared in their published slot order:
    // destructor, load, setImagePreview, setProgramId. Moving one breaks
    // binaries built against the library.

    /// Hook called first by every setter with its withProgramId argument.
    /// Override it to record the writing application; return false to veto
    /// the change. This implementation does nothing and returns true.
    virtual bool setProgramId(bool on = true) const;

    // ------------------------------------------------------------------
    // Fields photo managers edit: rating, label, title, description,
    // hierarchical keywords, regions, GPS position update
    // ------------------------------------------------------------------

    /// The values of the star rating.
    enum ImageRating : int
    {
        RatingUnset = -2, ///< no rating recorded (only given by getImageRating())
        RatingRejected = -1, ///< the picture is rejected
        RatingUnrated = 0, ///< recorded as not rated
        RatingMaximum = 5 ///< five stars; 1 to 5 are the stars
    };

    /// The star rating from the first source holding a usable one:
    /// "Xmp.xmp.Rating" (a real number, rounded), "Exif.Image.Rating" (0 to
    /// 5), "Exif.Image.RatingPercent" and "Xmp.MicrosoftPhoto.Rating" (0 to
    /// 100: 1-12 one star, 13-37 two, 38-62 three, 63-87 four, 88-100 five).
    /// A stored value outside its range is passed over. RatingRejected (-1),
    /// 0 to 5, or RatingUnset when none is recorded or on failure.
    int getImageRating() const;
    /// Writes @p rating (-1 rejected, 0 unrated, 1 to 5 stars) to all four
    /// tags: "Xmp.xmp.Rating" as the number, "Exif.Image.Rating" 0 to 5,
    /// the two percent tags as 0, 1, 25, 50, 75 or 99. The Exif and percent
    /// scales have no rejected value: a rejected picture is unrated there.
    /// False, with nothing written and the hook not called, for a value
    /// outside -1 to 5; false on failure; true otherwise.
    bool setImageRating(int rating, bool withProgramId = true) const;

    /// The colour label ("Xmp.xmp.Label", free text such as "Red"); null
    /// when there is none or on failure.
    QString getImageColorLabel() const;
    /// Writes @p label to "Xmp.xmp.Label"; an empty @p label removes it.
    /// True once done; false on failure.
    bool setImageColorLabel(const QString& label, bool withProgramId = true) const;

    /// The title. With an empty @p language (or "x-default"): the
    /// "x-default" alternative of "Xmp.dc.title" (the only or first
    /// alternative when there is no "x-default"), else the IPTC object name
    /// ("Iptc.Application2.ObjectName") when the XMP holds no title. With
    /// another @p language: that exact alternative, else the default title.
    /// Null when there is none or on failure.
    QString getImageTitle(const QString& language = QString()) const;
    /// Writes @p title as the alternative for @p language ("x-default" when
    /// empty) of "Xmp.dc.title", keeping the other languages. The default
    /// text, which IPTC holds too, is the "x-default" alternative; it is
    /// written also when the title had no "x-default" yet. When the default
    /// changes, the IPTC object name becomes @p title too (UTF-8, cut to 64
    /// bytes on a character boundary). An empty @p title removes that
    /// alternative (and, for the default, the IPTC object name). True once
    /// done; false on failure.
    bool setImageTitle(const QString& title, const QString& language = QString(), bool withProgramId = true) const;

    /// The description (caption), read in the order of the Metadata Working
    /// Group's guidelines. With an empty @p language (or "x-default"):
    /// "Exif.Image.ImageDescription" when it holds text other than blanks
    /// and cameras' default texts (Exif has no checksum, so a program that
    /// knows only Exif may have changed it last); else the "x-default"
    /// alternative of "Xmp.dc.description" (the only or first alternative
    /// when there is no "x-default"); else the IPTC caption
    /// ("Iptc.Application2.Caption") when the XMP holds none. With another
    /// @p language: that exact XMP alternative, else the default text. Null
    /// when there is none or on failure.
    QString getImageDescription(const QString& language = QString()) const;
    /// Writes @p description as the alternative for @p language of
    /// "Xmp.dc.description", as setImageTitle() does; when the default
    /// changes, also "Exif.Image.ImageDescription" (as UTF-8, the guidelines'
    /// rule for Exif text; plain ASCII is the same either way) and the IPTC
    /// caption (UTF-8, cut to 2000 bytes on a character boundary). An empty
    /// @p description removes them. The Exif user comment is left as it is.
    /// True once done; false on failure.
    bool setImageDescription(const QString& description, const QString& language = QString(),
                             bool withProgramId = true) const;

    /// The hierarchical keywords ("Xmp.lr.hierarchicalSubject" Bag), each a
    /// path from the root with "|" between the levels ("Places|France|Paris").
    /// Empty when there are none or on failure.
    QStringList getImageHierarchicalKeywords() const;
    /// Replaces the hierarchical keywords by @p keywords (repeated entries
    /// once; an empty list removes them) and keeps the flat keywords holding
    /// the leaves, as photo managers expect: the last level of each path is
    /// added to "Xmp.dc.subject" and to the IPTC keywords where it is
    /// missing, and the leaves of the paths that are gone are taken out of
    /// both unless a remaining path ends in them. Other flat keywords stay.
    /// False, with nothing written and the hook not called, when an entry
    /// is empty or has an empty level ("a||b", "|a"); false on failure.
    bool setImageHierarchicalKeywords(const QStringList& keywords, bool withProgramId = true) const;

    /// The regions (faces, pets, focus areas...) of the MWG region schema
    /// ("Xmp.mwg-rs.Regions"), in their stored order; when there are none,
    /// the people of Microsoft's People schema ("Xmp.MP.RegionInfo"), typed
    /// "Face". A region whose area is missing, not normalised ("stArea:unit"
    /// other than "normalized") or not a number is left out. Areas are in
    /// the stored image's frame (see PictavoRegion). Empty when there are
    /// none or on failure.
    PictavoRegionList getImageRegions() const;
    /// The pixel size the MWG regions were drawn on
    /// ("mwg-rs:AppliedToDimensions"); invalid when none is recorded or on
    /// failure.
    QSize getImageRegionsDimensions() const;
    /// Replaces the MWG region information by @p regions, with
    /// @p appliedToDimensions (the stored image's pixel size; when invalid,
    /// getPixelSize() of the last load, and none when that is invalid too).
    /// A region given as it was read keeps the stored fields PictavoRegion
    /// does not carry (a focus usage, a bar code value, extensions); the
    /// others lose theirs. An empty list removes the MWG regions. Microsoft
    /// People regions are left as they are. False, with nothing written and the hook not
    /// called, for an area that is not finite, has a negative size or lies
    /// outside 0 to 1; false on failure; true otherwise.
    bool setImageRegions(const PictavoRegionList& regions, const QSize& appliedToDimensions = QSize(),
                         bool withProgramId = true) const;

    /// Changes the GPS position but keeps every other GPS tag (time and date
    /// stamps, image direction, speed, track...), unlike setGPSInfo(): the
    /// latitude, longitude and their references are replaced in Exif and
    /// XMP in the forms setGPSInfo() writes, and so are the altitude and its
    /// reference when @p altitude is not null (else the stored altitude
    /// stays). The map datum becomes "WGS-84", the datum of the position
    /// given; the GPS version is written only when there is none. False,
    /// with nothing written and the hook not called, for a coordinate that
    /// is not a finite number; false on failure; true otherwise.
    bool updateGPSInfo(const double* altitude, double latitude, double longitude, bool withProgramId = true) const;
    /// As above, with an altitude.
    bool updateGPSInfo(double altitude, double latitude, double longitude, bool withProgramId = true) const;

    // ------------------------------------------------------------------
    // Tag dictionary
    // ------------------------------------------------------------------

    /// The engine's title (short label) of the Exif tag @p exifTagName; null
    /// when the engine rejects the key (with a report).
    QString getExifTagTitle(const char* exifTagName);
    /// The engine's description of the Exif tag @p exifTagName; null when the
    /// engine rejects the key (with a report).
    QString getExifTagDescription(const char* exifTagName);
    /// The engine's title of the IPTC dataset @p iptcTagName; null when the
    /// engine rejects the key (with a report).
    QString getIptcTagTitle(const char* iptcTagName);
    /// The engine's description of the IPTC dataset @p iptcTagName; null when
    /// the engine rejects the key (with a report).
    QString getIptcTagDescription(const char* iptcTagName);
    /// The engine's title of the XMP property @p xmpTagName; null when the
    /// engine does not know it (a report when it rejects the key).
    QString getXmpTagTitle(const char* xmpTagName);
    /// The engine's description of the XMP property @p xmpTagName; null when
    /// the engine does not know it (a report when it rejects the key).
    QString getXmpTagDescription(const char* xmpTagName);

    /// Every standard (non maker-note) Exif tag the engine knows: key to
    /// name, title and description. Empty on failure.
    TagDescriptionMap getStdExifTagsList() const;
    /// Every maker-note Exif tag the engine knows, as getStdExifTagsList().
    /// Empty on failure.
    TagDescriptionMap getMakernoteTagsList() const;
    /// Every IPTC envelope and application-record dataset the engine knows:
    /// key to name, title and description. Empty on failure.
    TagDescriptionMap getIptcTagsList() const;
    /// The properties of the common XMP schemas (Dublin Core, XMP basic and
    /// rights, Photoshop, Camera Raw, Exif, IPTC Core and Extension, PLUS, the
    /// region and Darwin Core schemas...): key to name, title and description.
    /// A schema the engine cannot list is reported and left out.
    TagDescriptionMap getXmpTagsList() const;

private:
    /// Adds the properties of the XMP schema @p prefix to @p tags; returns how
    /// many it added (those added before a failure stay).
    int collectXmpSchemaTags(const QString& prefix, TagDescriptionMap& tags) const;

public:
    class Private;

private:
    Private* const d;

    // PictavoPreviews(const Pictavo&) takes the container's Exif and XMP from
    // its private record instead of reading the file's metadata again.
    friend class PictavoPreviews;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Pictavo::SaveTargets)
Q_DECLARE_OPERATORS_FOR_FLAGS(Pictavo::MetadataFamilies)

} // namespace PictavoIface

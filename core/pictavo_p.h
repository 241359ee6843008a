#pragma once

#include <pictavo/pictavo.h>

#include "core/enginecompat_p.h"
#include "core/guard_p.h"
#include "core/qtcompat_p.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QSize>
#include <QString>

#include <string>

class QFileInfo;
class QSaveFile;

namespace PictavoIface
{

/// Text as the engine takes it for Exif: Latin-1, ending at the first NUL as
/// a C string does.
inline std::string latin1Text(const QString& text)
{
    return std::string(text.toLatin1().constData());
}

/// Text as the engine takes it for IPTC and XMP: UTF-8, ending at the first
/// NUL as a C string does.
inline std::string utf8Text(const QString& text)
{
    return std::string(text.toUtf8().constData());
}

/// Exif text of a date-time, as the date tags hold it ("yyyy:MM:dd
/// hh:mm:ss"). Formatted in the C locale: Qt 5 formats a pattern with the
/// system locale's digits (Arabic-Indic ones under an Arabic locale).
inline std::string exifDateTimeText(const QDateTime& dateTime)
{
    return latin1Text(QLocale::c().toString(dateTime, QStringLiteral("yyyy:MM:dd hh:mm:ss")));
}

/// Sets IPTC dataset @p key to @p text in UTF-8 and marks the IPTC data as
/// UTF-8 (ESC % G in "Iptc.Envelope.CharacterSet"), the rule of every IPTC
/// text write. The marker is a string value of its own, so it holds the three
/// bytes whatever type a dataset already there had.
void setIptcUtf8Text(Exiv2::IptcData& iptc, const char* key, const QString& text);

/// The context message of an XMP look-up by key, naming the key.
QString xmpFindKeyContext(const char* key);

/// One image's metadata, shared copy-on-write between containers and
/// PictavoData values (atomic reference count).
class MetadataSnapshot : public QSharedData
{
public:
    void clear()
    {
        comment.clear();
        exif.clear();
        iptc.clear();
        xmp.clear();
    }

    QByteArray       comment; ///< file-level comment, byte for byte
    Exiv2::ExifData  exif;
    Exiv2::IptcData  iptc;
    Exiv2::XmpData   xmp;     ///< datums, raw packet and use-packet flag
};

/// The private record of one container.
class Pictavo::Private
{
public:
    Private();

    /// The detaching access to the snapshot: a shared snapshot is copied
    /// first, so that a change is never seen by another holder. Every
    /// accessor, reads included, goes through here.
    MetadataSnapshot& snapshot() { return *data; }

    QByteArray&      comment() { return snapshot().comment; }
    Exiv2::ExifData& exif()    { return snapshot().exif; }
    Exiv2::IptcData& iptc()    { return snapshot().iptc; }
    Exiv2::XmpData&  xmp()     { return snapshot().xmp; }

    /// The snapshot read in place, without detaching: only for the writing
    /// step of saving, which must not copy the whole metadata.
    const MetadataSnapshot& snapshotInPlace() const { return *data.constData(); }

    /// The engine-error report of the block operations: a "From file <path>"
    /// line at @p type first when the metadata came from a file, then the
    /// usual report line. For the report argument of guarded().
    auto reportNotingFile(QtMsgType type) const
    {
        return [this, type](const QString& context, const Exiv2::Error& error) {
            noteFromFile(type);
            reportEngineError(context, error);
        };
    }
    void noteFromFile(QtMsgType type) const;

    /// Fills the snapshot and format facts from an opened, read image,
    /// moving its metadata out (the image is left without it).
    void takeFrom(Exiv2::Image& image);

    /// Saving steps (core/saving.cpp). @p file is the image's file
    /// information; writeMetadataInto moves the snapshot into @p image, an
    /// engine image held in memory, writes it and commits its bytes to
    /// @p output.
    bool writeToImage(const QFileInfo& file) const;
    bool writeToSidecar(const QFileInfo& file) const;
    bool writeMetadataInto(Exiv2::Image& image, const QFileInfo& file, QSaveFile& output) const;

    bool    writeRawFiles = false;
    bool    updateFileTimeStamp = false;
    bool    useXMPSidecar4Reading = false;
    int     metadataWritingMode = Pictavo::ImageOnly;
    QString filePath;
    QSize   pixelSize{-1, -1};
    QString mimeType;
    QSharedDataPointer<MetadataSnapshot> data;
};

} // namespace PictavoIface

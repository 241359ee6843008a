// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <pictavo/pictavo.h>

#include "core/enginecompat_p.h"
#include "core/guard_p.h"
#include "core/text_p.h" // the text rules every member follows
#include "core/qtcompat_p.h"

#include <QByteArray>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <string>

class QFileInfo;
class QIODevice;

namespace PictavoIface
{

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

    QByteArray comment; ///< file-level comment, byte for byte
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp; ///< datums, raw packet and use-packet flag
};

/// The private record of one container.
class Pictavo::Private
{
    /// Records a caught exception's reason in errorString().
    struct ErrorRecorder
    {
        const Private* d;
        void operator()(const QString& context, const Exiv2::Error& error) const
        {
            d->setCaughtError(context, QString::fromLocal8Bit(error.what()));
        }
        void operator()(const QString& context, const char* what) const
        {
            d->setCaughtError(context, QString::fromLocal8Bit(what));
        }
    };

public:
    Private();

    /// The record of @p meta, for the tests only: they place engine values
    /// that no file or packet can carry (typed or valueless XMP entries).
    /// Inline, so the library exports nothing for it.
    static Private& of(const Pictavo& meta) { return *meta.d; }

    /// The detaching access to the snapshot: a shared snapshot is copied
    /// first, so that a change is never seen by another holder. Every
    /// accessor, reads included, goes through here.
    MetadataSnapshot& snapshot() { return *data; }

    QByteArray& comment() { return snapshot().comment; }
    Exiv2::ExifData& exif() { return snapshot().exif; }
    Exiv2::IptcData& iptc() { return snapshot().iptc; }
    Exiv2::XmpData& xmp() { return snapshot().xmp; }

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

    /// guarded() and guardedStep() of the container's operations: the same
    /// report lines, and the reason of a caught exception also goes to
    /// errorString() ("<file>: <context>: <the engine's message>").
    template <typename Result, typename Work, typename Report = EngineErrorReport>
    Result guarded(const QString& context, Result neutral, Work&& work,
                   Report report = &reportEngineError) const noexcept
    {
        return guardedRecording(context, std::move(neutral), std::forward<Work>(work), report, ErrorRecorder{this});
    }
    template <typename Work>
    bool guardedStep(const QString& context, Work&& work) const noexcept
    {
        return guarded(context, false, [&]() {
            std::forward<Work>(work)();
            return true;
        });
    }

    /// Sets errorString() to "<file>: <cause>", the file being the one a save
    /// is writing, else the container's path (just the cause when neither).
    void setError(const QString& cause) const;
    /// The file errorString() names: the file being saved, else the path.
    QString errorFile() const;
    /// setError() of "<context>: <what>", the file left out of @p what
    /// when the engine's message begins with it.
    void setCaughtError(const QString& context, QString what) const;

    /// Saving steps (core/saving.cpp). @p file is the image's file
    /// information; the sidecar is named after its path.
    bool writeToImage(const QFileInfo& file) const;
    bool writeToSidecar(const QFileInfo& file) const;
    /// Copies the snapshot into @p target (opened on the image being
    /// rewritten; its metadata not read yet) and has the engine write it,
    /// as every image save does; @p name names the image in the log lines.
    /// False when the format cannot hold any family (errorString() set).
    /// Engine errors are thrown to the caller's guard.
    bool writeMetadataInto(Exiv2::Image& target, const QString& name) const;

    /// Sidecar naming (core/sidecars.cpp). The sidecar a load of
    /// @p imagePath reads (it may not exist), and the one a save writes.
    QFileInfo sidecarToRead(const QString& imagePath) const;

    /// Reads @p device (open for reading) from its position to its end into
    /// @p bytes, waiting on a sequential device for the rest. A null result,
    /// or the cause of the failure ("the device is not open for reading",
    /// the device's own error...) (core/loading.cpp).
    static QString readDevice(QIODevice* device, QByteArray& bytes);
    QString sidecarToWrite(const QString& imagePath) const;

    /// The sidecar path this container merged at its last load (empty when
    /// none was read): a sidecar written there holds exactly the container's
    /// XMP, while any other sidecar keeps what the container never loaded.
    QString loadedSidecar;

    mutable QString errorString;
    /// What the last save did: Pictavo::SaveTargets and Pictavo::MetadataFamilies.
    mutable int savedTargets = 0;
    mutable int unsavedFamilies = 0;
    /// The file a save is writing now, named by errorString().
    mutable QString fileBeingSaved;
    /// Within one save: the families holding data that the image's format
    /// cannot hold, and the notes of a successful write for errorString().
    mutable int imageCannotHold = 0;
    mutable QStringList saveNotes;

    bool writeRawFiles = false;
    bool updateFileTimeStamp = false;
    bool useXMPSidecar4Reading = false;
    bool readBaseNameSidecar = false;
    Pictavo::SidecarName sidecarNameForWriting = Pictavo::SidecarOfFileName;
    int metadataWritingMode = Pictavo::ImageOnly;
    QString filePath;
    QSize pixelSize{-1, -1};
    QString mimeType;
    QSharedDataPointer<MetadataSnapshot> data;
};

} // namespace PictavoIface

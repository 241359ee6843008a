// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the fuzz targets' seed corpus from generated files:
//   pictavo_fuzz_seeds OUTPUT_DIR
// makes OUTPUT_DIR/fuzz_load and OUTPUT_DIR/fuzz_previews (whole files of
// every format, with and without metadata), OUTPUT_DIR/fuzz_decoders (the
// Exif, IPTC and XMP blocks of those files, each behind the byte that picks
// its decoder) and OUTPUT_DIR/fuzz_gps (coordinate texts).

#include "fuzz/harness.h"

#include <QDir>
#include <QCoreApplication>

#include <cstdio>

namespace
{

bool writeSeed(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// A decoder seed: the selector byte, then the block; none for an empty block.
QByteArray decoderSeed(char selector, const QByteArray& block)
{
    return block.isEmpty() ? QByteArray() : selector + block;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: pictavo_fuzz_seeds OUTPUT_DIR\n");
        return 2;
    }
    PictavoIface::Pictavo::initializeExiv2();
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char* target : {"fuzz_load", "fuzz_previews", "fuzz_decoders", "fuzz_gps"})
        if (!root.mkpath(QLatin1String(target)))
            return 1;
    const QDir load(root.filePath(QStringLiteral("fuzz_load")));
    const QDir previews(root.filePath(QStringLiteral("fuzz_previews")));
    const QDir decoders(root.filePath(QStringLiteral("fuzz_decoders")));
    const QDir gps(root.filePath(QStringLiteral("fuzz_gps")));

    bool ok = true;
    int index = 0;
    for (const char* text : {"51,30,15N", "51,30.25N", "0,7.65W", "33,52.12800000S", "180,0,0E", "-1,60.5X"})
        ok = ok && writeSeed(gps, QStringLiteral("text%1").arg(index++), QByteArray(text));

    for (const QString& format : Harness::formats())
    {
        const QString name = format.toLower();
        const QByteArray rich = Harness::richFile(format);
        const QByteArray plain = format == QLatin1String("XMP")
                                     ? QByteArray()
                                     : Harness::encoded(Harness::picture(8, 6), format.toLatin1().constData());
        for (const QDir& dir : {load, previews})
        {
            ok = ok && !rich.isEmpty() && writeSeed(dir, name + QLatin1String("-rich"), rich);
            ok = ok && writeSeed(dir, name + QLatin1String("-plain"), plain);
        }

        PictavoIface::Pictavo container;
        container.loadFromData(rich);
        ok = ok && writeSeed(decoders, name + QLatin1String("-exif"), decoderSeed(0, container.getExifEncoded()));
        ok = ok && writeSeed(decoders, name + QLatin1String("-iptc"), decoderSeed(1, container.getIptc()));
        ok = ok && writeSeed(decoders, name + QLatin1String("-xmp"), decoderSeed(2, container.getXmp()));
    }
    PictavoIface::Pictavo::cleanupExiv2();
    return ok ? 0 : 1;
}

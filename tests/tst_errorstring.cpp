// SPDX-License-Identifier: GPL-2.0-or-later
// errorString(): the caller's reason beside the report lines, for setters
// whose text the engine cannot read, for engine errors caught by the guard
// and for loading; when it is set and when it is cleared.

#include "testsupport.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using namespace TestSupport;

class ErrorStringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void unreadableTextIsRefused_data();
    void unreadableTextIsRefused();
    void engineErrorsAndLoading();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void ErrorStringTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(writeImageFile(m_file, "JPEG"));
    QVERIFY(editWithEngine(m_file, [](Exiv2::Image& image) {
        image.exifData()["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 100);
        image.iptcData()["Iptc.Application2.DateCreated"] = std::string("2024-05-17");
    }));
}

void ErrorStringTest::unreadableTextIsRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value"); // a string, or a date-time for the variant setter
    QTest::addColumn<QString>("kept"); // the value before, as the engine prints it
    QTest::addColumn<QString>("reason");

    QTest::newRow("word for a rational") << "Exif.Photo.ExposureTime" << QVariant(QStringLiteral("fast")) << "1/100 s"
                                         << "cannot read \"fast\" as Rational";
    QTest::newRow("letters for a number") << "Exif.Photo.ISOSpeedRatings" << QVariant(QStringLiteral("abc")) << ""
                                          << "cannot read \"abc\" as Short";
    QTest::newRow("date for a number") << "Exif.Image.Orientation"
                                       << QVariant(QDateTime(QDate(2024, 5, 17), QTime(14, 30))) << ""
                                       << "as Short";
    QTest::newRow("IPTC word for a date")
        << "Iptc.Application2.DateCreated" << QVariant(QStringLiteral("abc")) << "2024-05-17"
        << "cannot read \"abc\" as Date";
}

void ErrorStringTest::unreadableTextIsRefused()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, kept);
    QFETCH(QString, reason);

    Pictavo meta(m_file);
    const QByteArray engineKey = key.toLatin1();
    const bool iptc = key.startsWith(QLatin1String("Iptc."));
    LogCapture log;
    bool result;
    if (iptc)
        result = meta.setIptcTagString(engineKey.constData(), value.toString());
    else if (value.userType() == QMetaType::QDateTime)
        result = meta.setExifTagVariant(engineKey.constData(), value);
    else
        result = meta.setExifTagString(engineKey.constData(), value.toString());
    QVERIFY(!result);
    QCOMPARE(log.criticals().size(), 1);
    QVERIFY2(meta.errorString().startsWith(m_file + QLatin1String(": Cannot set ")), qPrintable(meta.errorString()));
    QVERIFY2(meta.errorString().contains(key) && meta.errorString().contains(reason), qPrintable(meta.errorString()));
    // The old value stays; a key that was absent is not created.
    const QString now =
        iptc ? meta.getIptcTagString(engineKey.constData()) : meta.getExifTagString(engineKey.constData());
    QCOMPARE(now, kept.isEmpty() ? QString() : kept);
    QCOMPARE(now.isNull(), kept.isEmpty());
}

void ErrorStringTest::engineErrorsAndLoading()
{
    Pictavo meta(m_file);
    QCOMPARE(meta.errorString(), QString());

    // An engine error: the file, the operation and the engine's message with
    // its arguments.
    QVERIFY(!meta.setExifTagString("Exif.NoSuchGroup.Tag", QStringLiteral("x")));
    QVERIFY2(
        meta.errorString().startsWith(m_file + QLatin1String(": Cannot set Exif tag string into image using Exiv2: ")),
        qPrintable(meta.errorString()));
    QVERIFY2(meta.errorString().contains(QLatin1String("NoSuchGroup")), qPrintable(meta.errorString()));
    const QString reason = meta.errorString();

    // A packet the toolkit cannot parse: no report line, but a reason.
    QVERIFY(!meta.setXmp("<x:xmpmeta><rdf:RDF"));
    QVERIFY2(meta.errorString().startsWith(m_file + QLatin1String(": Cannot set Xmp data: XMP Toolkit error")),
             qPrintable(meta.errorString()));
    QVERIFY(!meta.setExifTagString("Exif.NoSuchGroup.Tag", QStringLiteral("x")));

    // A successful call leaves it; a vetoed setter too.
    QVERIFY(meta.setExifTagString("Exif.Image.Artist", QStringLiteral("A")));
    QCOMPARE(meta.errorString(), reason);
    HookedPictavo hooked;
    hooked.allow = false;
    QVERIFY(!hooked.setExifTagString("Exif.Image.Artist", QStringLiteral("A")));
    QCOMPARE(hooked.errorString(), QString());

    // Loading clears it, and a failed load sets its own.
    QVERIFY(meta.load(m_file));
    QCOMPARE(meta.errorString(), QString());
    const QString missing = m_dir.filePath(QStringLiteral("missing.jpg"));
    QVERIFY(!meta.load(missing));
    QVERIFY2(meta.errorString().startsWith(missing + QLatin1String(": Cannot load metadata from file: ")),
             qPrintable(meta.errorString()));
    QVERIFY(!meta.loadFromData(QByteArray()));
    QVERIFY(!meta.errorString().isEmpty());

    // Refused saves name the file and the cause.
    QVERIFY(meta.load(m_file));
    QVERIFY(!meta.save(missing));
    QCOMPARE(meta.errorString(), missing + QStringLiteral(": no such file"));
    meta.setMetadataWritingMode(7);
    QVERIFY(!meta.applyChanges());
    QCOMPARE(meta.errorString(), m_file + QStringLiteral(": unknown writing mode 7; nothing was saved"));
    const QString raw = m_dir.filePath(QStringLiteral("camera.NEF"));
    QVERIFY(QFile::copy(m_file, raw));
    meta.setMetadataWritingMode(Pictavo::ImageOnly);
    QVERIFY(!meta.save(raw));
    QCOMPARE(meta.errorString(),
             raw + QStringLiteral(": writing to TIFF-based RAW files is disabled (see setWriteRawFiles())"));
    QVERIFY(meta.applyChanges());
    QCOMPARE(meta.errorString(), QString());
    QCOMPARE(meta.savedTargets(), Pictavo::SaveTargets(Pictavo::SavedToImage));

    // Saving without a path.
    Pictavo empty;
    QVERIFY(!empty.applyChanges());
    QVERIFY(empty.errorString().contains(QLatin1String("no file path")));
    QCOMPARE(empty.savedTargets(), Pictavo::SaveTargets(Pictavo::SavedNowhere));
}

PICTAVO_TEST_MAIN(ErrorStringTest)

#include "tst_errorstring.moc"

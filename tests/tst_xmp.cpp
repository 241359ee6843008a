// SPDX-License-Identifier: GPL-2.0-or-later
// XMP packet and simple properties: packet round trips, UTF-8 bytes, the
// key look-ups, the typed adder, removal and the failure reports.

#include "testsupport.h"

#include <QTemporaryDir>

using PictavoIface::Pictavo;
using TestSupport::HookedPictavo;
using TestSupport::LogCapture;

namespace
{

QString engineFailureLine(const QString& context, Exiv2::ErrorCode code)
{
    return context + QLatin1String("  (Error # ")
           + QString::fromStdString(PictavoIface::Engine::generalMessage(Exiv2::Error(code))) + QLatin1String(" )");
}

const char* const testNamespace = "http://test.example/ns/gone/";

/// A container holding a property whose namespace is no longer registered:
/// encoding and key look-ups of that prefix fail in the engine.
void addPropertyOfDroppedNamespace(const Pictavo& meta)
{
    QVERIFY(Pictavo::registerXmpNameSpace(QLatin1String(testNamespace), QLatin1String("gone")));
    QVERIFY(meta.setXmpTagString("Xmp.gone.Thing", QLatin1String("v")));
    QVERIFY(Pictavo::unregisterXmpNameSpace(QLatin1String(testNamespace)));
}

} // namespace

class XmpTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hasAndClear()
    {
        Pictavo meta;
        QVERIFY(!meta.hasXmp());
        QVERIFY(meta.setXmpTagString("Xmp.xmp.CreatorTool", QLatin1String("tool")));
        QVERIFY(meta.hasXmp());
        QVERIFY(meta.clearXmp());
        QVERIFY(!meta.hasXmp());
        QVERIFY(meta.getXmpTagString("Xmp.xmp.CreatorTool").isNull());
    }

    void emptyPacket()
    {
        LogCapture log;
        Pictavo meta;
        QVERIFY(meta.getXmp().isEmpty());
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Rating", QLatin1String("3")));
        QVERIFY(!meta.setXmp(QByteArray()));
        QCOMPARE(meta.getXmpTagString("Xmp.xmp.Rating"), QLatin1String("3"));
        QVERIFY(log.lines().isEmpty());
    }

    void packetRoundTripKeepsUtf8()
    {
        const QString text = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                               "e \xe2\x82\xac");
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.xmp.CreatorTool", text));
        QVERIFY(meta.setXmpTagString("Xmp.dc.subject", QString(), Pictavo::BagTag));
        QVERIFY(meta.setXmpTagString("Xmp.photoshop.City", QLatin1String("Lyon")));

        const QByteArray packet = meta.getXmp();
        QVERIFY(packet.contains("Gr\xc3\xbc\xc3\x9f"
                                "e \xe2\x82\xac"));
        QVERIFY(packet.contains("<rdf:Bag/>"));

        Pictavo copy;
        QVERIFY(copy.setXmp(packet));
        QCOMPARE(copy.getXmpTagString("Xmp.xmp.CreatorTool"), text);
        QCOMPARE(copy.getXmpTagString("Xmp.photoshop.City"), QLatin1String("Lyon"));
        const QString bag = copy.getXmpTagString("Xmp.dc.subject");
        QVERIFY(!bag.isNull() && bag.isEmpty());
    }

    void packetReadsBackInExifTool()
    {
        const QString text = QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac");
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.xmp.CreatorTool", text));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("packet.xmp")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(meta.getXmp());
        file.close();
        int rc = -1;
        const QByteArray out = TestSupport::runProgram(
            QStringLiteral("exiftool"),
            {QStringLiteral("-s3"), QStringLiteral("-XMP-xmp:CreatorTool"), file.fileName()}, &rc);
        QCOMPARE(rc, 0);
        QCOMPARE(QString::fromUtf8(out.trimmed()), text);
    }

    void setPacketReplacesContent()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Rating", QLatin1String("3")));
        const QByteArray packet =
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Label='Caf\xc3\xa9'/>"
            "</rdf:RDF></x:xmpmeta>";
        QVERIFY(meta.setXmp(packet));
        QCOMPARE(meta.getXmpTagString("Xmp.xmp.Label"), QString::fromUtf8("Caf\xc3\xa9"));
        QVERIFY(meta.getXmpTagString("Xmp.xmp.Rating").isNull());
    }

    void malformedPacketIsRefusedQuietly()
    {
        LogCapture log;
        Pictavo meta;
        meta.setFilePath(QStringLiteral("/tmp/some.jpg"));
        QVERIFY(!meta.setXmp("not a packet"));
        QVERIFY(log.criticals().isEmpty());
    }

    void absentAndUnknownKeys()
    {
        LogCapture log;
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Rating", QLatin1String("3")));
        QVERIFY(meta.getXmpTagString("Xmp.xmp.Label").isNull());
        QVERIFY(log.lines().isEmpty());

        QVERIFY(meta.getXmpTagString("Xmp.nosuch.Thing").isNull());
        QCOMPARE(log.criticals(), QStringList{engineFailureLine(
                                      QStringLiteral("Cannot find Xmp key 'Xmp.nosuch.Thing' into image using Exiv2 "),
                                      Exiv2::ErrorCode::kerNoNamespaceInfoForXmpPrefix)});
    }

    void setterFailureLines_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("context");
        QTest::newRow("set") << 0 << QStringLiteral("Cannot set Xmp tag string into image using Exiv2 ");
        QTest::newRow("add") << 1 << QStringLiteral("Cannot set Xmp tag string into image using Exiv2 ");
        QTest::newRow("remove") << 2 << QStringLiteral("Cannot remove Xmp tag using Exiv2 ");
    }

    void setterFailureLines()
    {
        QFETCH(int, which);
        QFETCH(QString, context);
        LogCapture log;
        Pictavo meta;
        const char* key = "Xmp.nosuch.Thing";
        const bool result = which == 0   ? meta.setXmpTagString(key, QLatin1String("x"))
                            : which == 1 ? meta.setXmpTagString(key, QLatin1String("x"), Pictavo::TextTag)
                                         : meta.removeXmpTag(key);
        QVERIFY(!result);
        QVERIFY(!meta.hasXmp());
        QCOMPARE(log.criticals(),
                 QStringList{engineFailureLine(context, Exiv2::ErrorCode::kerNoNamespaceInfoForXmpPrefix)});
    }

    void nullKeyIsReported()
    {
        LogCapture log;
        Pictavo meta;
        QVERIFY(meta.getXmpTagString(nullptr).isNull());
        QVERIFY(!meta.setXmpTagString(nullptr, QLatin1String("x")));
        QVERIFY(!meta.removeXmpTag(nullptr));
        QCOMPARE(log.criticals().size(), 3);
    }

    void lineBreaks_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kept") << QStringLiteral("one\ntwo") << false << QStringLiteral("one\ntwo");
        QTest::newRow("replaced") << QStringLiteral("one\ntwo") << true << QStringLiteral("one two");
        QTest::newRow("carriage return stays") << QStringLiteral("one\r\ntwo") << true << QStringLiteral("one\r two");
    }

    void lineBreaks()
    {
        QFETCH(QString, stored);
        QFETCH(bool, replace);
        QFETCH(QString, expected);
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.dc.source", stored));
        QCOMPARE(meta.getXmpTagString("Xmp.dc.source", replace), expected);
    }

    void textEndsAtNul()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.dc.source", QString::fromLatin1("ab\0cd", 5)));
        QCOMPARE(meta.getXmpTagString("Xmp.dc.source"), QLatin1String("ab"));
    }

    void setReplacesTypedAddAppends()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", QLatin1String("first")));
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", QLatin1String("second")));
        QCOMPARE(meta.getXmpTagString("Xmp.xmp.Label"), QLatin1String("second"));
        QVERIFY(meta.removeXmpTag("Xmp.xmp.Label"));
        QVERIFY(!meta.hasXmp());

        QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", QLatin1String("first"), Pictavo::TextTag));
        QVERIFY(meta.setXmpTagString("Xmp.xmp.Label", QLatin1String("second"), Pictavo::TextTag));
        QCOMPARE(meta.getXmpTagString("Xmp.xmp.Label"), QLatin1String("first"));

        // Removal takes the first entry only.
        QVERIFY(meta.removeXmpTag("Xmp.xmp.Label"));
        QCOMPARE(meta.getXmpTagString("Xmp.xmp.Label"), QLatin1String("second"));
        QVERIFY(meta.removeXmpTag("Xmp.xmp.Label"));
        QVERIFY(!meta.removeXmpTag("Xmp.xmp.Label"));
        QVERIFY(!meta.hasXmp());
    }

    void typedKinds()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.dc.subject", QLatin1String("ignored"), Pictavo::BagTag));
        QVERIFY(meta.setXmpTagString("Xmp.xmpMM.DerivedFrom", QLatin1String("ignored"), Pictavo::StructTag));
        QVERIFY(!meta.setXmpTagString("Xmp.xmp.Label", QLatin1String("x"), static_cast<Pictavo::XmpTagType>(3)));
        QVERIFY(meta.getXmpTagString("Xmp.xmp.Label").isNull());

        const QByteArray packet = meta.getXmp();
        QVERIFY(!packet.contains("ignored"));
        QVERIFY(packet.contains("<dc:subject>"));
        QVERIFY(packet.contains("<rdf:Bag/>"));
        QVERIFY(packet.contains("<xmpMM:DerivedFrom rdf:parseType=\"Resource\"/>"));
    }

    void refusingHookChangesNothing()
    {
        HookedPictavo meta;
        meta.allow = false;
        QVERIFY(meta.setXmp(
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Label='kept'/>"
            "</rdf:RDF></x:xmpmeta>"));
        const QByteArray before = meta.getXmp();
        QVERIFY(!meta.setXmpTagString("Xmp.xmp.Label", QLatin1String("x"), false));
        QVERIFY(!meta.setXmpTagString("Xmp.xmp.Rating", QLatin1String("x"), Pictavo::TextTag, true));
        QVERIFY(!meta.removeXmpTag("Xmp.xmp.Label", false));
        QCOMPARE(meta.calls, (QList<bool>{false, true, false}));
        QCOMPARE(meta.getXmp(), before);
    }

    void changesDoNotReachOtherHolders()
    {
        Pictavo first;
        QVERIFY(first.setXmpTagString("Xmp.xmp.Label", QLatin1String("one")));
        Pictavo second(first.data());
        QVERIFY(second.setXmpTagString("Xmp.xmp.Label", QLatin1String("two")));
        QVERIFY(second.removeXmpTag("Xmp.xmp.Label") && !second.hasXmp());
        QCOMPARE(first.getXmpTagString("Xmp.xmp.Label"), QLatin1String("one"));
    }

    void encodeFailureReportedOnlyForFiles()
    {
        const QString line = engineFailureLine(QStringLiteral("Cannot get Xmp data using Exiv2 "),
                                               Exiv2::ErrorCode::kerNoNamespaceInfoForXmpPrefix);
        Pictavo meta;
        addPropertyOfDroppedNamespace(meta);
        {
            LogCapture log;
            QVERIFY(meta.getXmp().isEmpty());
            QVERIFY(log.criticals().isEmpty());
        }
        meta.setFilePath(QStringLiteral("/tmp/photo.jpg"));
        LogCapture log;
        QVERIFY(meta.getXmp().isEmpty());
        QCOMPARE(log.criticals(), QStringList{line});
    }
};

PICTAVO_TEST_MAIN(XmpTest)
#include "tst_xmp.moc"

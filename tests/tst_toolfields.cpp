// SPDX-License-Identifier: GPL-2.0-or-later
// The tool's commands for the fields photo managers edit (rating, label,
// regions, hierarchical keywords, title and caption across the families),
// run as a user runs them and checked with ExifTool.

#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace
{

struct Run : TestSupport::ProcessRun
{
    QJsonObject firstObject() const { return QJsonDocument::fromJson(out).array().at(0).toObject(); }
};

Run runTool(const QStringList& arguments)
{
    Run run;
    static_cast<TestSupport::ProcessRun&>(run) = TestSupport::runProcess(QStringLiteral(PICTAVO_TOOL_PATH), arguments);
    return run;
}

QString exiftool(const QStringList& arguments)
{
    return QString::fromUtf8(TestSupport::runProgram(QStringLiteral("exiftool"), arguments)).trimmed();
}

} // namespace

class ToolFieldsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A build without the tool (the engine 0.28 run) has nothing to run.
        if (QStringLiteral(PICTAVO_TOOL_PATH).isEmpty())
            QSKIP("the tool is not built");
    }

    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("%1.jpg").arg(QLatin1String(QTest::currentTestFunction())));
        QVERIFY(TestSupport::writeImageFile(m_path, "JPEG", 64, 48));
    }

    void helpNamesTheCommands()
    {
        for (const QString& command : {QStringLiteral("rating"), QStringLiteral("label"), QStringLiteral("regions")})
        {
            const Run run = runTool({QStringLiteral("help"), command});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.out.contains(command.toLatin1() + " [OPTIONS] FILE..."), run.out);
        }
    }

    void rating()
    {
        QCOMPARE(runTool({QStringLiteral("rating"), m_path}).out, QByteArray("none\n"));
        QCOMPARE(runTool({QStringLiteral("rating"), QStringLiteral("--set=-1"), m_path}).exitCode, 0);
        QCOMPARE(runTool({QStringLiteral("rating"), m_path}).out, QByteArray("-1 (rejected)\n"));
        QCOMPARE(runTool({QStringLiteral("rating"), QStringLiteral("--set"), QStringLiteral("4"), m_path}).exitCode, 0);
        QCOMPARE(runTool({QStringLiteral("rating"), QStringLiteral("--json"), m_path})
                     .firstObject()
                     .value(QStringLiteral("rating"))
                     .toInt(),
                 4);
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-xmp:Rating"), QStringLiteral("-IFD0:Rating"),
                           m_path}),
                 QStringLiteral("4\n4"));
        for (const QString& bad : {QStringLiteral("6"), QStringLiteral("-2"), QStringLiteral("three")})
            QCOMPARE(runTool({QStringLiteral("rating"), QStringLiteral("--set=") + bad, m_path}).exitCode, 2);
    }

    void label()
    {
        QCOMPARE(runTool({QStringLiteral("label"), QStringLiteral("--set"), QStringLiteral("Red"), m_path}).exitCode,
                 0);
        QCOMPARE(runTool({QStringLiteral("label"), m_path}).out, QByteArray("Red\n"));
        QCOMPARE(runTool({QStringLiteral("label"), QStringLiteral("--set=Red"), m_path}).out,
                 (m_path + QLatin1String(": unchanged\n")).toUtf8());
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-xmp:Label"), m_path}), QStringLiteral("Red"));
        QCOMPARE(runTool({QStringLiteral("label"), QStringLiteral("--remove"), m_path}).exitCode, 0);
        QVERIFY(runTool({QStringLiteral("label"), QStringLiteral("--json"), m_path})
                    .firstObject()
                    .value(QStringLiteral("label"))
                    .isNull());
        QCOMPARE(
            runTool({QStringLiteral("label"), QStringLiteral("--remove"), QStringLiteral("--set=x"), m_path}).exitCode,
            2);
    }

    void regions()
    {
        QCOMPARE(runTool({QStringLiteral("regions"), QStringLiteral("--add"), QStringLiteral("0.1,0.2,0.3,0.4"),
                          QStringLiteral("--name"), QStringLiteral("Ann"), m_path})
                     .exitCode,
                 0);
        QCOMPARE(runTool({QStringLiteral("regions"), QStringLiteral("--add=0.5,0.5,0.25,0.25"),
                          QStringLiteral("--type=Pet"), QStringLiteral("--name=Rex"), m_path})
                     .exitCode,
                 0);
        QCOMPARE(
            runTool({QStringLiteral("regions"), m_path}).out,
            QByteArray(
                "1: x=0.1 y=0.2 w=0.3 h=0.4 type=Face name=Ann\n2: x=0.5 y=0.5 w=0.25 h=0.25 type=Pet name=Rex\n"));
        // ExifTool reads the MWG centres and the size of the image drawn on.
        QCOMPARE(
            exiftool({QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral(" "), QStringLiteral("-RegionName"),
                      QStringLiteral("-RegionAreaX"), QStringLiteral("-RegionAppliedToDimensionsW"), m_path}),
            QStringLiteral("Ann Rex\n0.25 0.625\n64"));

        QCOMPARE(runTool({QStringLiteral("regions"), QStringLiteral("--remove=1"), m_path}).exitCode, 0);
        QCOMPARE(runTool({QStringLiteral("regions"), QStringLiteral("--remove=Nobody"), m_path}).out,
                 (m_path + QLatin1String(": unchanged\n")).toUtf8());
        const Run missing = runTool({QStringLiteral("regions"), QStringLiteral("--remove=7"), m_path});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains("there is no region 7"), missing.err);
        const QJsonArray list = runTool({QStringLiteral("regions"), QStringLiteral("--json"), m_path})
                                    .firstObject()
                                    .value(QStringLiteral("regions"))
                                    .toArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Rex"));
        QCOMPARE(runTool({QStringLiteral("regions"), QStringLiteral("--remove=Rex"), m_path}).exitCode, 0);
        QCOMPARE(runTool({QStringLiteral("regions"), m_path}).out, QByteArray());

        for (const QString& area :
             {QStringLiteral("0.9,0.1,0.2,0.1"), QStringLiteral("1,2,3"), QStringLiteral("a,b,c,d")})
            QCOMPARE(runTool({QStringLiteral("regions"), QStringLiteral("--add=") + area, m_path}).exitCode, 2);
        QCOMPARE(runTool({QStringLiteral("regions"), QStringLiteral("--name=x"), m_path}).exitCode, 2);
    }

    void hierarchicalKeywords()
    {
        QCOMPARE(runTool({QStringLiteral("keywords"), QStringLiteral("--hierarchical"),
                          QStringLiteral("--add=Places|France|Paris"), QStringLiteral("--add=People|Ann"), m_path})
                     .exitCode,
                 0);
        QCOMPARE(runTool({QStringLiteral("keywords"), QStringLiteral("--hierarchical"), m_path}).out,
                 QByteArray("Places|France|Paris\nPeople|Ann\n"));
        QCOMPARE(runTool({QStringLiteral("keywords"), m_path}).out, QByteArray("Paris\nAnn\n"));
        QCOMPARE(runTool({QStringLiteral("keywords"), QStringLiteral("--hierarchical"),
                          QStringLiteral("--remove=People|Ann"), m_path})
                     .exitCode,
                 0);
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-XMP-lr:HierarchicalSubject"),
                           QStringLiteral("-XMP-dc:Subject"), QStringLiteral("-IPTC:Keywords"), m_path}),
                 QStringLiteral("Places|France|Paris\nParis\nParis"));
        QCOMPARE(runTool({QStringLiteral("keywords"), QStringLiteral("--hierarchical"), QStringLiteral("--add=a||b"),
                          m_path})
                     .exitCode,
                 2);
    }

    void titleAndCaptionAcrossFamilies()
    {
        // Titles and captions that only IPTC holds are read.
        int rc = -1;
        TestSupport::runProgram(QStringLiteral("exiftool"),
                                {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                 QStringLiteral("-IPTC:ObjectName=Iptc title"),
                                 QStringLiteral("-IPTC:Caption-Abstract=Iptc caption"), m_path},
                                &rc);
        QCOMPARE(rc, 0);
        QCOMPARE(runTool({QStringLiteral("title"), m_path}).out, QByteArray("x-default: Iptc title\n"));
        QCOMPARE(runTool({QStringLiteral("caption"), m_path}).out, QByteArray("Iptc caption\n"));

        const QString text = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"
                                               "5");
        QCOMPARE(runTool({QStringLiteral("caption"), QStringLiteral("--set"), text, m_path}).exitCode, 0);
        QCOMPARE(
            runTool({QStringLiteral("caption"), QStringLiteral("--set=Kaffee"), QStringLiteral("--lang=de"), m_path})
                .exitCode,
            0);
        QCOMPARE(runTool({QStringLiteral("title"), QStringLiteral("--set=Titel"), m_path}).exitCode, 0);
        QCOMPARE(runTool({QStringLiteral("caption"), m_path}).out, text.toUtf8() + '\n');
        QCOMPARE(runTool({QStringLiteral("caption"), QStringLiteral("--lang=de"), m_path}).out, QByteArray("Kaffee\n"));
        QCOMPARE(
            exiftool({QStringLiteral("-s3"), QStringLiteral("-MWG:Description"),
                      QStringLiteral("-IPTC:Caption-Abstract"), QStringLiteral("-UserComment"),
                      QStringLiteral("-XMP-dc:Description-de"), QStringLiteral("-IPTC:ObjectName"),
                      QStringLiteral("-XMP-dc:Title"), m_path}),
            QStringList({text, text, text, QStringLiteral("Kaffee"), QStringLiteral("Titel"), QStringLiteral("Titel")})
                .join(QLatin1Char('\n')));

        QCOMPARE(runTool({QStringLiteral("caption"), QStringLiteral("--remove"), m_path}).exitCode, 0);
        // The default text goes from every family; the German one stays.
        QCOMPARE(exiftool({QStringLiteral("-s3"), QStringLiteral("-MWG:Description"), QStringLiteral("-UserComment"),
                           QStringLiteral("-IPTC:Caption-Abstract"), QStringLiteral("-XMP-dc:Description-de"), m_path}),
                 QStringLiteral("Kaffee"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(ToolFieldsTest)
#include "tst_toolfields.moc"

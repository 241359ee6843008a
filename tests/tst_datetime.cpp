// SPDX-License-Identifier: GPL-2.0-or-later
// Date and time: which of the Exif, XMP and IPTC sources decides, the
// digitization fall-back, the forms written to each family, and saved files
// as the library, ExifTool and the exiv2 tool read them.

#include "propertyfixtures.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <ctime>

using PictavoIface::Pictavo;
using namespace TestSupport;
using namespace PropertyFixtures;

namespace
{

// Qt formats date patterns with the system locale's digits. These tests run
// under a locale with digits of its own, so every form written must keep
// Latin digits whatever the user's locale.
const QByteArray callerLocale = qEnvironmentVariableIsSet("LC_ALL") ? qgetenv("LC_ALL") : QByteArray();
// The initializer is what matters here: it runs during static initialization, before main(), so
// the variable is in place when Qt first asks for the system locale. It must stay below
// callerLocale, because objects in one source file are initialized in order and the caller's value
// has to be read before it is overwritten.
const bool arabicLocale = qputenv("LC_ALL", "ar_EG.UTF-8");

// Qt::ISODate leaves out milliseconds but keeps the zone: a local time ends after the seconds, UTC
// ends in "Z", an offset in "+02:00". An invalid date becomes a null text, which is how the test
// tables say that no date is expected.
QString iso(const QDateTime& value)
{
    return value.isValid() ? value.toString(Qt::ISODate) : QString();
}

// All five digitization entries carry the same old moment in 2001, so a test that sets a 2021 date
// can tell an entry left alone from one that was rewritten.
const QStringList digitizedKeys = {
    QStringLiteral("Exif.Photo.DateTimeDigitized=2001:01:01 01:01:01"),
    QStringLiteral("Xmp.exif.DateTimeDigitized=2001-01-01T01:01:01"),
    QStringLiteral("Xmp.video.DateTimeDigitized=2001-01-01T01:01:01"),
    QStringLiteral("Iptc.Application2.DigitizationDate=2001-01-01"),
    QStringLiteral("Iptc.Application2.DigitizationTime=01:01:01"),
};

// Returns the bare values in the order the tags are asked for, one on each line, so callers can
// split on the newline. A tag the file lacks yields no line at all here, since "-f" is not passed.
QString exifTool(const QString& file, const QStringList& tags)
{
    // "-s3" prints values without tag names. "-a" also prints duplicates, so a second value left
    // under one tag would appear as an extra line and fail the comparison.
    QStringList arguments{QStringLiteral("-s3"), QStringLiteral("-a")};
    arguments << tags << file;
    return QString::fromUtf8(runProgram(QStringLiteral("exiftool"), arguments).trimmed());
}

/// A date-time as text that tells a local time (no designator) from UTC ("Z")
/// and an offset, milliseconds included.
QString described(const QDateTime& value)
{
    // The null text for an invalid date matters: offsetAwareReading() tests its expected column
    // with isNull() to learn that no digitization date should be found.
    return value.isValid() ? value.toString(Qt::ISODateWithMs) : QString();
}

/// The process runs in the time zone @p tz (a POSIX zone text, so no zone
/// database is needed) while this lives; Qt and the engine's XMP toolkit both
/// read the zone through the C library.
class ScopedTimeZone
{
public:
    // The old value is read in the initializer list, before the body overwrites it. In POSIX zone
    // texts the sign is reversed from the usual notation: "JST-9" is nine hours ahead of UTC, and
    // "BRT3" is three hours behind it.
    explicit ScopedTimeZone(const QByteArray& tz) : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        // Changing the variable alone is not enough, because the C library may keep the zone it
        // has already worked out. tzset() makes it read TZ again, so the order of these two calls
        // matters.
        qputenv("TZ", tz);
        tzset();
    }
    // Puts the zone back however the test function ends, including the early return that a failed
    // QVERIFY or QCOMPARE makes, so one test's zone does not leak into the next.
    ~ScopedTimeZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Needed after the variable is restored as well, or the C library could go on using the
        // test's zone.
        tzset();
    }

private:
    // Kept apart from the old text so that an absent TZ, which means the system's default zone, is
    // removed again and not replaced by an empty one.
    bool m_wasSet;
    QByteArray m_old;
};

/// An XMP packet holding the given "prefix:Name" attributes.
QByteArray xmpPacket(const QList<QPair<const char*, const char*>>& properties)
{
    // Names and values are pasted in unescaped. A value must therefore hold no quote, ampersand or
    // less-than sign, and a prefix must be one of those declared in the packet below: photoshop,
    // xmp or exif.
    QByteArray attributes;
    for (const auto& property : properties)
        attributes += QByteArray(" ") + property.first + "=\"" + property.second + "\"";
    // The properties are written as attributes of a single rdf:Description, the RDF shorthand for
    // simple values. Each attribute brings its own leading blank, so an empty list still gives
    // well-formed XML.
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
           " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
           + attributes + "/></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile flushes and closes in its destructor, so the bytes have been handed to the system by
    // the time the caller loads the file. A short write counts as failure.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Checks that each of ExifTool's date texts ("yyyy:MM:dd hh:mm:ss[.ss][+hh:mm]")
/// is the instant @p expected, as a local time or (any other @p kind) at @p offset.
void checkInstants(const QStringList& texts, const QDateTime& expected, Qt::TimeSpec kind, int offset)
{
    // A failed QVERIFY2 returns from this helper and not from the test that called it. The test is
    // marked as failed, yet its remaining statements still run.
    for (const QString& text : texts)
    {
        // Qt's ISO reader accepts the colons ExifTool puts between year, month and day. A text it
        // cannot read gives an invalid date, which differs from the expected one and so fails with
        // the text shown.
        const QDateTime value = QDateTime::fromString(text, Qt::ISODate);
        // Equality of two QDateTime values compares instants: 14:30+02:00 equals 12:30Z. A wrong
        // zone paired with a matching shift would pass here, which is why the kind and the offset
        // are checked separately below.
        QVERIFY2(value == expected, qPrintable(text));
        // The check separates local from everything else. A text ending in "Z" is read as UTC and
        // still satisfies a caller that passes Qt::OffsetFromUTC, with an offset of zero.
        QVERIFY2((value.timeSpec() == Qt::LocalTime) == (kind == Qt::LocalTime), qPrintable(text));
        if (kind != Qt::LocalTime)
            QVERIFY2(value.offsetFromUtc() == offset, qPrintable(text));
    }
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once for each row. The tests build their own objects and
// files, so they share nothing but the process locale and the log filter.
class DateTimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The deciding source is named in a debug line.
        QLoggingCategory::setFilterRules(QStringLiteral("libPictavo.debug=true"));

        // Qt read the system locale at its first use, under the locale set
        // below; the programs the tests start get the caller's back.
        QCOMPARE(QLocale::system().zeroDigit(), QChar(0x0660));
        // Null means the variable was absent at start-up, so it is removed and not set to an empty
        // text. This has to follow the digit check above, which makes sure Qt has already taken up
        // the Arabic locale.
        if (callerLocale.isNull())
            qunsetenv("LC_ALL");
        else
            qputenv("LC_ALL", callerLocale);
    }

    // Where a row ranks one source above another, the lower-ranked entry is often listed first, so
    // a reader that simply took the first date stored would fail. An empty expected text stands
    // for an invalid result.
    void creationPriority_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing") << QStringList() << QString();
        // A date of zeros counts as absent, and the search goes on to the next key instead of
        // ending with an invalid date.
        QTest::newRow("year zero passed over for the digitized time")
            << QStringList{QStringLiteral("Exif.Photo.DateTimeOriginal=0000:00:00 00:00:00"),
                           QStringLiteral("Exif.Photo.DateTimeDigitized=2021:03:04 05:06:07")}
            << QStringLiteral("2021-03-04T05:06:07");
        // Three different years make the winner visible: 2001 can come from DateTimeOriginal
        // alone, 2002 from the digitized time and 2003 from the image time.
        QTest::newRow("original before digitized before image time")
            << QStringList{QStringLiteral("Exif.Image.DateTime=2003:03:03 03:03:03"),
                           QStringLiteral("Exif.Photo.DateTimeDigitized=2002:02:02 02:02:02"),
                           QStringLiteral("Exif.Photo.DateTimeOriginal=2001:01:01 01:01:01")}
            << QStringLiteral("2001-01-01T01:01:01");
        // The family outranks the role. Exif.Image.DateTime, which loses to both other Exif dates
        // in the row above, still beats the original date in XMP.
        QTest::newRow("exif wins over a different xmp date")
            << QStringList{QStringLiteral("Xmp.exif.DateTimeOriginal=2019-09-09T09:09:09"),
                           QStringLiteral("Exif.Image.DateTime=2020:01:02 03:04:05")}
            << QStringLiteral("2020-01-02T03:04:05");
        // A text that does not parse is passed over like a missing one, so a broken Exif entry
        // does not hide a good XMP date.
        QTest::newRow("unparsable exif text falls to xmp")
            << QStringList{QStringLiteral("Exif.Image.DateTime=yesterday"),
                           QStringLiteral("Xmp.xmp.CreateDate=2021-03-04T05:06:07")}
            << QStringLiteral("2021-03-04T05:06:07");
        QTest::newRow("create date before modify date")
            << QStringList{QStringLiteral("Xmp.xmp.ModifyDate=2022-02-02T02:02:02"),
                           QStringLiteral("Xmp.xmp.CreateDate=2021-03-04T05:06:07")}
            << QStringLiteral("2021-03-04T05:06:07");
        // A digitized time in XMP beats Photoshop's creation date, although its name suggests a
        // later role. The date alone would also have given midnight, so a mix-up of the two is
        // easy to see.
        QTest::newRow("xmp digitized before photoshop date")
            << QStringList{QStringLiteral("Xmp.photoshop.DateCreated=2022-02-02"),
                           QStringLiteral("Xmp.exif.DateTimeDigitized=2021-03-04T05:06:07")}
            << QStringLiteral("2021-03-04T05:06:07");
        // The plain reader keeps the zone of an XMP date. It differs from Exif and IPTC dates
        // here, whose offsets are reported by the offset-aware readers alone.
        QTest::newRow("xmp zone kept") << QStringList{QStringLiteral(
            "Xmp.photoshop.DateCreated=2021-03-04T05:06:07+02:00")}
                                       << QStringLiteral("2021-03-04T05:06:07+02:00");
        // The reader takes what other programs write around an ISO 8601
        // text, with Qt 6 as with Qt 5: blanks and text after the seconds,
        // a blank before the zone, 24:00 as the next midnight; offsets of a
        // day or more are refused.
        QTest::newRow("xmp blanks after the seconds")
            << QStringList{QStringLiteral("Xmp.xmp.CreateDate=2021-03-04T05:06:07  ")}
            << QStringLiteral("2021-03-04T05:06:07");
        QTest::newRow("xmp text after the seconds")
            << QStringList{QStringLiteral("Xmp.xmp.CreateDate=2021-03-04T05:06:07 local")}
            << QStringLiteral("2021-03-04T05:06:07");
        // Both the blank between date and time and the one before the zone are accepted, and the
        // minutes take the sign of the whole offset: -05:30 is five and a half hours behind UTC.
        QTest::newRow("xmp blank before the zone")
            << QStringList{QStringLiteral("Xmp.xmp.CreateDate=2021-03-04 05:06:07 -05:30")}
            << QStringLiteral("2021-03-04T05:06:07-05:30");
        // The hour 24 carries into the date, so the expected day is the 5th and not the 4th.
        QTest::newRow("xmp 24:00 is the next midnight")
            << QStringList{QStringLiteral("Xmp.xmp.CreateDate=2021-03-04T24:00")}
            << QStringLiteral("2021-03-05T00:00:00");
        // The whole date is refused, not just its offset. If the reader merely dropped "+24:00",
        // the result would be the CreateDate of 2021 and not the ModifyDate of 2022.
        QTest::newRow("xmp offset of a day refused")
            << QStringList{QStringLiteral("Xmp.xmp.CreateDate=2021-03-04T05:06:07+24:00"),
                           QStringLiteral("Xmp.xmp.ModifyDate=2022-02-02T02:02:02")}
            << QStringLiteral("2022-02-02T02:02:02");
        QTest::newRow("xmp date alone is midnight")
            << QStringList{QStringLiteral("Xmp.tiff.DateTime=2021-03-04")} << QStringLiteral("2021-03-04T00:00:00");
        // Even this XMP source comes before a complete IPTC creation pair, so the IPTC family is
        // consulted after XMP.
        QTest::newRow("video digitized is the last xmp source")
            << QStringList{QStringLiteral("Xmp.video.DateTimeDigitized=2021-03-04T05:06:07"),
                           QStringLiteral("Iptc.Application2.DateCreated=2001-01-01"),
                           QStringLiteral("Iptc.Application2.TimeCreated=01:01:01")}
            << QStringLiteral("2021-03-04T05:06:07");
        // IPTC stores the date and the time in two separate entries, and the reader has to join
        // them into one value.
        QTest::newRow("iptc creation pair") << QStringList{QStringLiteral("Iptc.Application2.DateCreated=2021-03-04"),
                                                           QStringLiteral("Iptc.Application2.TimeCreated=05:06:07")}
                                            << QStringLiteral("2021-03-04T05:06:07");
        // Unlike an XMP date on its own, an IPTC date without its time entry is not read as
        // midnight. The half pair is skipped and the digitization pair decides.
        QTest::newRow("iptc date without time tries the digitization pair")
            << QStringList{QStringLiteral("Iptc.Application2.DateCreated=2021-03-04"),
                           QStringLiteral("Iptc.Application2.DigitizationDate=2019-05-06"),
                           QStringLiteral("Iptc.Application2.DigitizationTime=07:08:09")}
            << QStringLiteral("2019-05-06T07:08:09");
        QTest::newRow("iptc date without time and nothing else")
            << QStringList{QStringLiteral("Iptc.Application2.DateCreated=2021-03-04")} << QString();
    }

    void creationPriority()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        // The capture starts after the entries are stored, so the log checks below see what the
        // read reports and nothing from the set-up.
        LogCapture log;
        const QDateTime found = meta.getImageDateTime();
        QCOMPARE(iso(found), expected);
        // Unreadable, zero or missing dates are ordinary input here, so none of the rows may
        // produce a critical message.
        QVERIFY(log.criticals().isEmpty());
        // When a date is found, exactly one source may be reported as deciding. For an invalid
        // result the debug lines are left unchecked.
        if (found.isValid())
            QCOMPARE(log.debugs().filter(QStringLiteral("DateTime => ")).size(), 1);
    }

    // Compares the complete list of debug lines, so one extra line would fail the test. For an
    // IPTC pair the line names the date entry and shows the date and time joined.
    void decidingKeyIsNamed()
    {
        Pictavo meta;
        QVERIFY(fill(meta, {QStringLiteral("Iptc.Application2.DigitizationDate=2019-05-06"),
                            QStringLiteral("Iptc.Application2.DigitizationTime=07:08:09")}));
        LogCapture log;
        QVERIFY(meta.getImageDateTime().isValid());
        QCOMPARE(log.debugs(),
                 QStringList{QStringLiteral("DateTime => Iptc.Application2.DigitizationDate => 2019-05-06T07:08:09")});
    }

    void iptcTimeThatDoesNotParseIsMidnight()
    {
        // The engine keeps a time it cannot read as text; Qt then gives midnight.
        Pictavo meta;
        // The block is built with the engine and handed over as encoded bytes, because the usual
        // fill() route takes text that is meant to fit the entry.
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.DateCreated"] = std::string("2021-03-04");
        // A StringValue carries the word through as plain text. The value type the engine normally
        // uses for this entry holds a clock time and has no place for "noon".
        Exiv2::StringValue noon("noon");
        iptc.add(Exiv2::IptcKey("Iptc.Application2.TimeCreated"), &noon);
        Exiv2::DataBuf block = Exiv2::IptcParser::encode(iptc);
        QVERIFY(meta.setIptc(PictavoIface::Engine::toByteArray(block)));
        const QDateTime found = meta.getImageDateTime();
        // The time entry exists but cannot be read, which gives midnight. With no time entry at
        // all the same date would be skipped, as the creationPriority rows show.
        QCOMPARE(found, QDateTime(QDate(2021, 3, 4), QTime(0, 0)));
        QCOMPARE(found.timeSpec(), Qt::LocalTime);
    }

    // The boolean column is the argument of getDigitizationDateTime(): when it is true, a missing
    // digitization date is replaced by the creation date.
    void digitization_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("useCreation");
        QTest::addColumn<QString>("expected");

        // Shared by two rows that differ in the flag alone, so a difference in their results can
        // come from nothing else.
        const QStringList creationOnly{QStringLiteral("Exif.Photo.DateTimeOriginal=2021:03:04 05:06:07")};
        QTest::newRow("nothing, fall-back asked") << QStringList() << true << QString();
        QTest::newRow("nothing") << QStringList() << false << QString();
        QTest::newRow("creation only, fall-back asked")
            << creationOnly << true << QStringLiteral("2021-03-04T05:06:07");
        QTest::newRow("creation only") << creationOnly << false << QString();
        QTest::newRow("exif digitized before xmp")
            << QStringList{QStringLiteral("Xmp.exif.DateTimeDigitized=2019-09-09T09:09:09"),
                           QStringLiteral("Exif.Photo.DateTimeDigitized=2020:01:02 03:04:05")}
            << false << QStringLiteral("2020-01-02T03:04:05");
        QTest::newRow("xmp video digitized")
            << QStringList{QStringLiteral("Xmp.video.DateTimeDigitized=2020-01-02T03:04:05")} << false
            << QStringLiteral("2020-01-02T03:04:05");
        // The fall-back is asked for and a complete creation pair is present, yet the digitization
        // pair wins. The creation date steps in when no digitization date is found, not whenever
        // it is available.
        QTest::newRow("iptc digitization pair")
            << QStringList{QStringLiteral("Iptc.Application2.DateCreated=2001-01-01"),
                           QStringLiteral("Iptc.Application2.TimeCreated=01:01:01"),
                           QStringLiteral("Iptc.Application2.DigitizationDate=2019-05-06"),
                           QStringLiteral("Iptc.Application2.DigitizationTime=07:08:09")}
            << true << QStringLiteral("2019-05-06T07:08:09");
        // Both entries are accepted as creation dates, but neither describes digitization. Without
        // the fall-back the result is therefore invalid.
        QTest::newRow("image time is not a digitization time")
            << QStringList{QStringLiteral("Exif.Image.DateTime=2021:03:04 05:06:07"),
                           QStringLiteral("Xmp.exif.DateTimeOriginal=2019-09-09T09:09:09")}
            << false << QString();
    }

    void digitization()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, useCreation);
        QFETCH(QString, expected);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        QCOMPARE(iso(meta.getDigitizationDateTime(useCreation)), expected);
    }

    // Each row gives three readings of the same entries. The plain text comes from iso() and has
    // no milliseconds; the other two come from described(), which prints them even when they are
    // zero.
    void offsetAwareReading_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("plain"); // getImageDateTime()
        QTest::addColumn<QString>("withOffset"); // getImageDateTimeWithOffset()
        QTest::addColumn<QString>("digitized"); // getDigitizationDateTimeWithOffset()

        QTest::newRow("nothing") << QStringList() << QString() << QString() << QString();
        QTest::newRow("exif without offset")
            << QStringList{QStringLiteral("Exif.Photo.DateTimeOriginal=2021:05:12 12:21:21")}
            << QStringLiteral("2021-05-12T12:21:21") << QStringLiteral("2021-05-12T12:21:21.000") << QString();
        // The tags of the camera file that started this: every date with
        // its offset and hundredths of a second.
        const QStringList camera{QStringLiteral("Exif.Image.DateTime=2021:05:12 12:21:21"),
                                 QStringLiteral("Exif.Photo.DateTimeOriginal=2021:05:12 12:21:21"),
                                 QStringLiteral("Exif.Photo.DateTimeDigitized=2021:05:12 12:21:21"),
                                 QStringLiteral("Exif.Photo.OffsetTime=+02:00"),
                                 QStringLiteral("Exif.Photo.OffsetTimeOriginal=+02:00"),
                                 QStringLiteral("Exif.Photo.OffsetTimeDigitized=+02:00"),
                                 QStringLiteral("Exif.Photo.SubSecTime=92"),
                                 QStringLiteral("Exif.Photo.SubSecTimeOriginal=92"),
                                 QStringLiteral("Exif.Photo.SubSecTimeDigitized=92")};
        // Sub-seconds are the digits after a decimal point and not a count of milliseconds: "92"
        // is 0.92 seconds and reads as .920. The plain reader returns the same clock time without
        // the offset.
        QTest::newRow("exif with offsets and sub-seconds")
            << camera << QStringLiteral("2021-05-12T12:21:21") << QStringLiteral("2021-05-12T12:21:21.920+02:00")
            << QStringLiteral("2021-05-12T12:21:21.920+02:00");
        // An offset and a fraction belong to one particular date. The digitized time decides here,
        // so its -03:30 applies, while the +09:00 and the "5" of the absent original date must not
        // be borrowed.
        QTest::newRow("each exif date with its own offset")
            << QStringList{QStringLiteral("Exif.Photo.OffsetTimeOriginal=+09:00"),
                           QStringLiteral("Exif.Photo.DateTimeDigitized=2021:03:04 05:06:07"),
                           QStringLiteral("Exif.Photo.OffsetTimeDigitized=-03:30"),
                           QStringLiteral("Exif.Photo.SubSecTimeOriginal=5")}
            << QStringLiteral("2021-03-04T05:06:07") << QStringLiteral("2021-03-04T05:06:07.000-03:30")
            << QStringLiteral("2021-03-04T05:06:07.000-03:30");
        // The image time pairs with OffsetTime and SubSecTime, the tags without a suffix. A zero
        // offset is a stated zone and gives "Z", unlike a missing offset, which gives a local
        // time; "5" is half a second, hence .500.
        QTest::newRow("exif zero offset is utc")
            << QStringList{QStringLiteral("Exif.Image.DateTime=2021:03:04 05:06:07"),
                           QStringLiteral("Exif.Photo.OffsetTime=+00:00"), QStringLiteral("Exif.Photo.SubSecTime=5")}
            << QStringLiteral("2021-03-04T05:06:07") << QStringLiteral("2021-03-04T05:06:07.500Z") << QString();
        // Blanks, with or without the colon, mean that the value is unknown. They must not turn
        // into a zero offset, which would wrongly mark the time as UTC.
        QTest::newRow("exif blank offset and sub-seconds are none")
            << QStringList{QStringLiteral("Exif.Photo.DateTimeOriginal=2021:03:04 05:06:07"),
                           QStringLiteral("Exif.Photo.OffsetTimeOriginal=   :  "),
                           QStringLiteral("Exif.Photo.SubSecTimeOriginal=  ")}
            << QStringLiteral("2021-03-04T05:06:07") << QStringLiteral("2021-03-04T05:06:07.000") << QString();
        // "+15:00" is out of range and "+2:00" lacks a digit for the hour. The bad offset alone is
        // dropped: the date and time survive as a local time.
        QTest::newRow("exif offsets out of form or range are none")
            << QStringList{QStringLiteral("Exif.Photo.DateTimeOriginal=2021:03:04 05:06:07"),
                           QStringLiteral("Exif.Photo.OffsetTimeOriginal=+15:00"),
                           QStringLiteral("Exif.Photo.DateTimeDigitized=2021:03:04 05:06:07"),
                           QStringLiteral("Exif.Photo.OffsetTimeDigitized=+2:00")}
            << QStringLiteral("2021-03-04T05:06:07") << QStringLiteral("2021-03-04T05:06:07.000")
            << QStringLiteral("2021-03-04T05:06:07.000");
        // The six digits mean 0.123456 seconds, of which QDateTime can hold 123 milliseconds.
        QTest::newRow("long sub-seconds to the millisecond")
            << QStringList{QStringLiteral("Exif.Photo.DateTimeOriginal=2021:03:04 05:06:07"),
                           QStringLiteral("Exif.Photo.SubSecTimeOriginal=123456")}
            << QStringLiteral("2021-03-04T05:06:07") << QStringLiteral("2021-03-04T05:06:07.123") << QString();
        QTest::newRow("xmp utc") << QStringList{QStringLiteral("Xmp.exif.DateTimeOriginal=2021-03-04T05:06:07Z")}
                                 << QStringLiteral("2021-03-04T05:06:07Z") << QStringLiteral("2021-03-04T05:06:07.000Z")
                                 << QString();
        // The digitized date outranks CreateDate, so its own -08:00 is reported with .000. The .25
        // and +05:30 belong to the losing entry and must not leak into the result.
        QTest::newRow("xmp offset with fraction")
            << QStringList{QStringLiteral("Xmp.xmp.CreateDate=2021-03-04T10:00:00.25+05:30"),
                           QStringLiteral("Xmp.exif.DateTimeDigitized=2021-03-04T10:00:01-08:00")}
            << QStringLiteral("2021-03-04T10:00:01-08:00") << QStringLiteral("2021-03-04T10:00:01.000-08:00")
            << QStringLiteral("2021-03-04T10:00:01.000-08:00");
        QTest::newRow("xmp fraction, no zone")
            << QStringList{QStringLiteral("Xmp.xmp.CreateDate=2021-03-04T10:00:00.25")}
            << QStringLiteral("2021-03-04T10:00:00") << QStringLiteral("2021-03-04T10:00:00.250") << QString();
        // The two pairs differ in day, time and offset, so a mix of their halves would show. The
        // plain reader drops the IPTC offset as it does for Exif, while the offset-aware ones keep
        // it.
        QTest::newRow("iptc with offset")
            << QStringList{QStringLiteral("Iptc.Application2.DateCreated=2021-03-04"),
                           QStringLiteral("Iptc.Application2.TimeCreated=10:00:00+05:30"),
                           QStringLiteral("Iptc.Application2.DigitizationDate=2021-03-03"),
                           QStringLiteral("Iptc.Application2.DigitizationTime=23:30:00-04:00")}
            << QStringLiteral("2021-03-04T10:00:00") << QStringLiteral("2021-03-04T10:00:00.000+05:30")
            << QStringLiteral("2021-03-03T23:30:00.000-04:00");
    }

    void offsetAwareReading()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, plain);
        QFETCH(QString, withOffset);
        QFETCH(QString, digitized);
        Pictavo meta;
        QVERIFY(fill(meta, entries));
        QCOMPARE(iso(meta.getImageDateTime()), plain);
        QCOMPARE(described(meta.getImageDateTimeWithOffset()), withOffset);
        QCOMPARE(described(meta.getDigitizationDateTimeWithOffset()), digitized);
        // Passing true asks for the fall-back, so a row without a digitization date must now give
        // its creation date. The table has to use a null text and not an empty literal for "none",
        // since isNull() makes the choice.
        QCOMPARE(described(meta.getDigitizationDateTimeWithOffset(true)), digitized.isNull() ? withOffset : digitized);
        // The wall-clock time is the one the plain reader gives.
        const QDateTime found = meta.getImageDateTimeWithOffset();
        QCOMPARE(found.date(), meta.getImageDateTime().date());
        QCOMPARE(found.time().second(), meta.getImageDateTime().time().second());
    }

    void setWritesEveryFamily()
    {
        HookedPictavo meta;
        // The offset is given in seconds, so 2 * 3600 is two hours ahead of UTC. It has to reach
        // each family in that family's own form, as the checks below spell out.
        const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::OffsetFromUTC, 2 * 3600);
        QVERIFY(meta.setImageDateTime(when, true));
        // The permission hook is consulted once for the whole operation and not once for each key,
        // although some twenty entries are written.
        QCOMPARE(meta.calls.size(), 1);

        // An Exif date has no room for a zone. It holds the clock time as given, and the offset
        // goes into the OffsetTime tags checked further down.
        for (const char* key : {"Exif.Image.DateTime", "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"})
            QCOMPARE(meta.getExifTagString(key), QStringLiteral("2021:03:04 05:06:07"));
        // These dates keep the clock time and its offset, except for DateUTC, which is converted:
        // 05:06:07 minus two hours is 03:06:07Z.
        for (const char* key :
             {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.tiff.DateTime", "Xmp.xmp.CreateDate",
              "Xmp.xmp.MetadataDate", "Xmp.xmp.ModifyDate", "Xmp.video.DateTimeOriginal", "Xmp.video.DateUTC",
              "Xmp.video.ModificationDate", "Xmp.exif.DateTimeDigitized", "Xmp.video.DateTimeDigitized"})
            QCOMPARE(meta.getXmpTagString(key),
                     QLatin1String(qstrcmp(key, "Xmp.video.DateUTC") == 0 ? "2021-03-04T03:06:07Z"
                                                                          : "2021-03-04T05:06:07+02:00"));
        for (const char* key : {"Iptc.Application2.DateCreated", "Iptc.Application2.DigitizationDate"})
            QCOMPARE(meta.getIptcTagString(key), QStringLiteral("2021-03-04"));
        for (const char* key : {"Iptc.Application2.TimeCreated", "Iptc.Application2.DigitizationTime"})
            QCOMPARE(meta.getIptcTagString(key), QStringLiteral("05:06:07+02:00"));
        for (const char* key :
             {"Exif.Photo.OffsetTime", "Exif.Photo.OffsetTimeOriginal", "Exif.Photo.OffsetTimeDigitized"})
            QCOMPARE(meta.getExifTagString(key), QStringLiteral("+02:00"));

        // The plain reader takes the date from Exif and returns it as a local time. The comparison
        // is therefore with a local 05:06:07, not with the instant that was set.
        QCOMPARE(meta.getImageDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(meta.getDigitizationDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    }

    // The rows cover each way a QDateTime can state its zone: an offset, UTC, a QTimeZone and
    // local time. The first column sets the machine's zone, so a result that depends on it by
    // mistake would show.
    void oneInstantEverywhere_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QDateTime>("given");
        QTest::addColumn<QString>("offset"); // Exif "OffsetTime*", null when none is written
        QTest::addColumn<QString>("subSecond"); // Exif "SubSecTime*", null when none is written
        QTest::addColumn<QString>("iptcTime");
        QTest::addColumn<QString>("dateUtc");

        const QDate day(2024, 5, 17);
        QTest::newRow("offset") << QByteArray("UTC0") << QDateTime(day, QTime(14, 30), Qt::OffsetFromUTC, 2 * 3600)
                                << QStringLiteral("+02:00") << QString() << QStringLiteral("14:30:00+02:00")
                                << QStringLiteral("2024-05-17T12:30:00Z");
        // 250 milliseconds become "25", as trailing zeros add nothing to a decimal fraction. The
        // machine is set nine hours ahead of UTC, so shifting the time into the local zone would
        // change the hour and the day.
        QTest::newRow("utc with milliseconds")
            << QByteArray("JST-9") << QDateTime(day, QTime(23, 30, 0, 250), Qt::UTC) << QStringLiteral("+00:00")
            << QStringLiteral("25") << QStringLiteral("23:30:00+00:00") << QStringLiteral("2024-05-17T23:30:00.250Z");
        // Adding three and a half hours to 22:00 gives 01:30 on the 18th. The date has to move
        // with the time when DateUTC is converted.
        QTest::newRow("negative half hour, the utc date is the next day")
            << QByteArray("UTC0") << QDateTime(day, QTime(22, 0), Qt::OffsetFromUTC, -(3 * 3600 + 1800))
            << QStringLiteral("-03:30") << QString() << QStringLiteral("22:00:00-03:30")
            << QStringLiteral("2024-05-18T01:30:00Z");
        // Eight milliseconds are written as "008": a bare "8" would read back as 800. Going back
        // nine hours from 05:06:07 crosses midnight, so the UTC date is the 16th.
        QTest::newRow("time zone") << QByteArray("UTC0") << QDateTime(day, QTime(5, 6, 7, 8), QTimeZone(9 * 3600))
                                   << QStringLiteral("+09:00") << QStringLiteral("008")
                                   << QStringLiteral("05:06:07+09:00") << QStringLiteral("2024-05-16T20:06:07.008Z");
        // The offset is 5:30:40, but the written forms hold whole minutes, so it is rounded to
        // +05:31. The clock time moves by the same 20 seconds to 14:30:20, and both 14:30:00 minus
        // 5:30:40 and 14:30:20 minus 5:31 are 08:59:20 UTC.
        QTest::newRow("offset with seconds keeps the instant")
            << QByteArray("UTC0") << QDateTime(day, QTime(14, 30), Qt::OffsetFromUTC, 5 * 3600 + 30 * 60 + 40)
            << QStringLiteral("+05:31") << QString() << QStringLiteral("14:30:20+05:31")
            << QStringLiteral("2024-05-17T08:59:20Z");
        // A local time writes no Exif offset, so it reads back as local. IPTC does receive one,
        // taken from the machine's zone: "IST-5:30" is +05:30, which puts 14:30 at 09:00 UTC.
        QTest::newRow("local time east") << QByteArray("IST-5:30") << QDateTime(day, QTime(14, 30)) << QString()
                                         << QString() << QStringLiteral("14:30:00+05:30")
                                         << QStringLiteral("2024-05-17T09:00:00Z");
        // "BRT3" is three hours behind UTC, so 22:30 local is 01:30 UTC on the next day. The
        // fraction is still written for a local time: 500 milliseconds shorten to "5".
        QTest::newRow("local time west with milliseconds")
            << QByteArray("BRT3") << QDateTime(day, QTime(22, 30, 0, 500)) << QString() << QStringLiteral("5")
            << QStringLiteral("22:30:00-03:00") << QStringLiteral("2024-05-18T01:30:00.500Z");
    }

    void oneInstantEverywhere()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QDateTime, given);
        QFETCH(QString, offset);
        QFETCH(QString, subSecond);
        QFETCH(QString, iptcTime);
        QFETCH(QString, dateUtc);
        // Must be in force before the date is written and stay so until the end, since writing,
        // reading back and interpreting a local time all depend on the machine's zone.
        const ScopedTimeZone zone(tz);
        const bool local = given.timeSpec() == Qt::LocalTime;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("instant.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        {
            // Offsets and sub-seconds of an older date must not pair with the
            // new one (the 0.28 engine keeps an IPTC time's offset when it
            // reads a time without one).
            Pictavo meta(path);
            // For a local time the new date has no offset to put in place of +09:00, so the old
            // tags have to be removed. A leftover "77" would likewise add 0.77 seconds to a date
            // that has no fraction.
            QVERIFY(fill(meta, {QStringLiteral("Iptc.Application2.TimeCreated=01:02:03+09:00"),
                                QStringLiteral("Exif.Photo.OffsetTime=+09:00"),
                                QStringLiteral("Exif.Photo.OffsetTimeOriginal=+09:00"),
                                QStringLiteral("Exif.Photo.OffsetTimeDigitized=+09:00"),
                                QStringLiteral("Exif.Photo.SubSecTime=77"),
                                QStringLiteral("Exif.Photo.SubSecTimeOriginal=77"),
                                QStringLiteral("Exif.Photo.SubSecTimeDigitized=77")}));
            QVERIFY(meta.setImageDateTime(given, true));
            QCOMPARE(meta.getXmpTagString("Xmp.video.DateUTC"), dateUtc);
            QVERIFY(meta.applyChanges());
        }

        // A new object reads the file again, so the checks below see what was saved and not what
        // the first object still held in memory.
        Pictavo reloaded(path);
        for (const char* key :
             {"Exif.Photo.OffsetTime", "Exif.Photo.OffsetTimeOriginal", "Exif.Photo.OffsetTimeDigitized"})
            QCOMPARE(reloaded.getExifTagString(key), offset);
        for (const char* key :
             {"Exif.Photo.SubSecTime", "Exif.Photo.SubSecTimeOriginal", "Exif.Photo.SubSecTimeDigitized"})
            QCOMPARE(reloaded.getExifTagString(key), subSecond);
        QCOMPARE(reloaded.getIptcTagString("Iptc.Application2.TimeCreated"), iptcTime);
        QCOMPARE(reloaded.getIptcTagString("Iptc.Application2.DigitizationTime"), iptcTime);
        const QDateTime read = reloaded.getImageDateTimeWithOffset();
        // Compares instants, so it also holds for the row whose offset was rounded. The next two
        // checks make sure the kind of time and the written offset survived as well.
        QCOMPARE(read, given);
        QCOMPARE(read.timeSpec() == Qt::LocalTime, local);
        // Traced for the row with seconds: 5:30:40 is 19840 seconds, or 330.67 minutes, which
        // rounds to 331 minutes and so 19860 seconds, or +05:31.
        QCOMPARE(read.offsetFromUtc(), qRound(given.offsetFromUtc() / 60.0) * 60); // whole minutes
        QCOMPARE(reloaded.getDigitizationDateTimeWithOffset(), read);

        // The exiv2 tool reads the offset, the IPTC time and the UTC date as written.
        QStringList engineValues{offset, iptcTime, dateUtc};
        // A local time has no Exif offset, and the tool prints no line for a key that is absent.
        // Dropping the null text keeps the expected list in step with the output.
        engineValues.removeAll(QString());
        QCOMPARE(QString::fromUtf8(runProgram(QStringLiteral("exiv2"),
                                              {QStringLiteral("-K"), QStringLiteral("Exif.Photo.OffsetTimeOriginal"),
                                               QStringLiteral("-K"), QStringLiteral("Iptc.Application2.TimeCreated"),
                                               QStringLiteral("-K"), QStringLiteral("Xmp.video.DateUTC"),
                                               QStringLiteral("-Pv"), path}))
                     .trimmed()
                     .split(QLatin1Char('\n')),
                 engineValues);

        // ExifTool reads the same instant from every family: the Exif dates
        // with their sub-seconds and offsets, the XMP dates, the IPTC pairs.
        const QStringList values =
            QString::fromUtf8(
                runProgram(QStringLiteral("exiftool"),
                           {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-f"),
                            QStringLiteral("-SubSecDateTimeOriginal"), QStringLiteral("-SubSecCreateDate"),
                            QStringLiteral("-SubSecModifyDate"), QStringLiteral("-EXIF:DateTimeOriginal"),
                            QStringLiteral("-XMP-exif:DateTimeOriginal"), QStringLiteral("-XMP-exif:DateTimeDigitized"),
                            QStringLiteral("-XMP-photoshop:DateCreated"), QStringLiteral("-XMP-xmp:CreateDate"),
                            QStringLiteral("-XMP-xmp:ModifyDate"), QStringLiteral("-IPTC:DateCreated"),
                            QStringLiteral("-IPTC:TimeCreated"), QStringLiteral("-IPTC:DigitalCreationDate"),
                            QStringLiteral("-IPTC:DigitalCreationTime"), path}))
                .trimmed()
                .split(QLatin1Char('\n'));
        // "-f" prints a dash for a missing tag, so the positions stay fixed: 0 to 2 are the
        // composed sub-second dates, 3 the bare Exif date, 4 to 8 the XMP dates and 9 to 12 the
        // two IPTC pairs. The indexes below rely on that order.
        QCOMPARE(values.size(), 13);
        // ExifTool composes a sub-second date only when there is a fraction
        // or an offset; the Exif date alone is then the local time.
        const Qt::TimeSpec kind = local ? Qt::LocalTime : Qt::OffsetFromUTC;
        if (local && given.time().msec() == 0)
        {
            QCOMPARE(values.mid(0, 3), (QStringList{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")}));
            checkInstants({values.at(3)}, given, kind, 0);
        }
        else
        {
            // The offset compared is the one read back, not the one given, because the written
            // offset is rounded to whole minutes. For a local time checkInstants() ignores it.
            checkInstants(values.mid(0, 3), given, kind, read.offsetFromUtc());
        }
        // The five XMP dates hold the fraction and, where there is one, the offset within a single
        // text, so they must match the given instant in full.
        checkInstants(values.mid(4, 5), given, kind, read.offsetFromUtc());
        // An IPTC time holds whole seconds, and always an offset: this
        // machine's for a local time.
        checkInstants(
            {values.at(9) + QLatin1Char(' ') + values.at(10), values.at(11) + QLatin1Char(' ') + values.at(12)},
            given.addMSecs(-given.time().msec()), Qt::OffsetFromUTC,
            local ? given.offsetFromUtc() : read.offsetFromUtc());
    }

    // Two zones and two ways of loading give four rows, and the test expects the same library
    // results in all of them. That sameness is the point: the machine's zone must not show.
    void xmpFileDatesKeepTheirZone_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<bool>("standalone"); // the .xmp loaded itself, else as a sidecar
        for (const char* tz : {"UTC0", "JST-9"})
        {
            QTest::addRow("sidecar, %s", tz) << QByteArray(tz) << false;
            QTest::addRow("standalone, %s", tz) << QByteArray(tz) << true;
        }
    }

    void xmpFileDatesKeepTheirZone()
    {
        // The engine presents an XMP file's dates as Exif converted into this
        // machine's zone; what a file says must not depend on where it is read.
        QFETCH(QByteArray, tz);
        QFETCH(bool, standalone);
        const ScopedTimeZone zone(tz);

        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("photo.jpg"));
        // The path comes from the library, so the sidecar lies exactly where load() will look for
        // it.
        const QString sidecar = Pictavo::sidecarFilePathForFile(image);
        QVERIFY(writeImageFile(image, "JPEG"));
        // The image is prepared through the engine directly, so its older values get there without
        // the setters under test.
        QVERIFY(editWithEngine(image, [](Exiv2::Image& file) {
            // The image's own date, offset and sub-seconds, replaced by the sidecar's.
            file.exifData()["Exif.Photo.DateTimeOriginal"] = std::string("1999:09:09 09:09:09");
            file.exifData()["Exif.Photo.OffsetTimeOriginal"] = std::string("-07:00");
            file.exifData()["Exif.Photo.SubSecTimeOriginal"] = std::string("77");
            file.exifData()["Exif.Photo.OffsetTime"] = std::string("-07:00");
        }));
        // The three dates cover the cases that matter: an offset with a fraction, an offset
        // without one, and neither. The checks below follow each into its own Exif date, offset
        // and sub-second tags.
        QVERIFY(writeFile(sidecar, xmpPacket({{"photoshop:DateCreated", "2021-03-04T10:00:00.25+05:30"},
                                              {"xmp:CreateDate", "2005-11-21T17:07:14+01:00"},
                                              {"xmp:ModifyDate", "2020-01-01T08:00:00"}})));

        // The fault as the engine shows it, which also proves the zone took effect.
        const PictavoIface::Engine::ImagePtr raw = readWithEngine(sidecar);
        QVERIFY(raw);
        // 17:07:14+01:00 is 16:07:14 in UTC and 01:07:14 on the following day nine hours ahead.
        // The engine's own answer thus changes with the machine, while the library's checked below
        // must not.
        QCOMPARE(QString::fromStdString(raw->exifData()["Exif.Photo.DateTimeDigitized"].toString()),
                 QLatin1String(tz == "UTC0" ? "2005:11:21 16:07:14" : "2005:11:22 01:07:14"));

        Pictavo meta;
        // The standalone rows load the .xmp file as the file itself, so looking for a sidecar is
        // switched off for them.
        meta.setUseXMPSidecar4Reading(!standalone);
        QVERIFY(meta.load(standalone ? sidecar : image));
        QCOMPARE(meta.getExifTagString("Exif.Photo.DateTimeOriginal"), QStringLiteral("2021:03:04 10:00:00"));
        QCOMPARE(meta.getExifTagString("Exif.Photo.OffsetTimeOriginal"), QStringLiteral("+05:30"));
        // The sidecar's .25 takes the place of the "77" in the image. If the old value stayed, the
        // new date would be paired with a fraction that belongs to another moment.
        QCOMPARE(meta.getExifTagString("Exif.Photo.SubSecTimeOriginal"), QStringLiteral("25"));
        QCOMPARE(meta.getExifTagString("Exif.Photo.DateTimeDigitized"), QStringLiteral("2005:11:21 17:07:14"));
        QCOMPARE(meta.getExifTagString("Exif.Photo.OffsetTimeDigitized"), QStringLiteral("+01:00"));
        QVERIFY(meta.getExifTagString("Exif.Photo.SubSecTimeDigitized").isNull());
        QCOMPARE(meta.getExifTagString("Exif.Image.DateTime"), QStringLiteral("2020:01:01 08:00:00"));
        // ModifyDate states no zone, so the image's own -07:00 has to go. Left in place, it would
        // turn 08:00 into a definite but false instant.
        QVERIFY(meta.getExifTagString("Exif.Photo.OffsetTime").isNull());

        QCOMPARE(meta.getImageDateTime(), QDateTime(QDate(2021, 3, 4), QTime(10, 0)));
        QCOMPARE(described(meta.getImageDateTimeWithOffset()), QStringLiteral("2021-03-04T10:00:00.250+05:30"));
        QCOMPARE(described(meta.getDigitizationDateTimeWithOffset()), QStringLiteral("2005-11-21T17:07:14.000+01:00"));
        // The remaining check saves into the image and reads it with ExifTool, which has no
        // meaning when the .xmp file alone was loaded.
        if (standalone)
            return;

        // Saved into the image, ExifTool reads the instant the sidecar states.
        QVERIFY(meta.applyChanges());
        // The second value has no fraction but still appears, since the offset is enough for
        // ExifTool to compose it. Both show the clock time and zone of the sidecar, whatever zone
        // the machine is in.
        QCOMPARE(
            exifTool(image, {QStringLiteral("-n"), QStringLiteral("-SubSecDateTimeOriginal"),
                             QStringLiteral("-SubSecCreateDate")})
                .split(QLatin1Char('\n')),
            (QStringList{QStringLiteral("2021:03:04 10:00:00.25+05:30"), QStringLiteral("2005:11:21 17:07:14+01:00")}));
    }

    void exifFormKeepsLatinDigits()
    {
        Pictavo meta;
        QVERIFY(meta.setImageDateTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)), true));
        // Compares raw bytes, so digits of another script could not slip through a text
        // conversion. The length is spelled out because the 19 characters are followed by the
        // terminating zero that Exif text includes, and it has to be part of the comparison.
        for (const char* key : {"Exif.Image.DateTime", "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"})
            QCOMPARE(meta.getExifTagData(key), QByteArray("2021:03:04 05:06:07\0", 20));
        QCOMPARE(meta.getImageDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    }

    // Without the second argument the digitized keys are left out of the write. The last check
    // confirms that the date was in fact set, so the unchanged keys are not merely the result of a
    // call that did nothing.
    void setWithoutDigitizedLeavesThoseKeys()
    {
        Pictavo meta;
        QVERIFY(fill(meta, digitizedKeys));
        QVERIFY(meta.setImageDateTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7))));
        QCOMPARE(meta.getExifTagString("Exif.Photo.DateTimeDigitized"), QStringLiteral("2001:01:01 01:01:01"));
        QCOMPARE(meta.getXmpTagString("Xmp.exif.DateTimeDigitized"), QStringLiteral("2001-01-01T01:01:01"));
        QCOMPARE(meta.getXmpTagString("Xmp.video.DateTimeDigitized"), QStringLiteral("2001-01-01T01:01:01"));
        QCOMPARE(meta.getIptcTagString("Iptc.Application2.DigitizationDate"), QStringLiteral("2001-01-01"));
        // Only the start is compared, because the engine's text for an IPTC time can carry an
        // offset after the seconds.
        QVERIFY(meta.getIptcTagString("Iptc.Application2.DigitizationTime").startsWith(QLatin1String("01:01:01")));
        QCOMPARE(meta.getExifTagString("Exif.Photo.DateTimeOriginal"), QStringLiteral("2021:03:04 05:06:07"));
    }

    void refusedSetWritesNothing_data()
    {
        QTest::addColumn<bool>("validDate");
        QTest::addColumn<int>("hookCalls");
        QTest::newRow("invalid date, hook not asked") << false << 0;
        QTest::newRow("hook refuses") << true << 1;
    }

    void refusedSetWritesNothing()
    {
        QFETCH(bool, validDate);
        QFETCH(int, hookCalls);
        HookedPictavo meta;
        // The hook would allow the invalid date, so that refusal must come from the date check
        // itself, before the hook is asked. With a valid date the hook is what says no.
        meta.allow = !validDate;
        const QDateTime when = validDate ? QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)) : QDateTime();
        QVERIFY(!meta.setImageDateTime(when, true));
        QCOMPARE(meta.calls.size(), hookCalls);
        // A refusal has to come before the first write: a single key already stored would leave
        // the object not empty.
        QVERIFY(meta.isEmpty());
    }

    // Setting the date adds an XMP entry and leaves the earlier one in place, so both exist until
    // the data is saved. The image date is still the new one, because Exif, written by the same
    // call, decides first.
    void olderXmpEntryStaysInMemory()
    {
        Pictavo meta;
        QVERIFY(meta.setXmpTagString("Xmp.exif.DateTimeOriginal", QStringLiteral("1999-09-09T09:09:09")));
        QVERIFY(meta.setImageDateTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7))));
        // The data list joins the printed values of a repeated key.
        const QStringList entries =
            meta.getXmpTagsDataList().value(QStringLiteral("Xmp.exif.DateTimeOriginal")).split(QStringLiteral(", "));
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.at(0).startsWith(QLatin1String("1999")));
        QVERIFY(entries.at(1).startsWith(QLatin1String("2021")));
        QCOMPARE(meta.getImageDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    }

    void savedFileHoldsOnlyTheNewDate()
    {
        // A local time's IPTC offset is this machine's.
        const ScopedTimeZone zone("UTC0");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dated.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        // Old dates are planted in both XMP and Exif by an outside program. With "-q" a successful
        // run prints nothing, so any output counts as a failed set-up.
        QVERIFY(
            runProgram(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                    QStringLiteral("-XMP-exif:DateTimeOriginal=1999:09:09 09:09:09"),
                                                    QStringLiteral("-XMP-xmp:CreateDate=1999:09:09 09:09:09"),
                                                    QStringLiteral("-EXIF:DateTimeOriginal=1999:09:09 09:09:09"), path})
                .isEmpty());

        Pictavo meta(path);
        // Proves that the planted dates are really read, so that their absence later on means
        // something.
        QCOMPARE(meta.getImageDateTime(), QDateTime(QDate(1999, 9, 9), QTime(9, 9, 9)));
        QVERIFY(meta.setImageDateTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)), true));
        QVERIFY(meta.applyChanges());

        Pictavo reloaded(path);
        QCOMPARE(reloaded.getImageDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
        // The data list joins repeated entries while the tag getter returns one value. The two are
        // equal only if the older entry is gone from the saved file.
        QCOMPARE(reloaded.getXmpTagsDataList().value(QStringLiteral("Xmp.exif.DateTimeOriginal")),
                 reloaded.getXmpTagString("Xmp.exif.DateTimeOriginal"));
        QCOMPARE(reloaded.getXmpTagString("Xmp.xmp.CreateDate"), QStringLiteral("2021-03-04T05:06:07"));

        // The given time is local, so XMP has no zone and the Exif date stands alone. The IPTC
        // time ends in +00:00, the machine's offset under the zone set at the top of this test.
        QCOMPARE(exifTool(path, {QStringLiteral("-XMP-exif:DateTimeOriginal"), QStringLiteral("-XMP-xmp:CreateDate"),
                                 QStringLiteral("-EXIF:DateTimeOriginal"), QStringLiteral("-IPTC:DateCreated"),
                                 QStringLiteral("-IPTC:TimeCreated")})
                     .split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("2021:03:04 05:06:07"), QStringLiteral("2021:03:04 05:06:07"),
                              QStringLiteral("2021:03:04 05:06:07"), QStringLiteral("2021:03:04"),
                              QStringLiteral("05:06:07+00:00")}));
        // Dumps all the tags ExifTool finds, duplicates included, so an old date surviving under a
        // key not named above would be caught too. The dump itself becomes the failure message.
        const QString all = QString::fromUtf8(
            runProgram(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"), path}));
        QVERIFY2(!all.contains(QLatin1String("1999")), qPrintable(all));

        // Lists the XMP keys and values as a second reader sees them, and checks once more that
        // the new date is there and the old year is not.
        const QString engineTool =
            QString::fromUtf8(runProgram(QStringLiteral("exiv2"), {QStringLiteral("-PXkv"), path}));
        QVERIFY(engineTool.contains(
            QRegularExpression(QStringLiteral("Xmp.exif.DateTimeOriginal\\s+2021-03-04T05:06:07"))));
        QVERIFY2(!engineTool.contains(QLatin1String("1999")), qPrintable(engineTool));
    }

    void dateWrittenByExifToolReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        // ExifTool's EXIF CreateDate is the tag the engine calls Exif.Photo.DateTimeDigitized,
        // which is why that key is removed further down.
        runProgram(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                QStringLiteral("-EXIF:CreateDate=2018:07:06 05:04:03"),
                                                QStringLiteral("-IPTC:DateCreated=2017:01:02"),
                                                QStringLiteral("-IPTC:TimeCreated=03:04:05"), path});
        Pictavo meta(path);
        QCOMPARE(meta.getImageDateTime(), QDateTime(QDate(2018, 7, 6), QTime(5, 4, 3)));
        // Removing the one Exif date lets the IPTC pair decide. This shows that the pair was
        // readable all along and had merely been outranked.
        QVERIFY(meta.removeExifTag("Exif.Photo.DateTimeDigitized"));
        QCOMPARE(meta.getImageDateTime(), QDateTime(QDate(2017, 1, 2), QTime(3, 4, 5)));
    }

    void cameraOffsetsWrittenByExifToolReadBack()
    {
        // The tags a current camera records: every Exif date with its offset
        // and hundredths of a second.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("camera.jpg"));
        QVERIFY(writeImageFile(path, "JPEG"));
        runProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-EXIF:DateTimeOriginal=2021:05:12 12:21:21"),
                    QStringLiteral("-EXIF:CreateDate=2021:05:12 12:21:21"),
                    QStringLiteral("-EXIF:ModifyDate=2021:05:12 12:21:21"),
                    QStringLiteral("-EXIF:OffsetTimeOriginal=+02:00"),
                    QStringLiteral("-EXIF:OffsetTimeDigitized=+02:00"), QStringLiteral("-EXIF:OffsetTime=+02:00"),
                    QStringLiteral("-EXIF:SubSecTimeOriginal=92"), QStringLiteral("-EXIF:SubSecTimeDigitized=92"),
                    QStringLiteral("-EXIF:SubSecTime=92"), path});
        // Has ExifTool confirm its own result first, so that a failure below points to the
        // library's reading and not to the prepared file.
        QCOMPARE(exifTool(path, {QStringLiteral("-n"), QStringLiteral("-SubSecDateTimeOriginal")}),
                 QStringLiteral("2021:05:12 12:21:21.92+02:00"));

        Pictavo meta(path);
        QCOMPARE(meta.getImageDateTime(), QDateTime(QDate(2021, 5, 12), QTime(12, 21, 21)));
        // The plain reader stays with a local time even though the file states an offset; callers
        // that want the zone have to use the offset-aware readers.
        QCOMPARE(meta.getImageDateTime().timeSpec(), Qt::LocalTime);
        QCOMPARE(described(meta.getImageDateTimeWithOffset()), QStringLiteral("2021-05-12T12:21:21.920+02:00"));
        QCOMPARE(described(meta.getDigitizationDateTimeWithOffset()), QStringLiteral("2021-05-12T12:21:21.920+02:00"));
    }

    void exifVariantDateKeepsLatinDigits()
    {
        // The typed Exif setter and the user-string preview format dates too.
        const QVariant date(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
        Pictavo meta;
        QVERIFY(meta.setExifTagVariant("Exif.Photo.DateTimeOriginal", date));
        QCOMPARE(meta.getExifTagString("Exif.Photo.DateTimeOriginal"), QStringLiteral("2021:03:04 05:06:07"));
        // The preview formats the value handed in, so it has to agree with what the setter stored
        // and getExifTagString() returned just above.
        QCOMPARE(meta.createExifUserStringFromValue("Exif.Photo.DateTimeOriginal", date),
                 QStringLiteral("2021:03:04 05:06:07"));
    }
};

// The test class carries Q_OBJECT and is defined in this .cpp file, so the code moc generates for
// it has to be included after the class, as the next line does.
PICTAVO_TEST_MAIN(DateTimeTest)
#include "tst_datetime.moc"

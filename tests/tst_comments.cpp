// SPDX-License-Identifier: GPL-2.0-or-later
// The file comment and the language-prefix splitter.

#include "testsupport.h"

#include <pictavo/pictavo.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCodec>

using PictavoIface::Pictavo;

// Checks how a container keeps the raw bytes of a file comment, how it chooses between UTF-8 and
// the local encoding to decode them, and how detectLanguageAlt() splits a language prefix from its
// text. QtTest runs a slot once for each row of the function named like it plus _data. Each test
// builds its own container or input, so none needs another to have run.
class CommentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytesAreKeptExactly();
    void decoding_data();
    void decoding();
    void emptyCommentDecodesToNull();
    void commentRoundTripThroughLoad();
    void detectLanguageAlt_data();
    void detectLanguageAlt();
};

void CommentsTest::bytesAreKeptExactly()
{
    Pictavo container;
    QVERIFY(!container.hasComments());
    // The explicit length keeps the NUL inside the array: all five bytes must come back, while the
    // decoded text ends at the NUL.
    const QByteArray bytes("ab\0cd", 5);
    QVERIFY(container.setComments(bytes));
    QVERIFY(container.hasComments());
    QCOMPARE(container.getComments(), bytes);
    QCOMPARE(container.getCommentsDecoded(), QStringLiteral("ab"));
    QVERIFY(!container.isEmpty());
    QVERIFY(container.clearComments());
    QVERIFY(!container.hasComments());
    QVERIFY(container.isEmpty());
}

// The utf8 column says which decoding must win. It is true only in rows where a complete
// multi-byte sequence comes before any rejected byte: C3 A9 reads as one character, a lone E9 as
// Latin-1. For pure ASCII both decodings give the same text.
void CommentsTest::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("one two-byte character") << QByteArray("\xC3\xA9") << true;
    QTest::newRow("latin-1 byte") << QByteArray("caf\xE9") << false;
    QTest::newRow("pure ascii") << QByteArray("plain text") << false;
    QTest::newRow("three-byte character") << QByteArray("\xE2\x82\xAC 5") << true;
    QTest::newRow("vertical tab first") << QByteArray("a\x0B\xC3\xA9") << false;
    QTest::newRow("delete first") << QByteArray("\x7F\xC3\xA9") << false;
    QTest::newRow("escape is text") << QByteArray("\x1B\xC3\xA9") << true;
    QTest::newRow("continuation in lead position") << QByteArray("\x80\xC3\xA9") << false;
    QTest::newRow("bad continuation") << QByteArray("\xC3\x41") << false;
    // The complete pair C3 A9 settles the choice before the cut-off E2 82; the next row has no
    // such pair.
    QTest::newRow("unfinished sequence at end") << QByteArray("\xC3\xA9\xE2\x82") << true;
    QTest::newRow("only an unfinished sequence") << QByteArray("ab\xE2\x82") << false;
}

void CommentsTest::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    // A local encoding other than UTF-8, so that the two decodings differ. The
    // codec the application sets is the local encoding with Qt 6 too, whose
    // QString::fromLocal8Bit() always takes UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    // A failing QCOMPARE returns from the function, so the guard restores the default codec on
    // that path too.
    const auto restore = qScopeGuard([] { QTextCodec::setCodecForLocale(nullptr); });
    Pictavo container;
    container.setComments(bytes);
    const QString expected = utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    QCOMPARE(container.getCommentsDecoded(), expected);
}

void CommentsTest::emptyCommentDecodesToNull()
{
    Pictavo container;
    QVERIFY(container.getCommentsDecoded().isNull());
}

void CommentsTest::commentRoundTripThroughLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.jpg"));
    QVERIFY(TestSupport::writeImageFile(path, "JPEG"));
    QVERIFY(TestSupport::editWithEngine(path, [](Exiv2::Image& image) {
        // The literal is split because a hex escape takes in every hex digit after it, and "e" is
        // one.
        image.setComment(std::string("Gr\xC3\xBC\xC3\x9F"
                                     "e"));
    }));
    Pictavo container(path);
    QVERIFY(container.hasComments());
    QCOMPARE(container.getCommentsDecoded(), QStringLiteral("Grüße"));
}

void CommentsTest::detectLanguageAlt_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("language"); // "<null>" for a null string
    QTest::newRow("language and text") << "lang=\"fr-FR\" Bonjour"
                                       << "Bonjour"
                                       << "fr-FR";
    QTest::newRow("empty language") << "lang=\"\" x"
                                    << "x"
                                    << "";
    QTest::newRow("no prefix") << "Hello"
                               << "Hello"
                               << "<null>";
    QTest::newRow("nothing after quote") << "lang=\"en\""
                                         << ""
                                         << "en";
    // Without a closing quote the value is plain text: it comes back whole, with a null language.
    QTest::newRow("no closing quote") << "lang=\"en Hello"
                                      << "lang=\"en Hello"
                                      << "<null>";
    QTest::newRow("prefix only") << "lang=\""
                                 << "lang=\""
                                 << "<null>";
}

void CommentsTest::detectLanguageAlt()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, language);
    // A leftover value shows whether the argument is overwritten even when there is no prefix.
    QString detected = QStringLiteral("stale");
    const QString result = Pictavo::detectLanguageAlt(value, detected);
    QCOMPARE(result, text);
    // QCOMPARE treats a null and an empty QString as equal, so nullness needs a check of its own,
    // here and for the language below.
    QVERIFY(!result.isNull());
    if (language == QLatin1String("<null>"))
    {
        QVERIFY(detected.isNull());
    }
    else
    {
        QCOMPARE(detected, language);
        QVERIFY(!detected.isNull());
    }
}

// The moc output included after this holds the meta-object through which QTest::qExec() finds the
// slots.
PICTAVO_TEST_MAIN(CommentsTest)
#include "tst_comments.moc"

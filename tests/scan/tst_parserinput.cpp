/*
 * Tests two transforms of page bytes made before parsing. WithNoscriptAsText keeps or drops
 * noscript elements wherever the tokenizer would see a start tag, and escapes the kept content so
 * it parses as text. MaskControls hides control characters and noncharacters in UTF-8 bytes, and
 * UnmaskControls restores them in the decoded text. The noscript cases are table-driven, and the
 * control cases check a full round trip or that nothing is touched.
 */
#include "scan/parserinput.h"

#include <QtTest>

using namespace tevrin;

class TstParserInput : public QObject {
  Q_OBJECT
 private slots:
  void noscriptIsTextWhereTheTokenizerMeetsIt_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("expected");
    // The body tag and its text put later markup in the body, where noscript is kept and its
    // content escaped. In the head, the noscript is removed whole.
    const QByteArray body = "<body>x";
    QTest::newRow("nothing to change") << QByteArray("<td>a</td>") << QByteArray("<td>a</td>");
    // Only < becomes &lt; and & becomes &amp;; > is left as it is.
    QTest::newRow("content as text") << body + "a<noscript><td>b&amp;</td></noscript>c"
                                     << body + "a<noscript>&lt;td>b&amp;amp;&lt;/td></noscript>c";
    QTest::newRow("any case, attributes with >") << body + "a<NoScript class=\"x>y\">b<i></NOSCRIPT >c"
                                                 << body + "a<NoScript class=\"x>y\">b&lt;i></noscript>c";
    QTest::newRow("not nested: the first end tag ends it")
        << body + "<noscript>1<noscript>2</noscript>3" << body + "<noscript>1&lt;noscript>2</noscript>3";
    // Without an end tag, everything to the end of input becomes text and a closing tag is
    // appended.
    QTest::newRow("unclosed runs to the end")
        << body + "a<noscript>b<td>c" << body + "a<noscript>b&lt;td>c</noscript>";
    QTest::newRow("an end tag needs its whole name")
        << body + "<noscript>a</noscripts>b</noscript>c" << body + "<noscript>a&lt;/noscripts>b</noscript>c";
    QTest::newRow("in the head it goes")
        << QByteArray("<head><noscript><style>td{}</style></noscript><meta charset=utf-8></head>")
        << QByteArray("<head><meta charset=utf-8></head>");
    QTest::newRow("the head ends at text")
        << QByteArray("<head>t<noscript>x</noscript>") << QByteArray("<head>t<noscript>x</noscript>");
    // This and the cases below place <noscript> where no start tag is tokenized: in a comment, an
    // attribute value, script, textarea or plaintext. There the page is unchanged.
    QTest::newRow("in a comment") << QByteArray("<!-- <noscript> -->x") << QByteArray("<!-- <noscript> -->x");
    // <!--> ends the comment at once, so the noscript after it is a real tag.
    QTest::newRow("after an abrupt comment")
        << body + "<!-->a<noscript><b></noscript>" << body + "<!-->a<noscript>&lt;b></noscript>";
    QTest::newRow("in an attribute") << QByteArray("<td title='<noscript>'>t")
                                     << QByteArray("<td title='<noscript>'>t");
    QTest::newRow("in a script") << body + "<script>'<noscript>'</script>x<noscript><b></noscript>"
                                 << body + "<script>'<noscript>'</script>x<noscript>&lt;b></noscript>";
    QTest::newRow("in a textarea") << QByteArray("<textarea><noscript></textarea>")
                                   << QByteArray("<textarea><noscript></textarea>");
    QTest::newRow("after plaintext") << QByteArray("<plaintext><noscript>")
                                     << QByteArray("<plaintext><noscript>");
  }
  void noscriptIsTextWhereTheTokenizerMeetsIt() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);
    QCOMPARE(WithNoscriptAsText(page), expected);
  }

  // Covers C0 and C1 controls, DEL, and the noncharacters U+FDD0..U+FDEF, U+FFFE and U+FFFF. Tab,
  // LF, CR and FF are the only control bytes allowed to remain.
  void controlsComeBackAsTheyWere() {
    const QString original =
        QStringLiteral("a\u0001b\u000Bc\u007F\u0080\u0092\u009Fd\uFDD0\uFDEF\uFFFE\uFFFFe\tf\n\r\fg");
    QByteArray utf8 = original.toUtf8();
    // True means the bytes were changed and must be unmasked after decoding.
    QVERIFY(MaskControls(utf8));
    for (const char c : utf8)
      QVERIFY2(c == '\t' || c == '\n' || c == '\r' || c == '\f' || uchar(c) >= 0x20, "a control left");
    QString back = QString::fromUtf8(utf8);
    UnmaskControls(back);
    QCOMPARE(back, original);
  }

  void aPageWithoutControlsOrUsingThePrivatePlaneIsLeftAlone() {
    QByteArray plain("<td>Канал</td>\t\n");
    QVERIFY(!MaskControls(plain));
    QCOMPARE(plain, QByteArray("<td>Канал</td>\t\n"));
    // The text holds a C1 control and a plane-16 private-use code point, and MaskControls still
    // reports false and leaves it byte for byte.
    QByteArray taken = QStringLiteral("\u0092 %1").arg(QString::fromUcs4(U"\U0010FF41", 1)).toUtf8();
    const QByteArray before = taken;
    QVERIFY(!MaskControls(taken));
    QCOMPARE(taken, before);
  }
};

QTEST_GUILESS_MAIN(TstParserInput)
#include "tst_parserinput.moc"

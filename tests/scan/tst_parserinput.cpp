#include "scan/parserinput.h"

#include <QtTest>

using namespace tevrin;

class TstParserInput : public QObject {
  Q_OBJECT
 private slots:
  void noscriptIsCutWhereTheTokenizerMeetsIt_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nothing to cut") << QByteArray("<td>a</td>") << QByteArray("<td>a</td>");
    QTest::newRow("content and end tag")
        << QByteArray("a<noscript><td>b</td></noscript>c") << QByteArray("ac");
    QTest::newRow("any case, attributes with >")
        << QByteArray("a<NoScript class=\"x>y\">b</NOSCRIPT >c") << QByteArray("ac");
    QTest::newRow("not nested: the first end tag ends it")
        << QByteArray("<noscript>1<noscript>2</noscript>3") << QByteArray("3");
    QTest::newRow("unclosed runs to the end") << QByteArray("a<noscript>b<td>c") << QByteArray("a");
    QTest::newRow("an end tag needs its whole name")
        << QByteArray("<noscript>a</noscripts>b</noscript>c") << QByteArray("c");
    QTest::newRow("in a comment") << QByteArray("<!-- <noscript> -->x") << QByteArray("<!-- <noscript> -->x");
    QTest::newRow("after an abrupt comment")
        << QByteArray("<!-->a<noscript>b</noscript>") << QByteArray("<!-->a");
    QTest::newRow("in an attribute") << QByteArray("<td title='<noscript>'>t")
                                     << QByteArray("<td title='<noscript>'>t");
    QTest::newRow("in a script") << QByteArray("<script>'<noscript>'</script>x<noscript>y</noscript>")
                                 << QByteArray("<script>'<noscript>'</script>x");
    QTest::newRow("in a textarea") << QByteArray("<textarea><noscript></textarea>")
                                   << QByteArray("<textarea><noscript></textarea>");
    QTest::newRow("after plaintext") << QByteArray("<plaintext><noscript>")
                                     << QByteArray("<plaintext><noscript>");
  }
  void noscriptIsCutWhereTheTokenizerMeetsIt() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);
    QCOMPARE(WithoutNoscript(page), expected);
  }

  void controlsComeBackAsTheyWere() {
    const QString original =
        QStringLiteral("a\u0001b\u000Bc\u007F\u0080\u0092\u009Fd\uFDD0\uFDEF\uFFFE\uFFFFe\tf\n\r\fg");
    QByteArray utf8 = original.toUtf8();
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
    QByteArray taken = QStringLiteral("\u0092 %1").arg(QString::fromUcs4(U"\U0010FF41", 1)).toUtf8();
    const QByteArray before = taken;
    QVERIFY(!MaskControls(taken));
    QCOMPARE(taken, before);
  }
};

QTEST_GUILESS_MAIN(TstParserInput)
#include "tst_parserinput.moc"

/*
 * Checks how error text reaches the user: the full stop added for display, RunGuarded turning
 * thrown errors into applicationError boxes, and the Russian texts chosen for common file errno
 * values.
 */
#include "app/guard.h"
#include "base/errors.h"
#include "support/testsupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace tevrin;

class TstErrors : public QObject {
  Q_OBJECT
 private slots:
  // Every row fits one rule: a full stop is appended when the last character's code is above '.',
  // U+002E. So '/' at U+002F gets one, while ')', ',' and a blank do not, and an empty message
  // becomes a lone stop.
  void fullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("letter") << "Disk full" << "Disk full.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("parenthesis") << ListIndexErrorText(3) << "List index out of bounds (3)";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("comma") << "a," << "a,";
    QTest::newRow("blank") << "a " << "a ";
    QTest::newRow("slash is above the stop") << "a/" << "a/.";
    QTest::newRow("cyrillic") << "Нет доступа" << "Нет доступа.";
    QTest::newRow("empty") << "" << ".";
    // clang-format on
  }
  void fullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorDisplayText(message), shown);
  }

  void guardShowsTheErrorAndCarriesOn() {
    test::RecordingMessages boxes;
    bool after = false;
    // Both a TevrinError and a plain std::runtime_error are shown with the stop added, and neither
    // prevents the next guarded call.
    RunGuarded([] { throw TevrinError("Unable to write to /x/MyIni.ini"); });
    RunGuarded([] { throw std::runtime_error("boom"); });
    RunGuarded([&] { after = true; });
    QVERIFY(after);
    QCOMPARE(boxes.texts("applicationError"), QStringList({"Unable to write to /x/MyIni.ini.", "boom."}));
  }

  // The reasons a user meets with files read in Russian, each its own; the
  // rest keep the system's words.
  void fileErrorsInTheUsersLanguage() {
    QStringList seen;
    for (const int error : {ENOSPC, EROFS, ENOTDIR, EISDIR, EACCES, ENOENT, EFBIG, EDQUOT, EIO}) {
      const QString text = SystemErrorText(error);
      QVERIFY2(text.contains(QRegularExpression("^[а-яё -]+$")), qPrintable(text));
      QVERIFY2(!seen.contains(text), qPrintable(text));
      seen << text;
    }
    // EPERM shares the EACCES text; codes outside the list fall back to the C library's own text.
    QCOMPARE(SystemErrorText(EPERM), SystemErrorText(EACCES));
    QCOMPARE(SystemErrorText(ETIMEDOUT), QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
  }
};

QTEST_GUILESS_MAIN(TstErrors)
#include "tst_errors.moc"

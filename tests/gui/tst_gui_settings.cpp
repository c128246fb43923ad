/*
 * Tests the main window's settings in MyIni.ini inside a temporary executable directory. The
 * window reads the size and language keys when it is built and writes them back by the time it is
 * destroyed, which is why the tests scope TMainF in blocks and read the file afterwards. The
 * checks cover first-run defaults and key order, clamping to the minimum size and to the desktop,
 * lenient parsing of language values, keeping lines the window does not own, and the error shown
 * when the file cannot be written.
 */
#include "app/gui/mainform.h"
#include "base/profile.h"
#include "support/maincontrols.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tevrin;
using tevrin::test::Controls;

class TstGuiSettings : public QObject {
  Q_OBJECT
 private slots:
  // With no settings file, the window opens at 850 x 416 with Russian ticked and the Other field
  // disabled and white. It then writes all keys in a fixed order.
  void firstRunCreatesEveryKeyInOrder() {
    test::TempExeDir home;
    int outerWidth = 0;
    {
      TMainF w;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      QCOMPARE(w.size(), QSize(850, 416));
      QVERIFY(Controls(w).CheckBoxRus->isChecked());
      QVERIFY(!Controls(w).EditOther->isEnabled());
      QCOMPARE(w.editOtherColor(), QColor(Qt::white));
      outerWidth = w.frameGeometry().width();
    }
    const QString ini = QString::fromLatin1(test::ReadBytes(home.file("MyIni.ini")));
    QStringList keys;
    // section('=', 0, 0) keeps the key name; a section header has no '=' and stays whole.
    for (const QString& line : ini.split("\r\n", Qt::SkipEmptyParts)) keys << line.section('=', 0, 0);
    QCOMPARE(keys, QStringList({"[Size]", "Top", "Left", "Wh", "Hh", "[LngCheck]", "Rus", "Ukr", "Bel", "Oth",
                                "OthText"}));
    QVERIFY(ini.contains("\r\nOthText=\r\n"));
    QVERIFY(ini.contains("\r\nRus=1\r\n"));
    QVERIFY(ini.contains("\r\nUkr=0\r\n"));
    // Wh holds the outer width, frame included, not the client width.
    QCOMPARE(GetPrivateProfileString("Size", "Wh", "", home.file("MyIni.ini")).toInt(), outerWidth);
    // The saved outer size, frame included, gives the same window next time,
    // cut to the desktop where the desktop is smaller (this one is 800 x 600).
    TMainF again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    const QSize margins = again.frameGeometry().size() - again.size();
    // On an 800 x 600 desktop the width is capped at 800 minus the frame margins.
    QCOMPARE(again.size(), QSize(850, 416).boundedTo(again.screen()->availableGeometry().size() - margins));
    // Centred vertically: with, e.g., an available height of 600 and margins of 30, the top is
    // (600 - 416 - 30) / 2 = 77.
    QCOMPARE(again.frameGeometry().top(),
             (again.screen()->availableGeometry().height() - 416 - margins.height()) / 2);
  }

  void restoredSizeIsHeldByTheMinimum() {
    test::TempExeDir home;
    test::WriteBytes(home.file("MyIni.ini"), "[Size]\r\nWh=100\r\nHh=100\r\n");
    TMainF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Wh=100 and Hh=100 are below the minimum, so the window opens at the minimum outer size, 587
    // x 347.
    QCOMPARE(w.frameGeometry().size(), QSize(587, 347));
  }

  void languagesAndTheOtherCode() {
    test::TempExeDir home;
    test::WriteBytes(home.file("MyIni.ini"),
                     "[LngCheck]\r\nRus=word\r\nUkr=2\r\nBel=0x0\r\nOth=1\r\nOthText=deutsch\r\n");
    test::RecordingMessages boxes;
    {
      TMainF w;
      // The colour as drawn, inside the border and clear of the text.
      const auto drawn = [&w] {
        // A pixel at (width - 3, 3) lies inside the border and away from the left-aligned text.
        return Controls(w).EditOther->grab().toImage().pixelColor(Controls(w).EditOther->width() - 3, 3);
      };
      QVERIFY(Controls(w).CheckBoxRus->isChecked());  // not an integer: the default
      QVERIFY(Controls(w).CheckBoxUkr->isChecked());  // any non-zero integer
      QVERIFY(!Controls(w).CheckBoxBel->isChecked());
      QVERIFY(Controls(w).CheckBoxOth->isChecked());
      QVERIFY(Controls(w).EditOther->isEnabled());  // through the box's click behaviour
      QCOMPARE(w.editOtherColor(), QApplication::palette().color(QPalette::Base));
      QCOMPARE(drawn(), w.editOtherColor());
      QCOMPARE(Controls(w).EditOther->text(), QString("deutsch"));  // shown whole
      Controls(w).CheckBoxOth->setChecked(false);
      QVERIFY(!Controls(w).EditOther->isEnabled());
      QCOMPARE(w.editOtherColor(), QApplication::palette().color(QPalette::Button));
      QCOMPARE(drawn(), w.editOtherColor());
    }
    const QString ini = home.file("MyIni.ini");
    QCOMPARE(GetPrivateProfileString("LngCheck", "OthText", "?", ini), QString("deutsch"));
    // Oth is saved as 0 after the untick, and Rus is written back as 1: the default taken for
    // "word", not the text itself.
    QCOMPARE(GetPrivateProfileString("LngCheck", "Oth", "?", ini), QString("0"));
    QCOMPARE(GetPrivateProfileString("LngCheck", "Rus", "?", ini), QString("1"));
    QVERIFY(boxes.boxes.isEmpty());
  }

  void noLanguageAtStartRefusesAScan() {
    test::TempExeDir home;
    test::WriteBytes(home.file("MyIni.ini"), "[LngCheck]\r\nRus=0\r\nUkr=0\r\nBel=0\r\nOth=0\r\n");
    test::RecordingMessages boxes;
    TMainF w;
    Controls(w).BitBtnGo->click();
    QCOMPARE(boxes.texts("warning"), QStringList({"Не выбран ни один из языков."}));
  }

  // Lines the window does not own are kept. [size] and WH are matched regardless of case and
  // updated in place, so no second Wh key is added.
  void foreignLinesSurviveAndARefusedWriteIsShown() {
    test::TempExeDir home;
    const QByteArray foreign = "; kept comment\r\n[Other]\r\nx=1\r\n\r\n[size]\r\nWH=700\r\n";
    test::WriteBytes(home.file("MyIni.ini"), foreign);
    { TMainF w; }
    const QByteArray after = test::ReadBytes(home.file("MyIni.ini"));
    QVERIFY(after.startsWith("; kept comment\r\n[Other]\r\nx=1\r\n"));
    QVERIFY(after.contains("WH=700\r\n"));  // updated in place, its case kept
    QVERIFY(!after.contains("\r\nWh="));

    // The settings file's place is a directory: the save cannot write.
    test::TempExeDir blocked;
    // A directory of the same name makes the save fail; the failure is reported once as an
    // application error.
    QVERIFY(QDir(blocked.path()).mkdir("MyIni.ini"));
    test::RecordingMessages boxes;
    { TMainF w; }
    QCOMPARE(boxes.texts("applicationError"),
             QStringList({"Unable to write to " + blocked.file("MyIni.ini") + "."}));
  }
};

QTEST_MAIN(TstGuiSettings)
#include "tst_gui_settings.moc"

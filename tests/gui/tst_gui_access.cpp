// The main window for keyboard users and at every size: the focus order,
// Enter on buttons, the table's menu from the keyboard, and no control
// covering another however small the window is made.
#include "app/gui/mainform.h"
#include "support/maincontrols.h"
#include "support/testsupport.h"
#include "table/channeltable.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QtTest>

using namespace tevrin;
using tevrin::test::Controls;

namespace {

void FillTable(TMainF& w, int rows) {
  ChannelTable::BulkUpdate bulk(w.table());
  for (int i = 0; i < rows; ++i) {
    ChannelRow r;
    r.subItems = {QString::number(i + 1), "11804 V", QString("Канал %1").arg(i), "rus", "MPEG-2", "FTA"};
    w.table().appendRow(r);
  }
}

// Keys go to the active window's focus.
bool ShownAndActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  return QTest::qWaitForWindowActive(&w);
}

// The names of the controls that Tab (or Shift+Tab) reaches from `start`,
// until the focus comes back to it.
QStringList FocusRound(QWidget* start, bool backwards) {
  start->setFocus(Qt::TabFocusReason);
  QStringList round;
  for (int presses = 0; presses < 40; ++presses) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QWidget* now = QApplication::focusWidget();
    round << (now ? now->objectName() : QStringLiteral("(none)"));
    if (now == start) break;
  }
  return round;
}

// Where a control can be seen: its rectangle in the window, cut by every box
// around it.
QRect Seen(const QWidget* control, const QWidget* window) {
  QRect seen(control->mapTo(window, QPoint(0, 0)), control->size());
  for (const QWidget* box = control->parentWidget(); box && box != window; box = box->parentWidget())
    seen &= QRect(box->mapTo(window, QPoint(0, 0)), box->size());
  return seen & window->rect();
}

}  // namespace

class TstGuiAccess : public QObject {
  Q_OBJECT

 private slots:
  void tabLeavesTheTableAndFollowsTheFocusOrder() {
    test::TempExeDir home;
    test::RecordingMessages boxes;
    TMainF w;
    FillTable(w, 300);
    QVERIFY(ShownAndActive(w));
    const auto c = Controls(w);
    // At start: save, export, the package boxes and the edit box are disabled.
    QCOMPARE(FocusRound(c.ListViewNew, false),
             QStringList({"BitBtnOpen", "BitBtnHistory", "CmbBoxURL", "CheckBoxRus", "CheckBoxUkr",
                          "CheckBoxBel", "CheckBoxOth", "BitBtnGo", "CheckBoxFilterON", "sComboBoxColor",
                          "LabelURL", "ListViewNew"}));
    // Inside the table the arrows and the page keys move, and the selection
    // follows the row.
    c.ListViewNew->setFocus();
    c.ListViewNew->selectRow(0);
    QTest::keyClick(c.ListViewNew, Qt::Key_Down);
    QCOMPARE(w.selectedRow(), 1);
    QTest::keyClick(c.ListViewNew, Qt::Key_End);
    QCOMPARE(w.selectedRow(), 299);
    QTest::keyClick(c.ListViewNew, Qt::Key_Home);
    QCOMPARE(w.selectedRow(), 0);
    QTest::keyClick(c.ListViewNew, Qt::Key_PageDown);
    QVERIFY(w.selectedRow() > 5);
    QTest::keyClick(c.ListViewNew, Qt::Key_Tab);
    QVERIFY(!c.ListViewNew->hasFocus());

    // Everything enabled; the filter box shows a stored view, the table empties.
    c.BitBtnSave->setEnabled(true);
    c.BitBtnExp->setEnabled(true);
    c.CheckBoxOth->setChecked(true);
    c.CheckBoxFilterON->setChecked(true);
    const QStringList full = {
        "BitBtnSave",  "BitBtnOpen",       "BitBtnExp",      "BitBtnHistory", "CmbBoxURL",  "CheckBoxRus",
        "CheckBoxUkr", "CheckBoxBel",      "CheckBoxOth",    "EditOther",     "BitBtnGo",   "CheckBoxNTV",
        "CheckBoxTri", "CheckBoxFilterON", "sComboBoxColor", "LabelURL",      "ListViewNew"};
    QCOMPARE(FocusRound(c.ListViewNew, false), full);
    QStringList back = full;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back << "ListViewNew";
    QCOMPARE(FocusRound(c.ListViewNew, true), back);
  }

  void enterPressesTheFocusedButton() {
    test::TempExeDir home;
    test::RecordingMessages boxes;
    TMainF w;
    QVERIFY(ShownAndActive(w));
    const auto c = Controls(w);
    QObject::disconnect(c.Button1, nullptr, &w, nullptr);  // no banner: the web engine is not under test
    for (QPushButton* button : {c.BitBtnOpen, c.BitBtnGo}) {
      QSignalSpy clicks(button, &QPushButton::clicked);
      button->setFocus();
      QTest::keyClick(button, Qt::Key_Return);
      QTRY_COMPARE(clicks.count(), 1);
      QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
      QTRY_COMPARE(clicks.count(), 2);
      // With a modifier it is another key.
      QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
      QTest::qWait(150);
      QCOMPARE(clicks.count(), 2);
    }
    // A check box is not a button: Enter leaves it as it is.
    c.CheckBoxUkr->setFocus();
    QTest::keyClick(c.CheckBoxUkr, Qt::Key_Return);
    QVERIFY(!c.CheckBoxUkr->isChecked());
  }

  void theKeyboardOpensTheTableMenuAtTheSelectedRow() {
    test::TempExeDir home;
    TMainF w;
    FillTable(w, 300);
    QVERIFY(ShownAndActive(w));
    const auto c = Controls(w);
    auto* menu = w.findChild<QMenu*>("PopupMenuListNew");
    QVERIFY(menu);
    c.ListViewNew->setFocus();
    c.ListViewNew->selectRow(200);
    c.ListViewNew->scrollToTop();  // the row is out of sight: the menu brings it back
    QTest::keyClick(c.ListViewNew, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    const QRect row = c.ListViewNew->visualRect(c.ListViewNew->model()->index(200, 0));
    QVERIFY(c.ListViewNew->viewport()->rect().contains(row));
    QCOMPARE(menu->pos(), c.ListViewNew->viewport()->mapToGlobal(row.bottomLeft()));
    menu->hide();
    // The Menu key arrives as a context menu request from the keyboard.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              c.ListViewNew->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(c.ListViewNew, &menuKey);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), c.ListViewNew->viewport()->mapToGlobal(row.bottomLeft()));
    menu->hide();
  }

  // A reader hears one focused object: the table's current cell is no longer
  // focused once the focus has left the table, and the keyboard comes back to
  // the row it left.
  void oneFocusedObjectAtATime() {
    test::TempExeDir home;
    TMainF w;
    FillTable(w, 20);
    QVERIFY(ShownAndActive(w));
    const auto c = Controls(w);
    c.ListViewNew->setFocus();
    c.ListViewNew->selectRow(3);
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(c.ListViewNew)->tableInterface();
    const auto focusedCells = [table] {
      int focused = 0;
      for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
          focused += table->cellAt(row, column)->state().focused ? 1 : 0;
      return focused;
    };
    QCOMPARE(focusedCells(), 1);
    c.BitBtnGo->setFocus();
    QTRY_VERIFY(c.BitBtnGo->hasFocus());
    QCOMPARE(focusedCells(), 0);
    QCOMPARE(w.selectedRow(), 3);  // the choice stays
    c.ListViewNew->setFocus();
    QTRY_VERIFY(c.ListViewNew->hasFocus());
    QCOMPARE(c.ListViewNew->currentIndex().row(), 3);
    QTest::keyClick(c.ListViewNew, Qt::Key_Down);
    QCOMPARE(w.selectedRow(), 4);
  }

  void noControlCoversAnotherAtAnySize_data() {
    QTest::addColumn<QSize>("client");
    // The offscreen minimum, openbox's and a taller frame's client area at
    // the outer minimum, between sizes, the designed size and larger ones.
    for (const QSize size : {QSize(587, 347), QSize(585, 322), QSize(585, 308), QSize(700, 370),
                             QSize(640, 416), QSize(850, 416), QSize(1280, 800)})
      QTest::newRow(qPrintable(QString("%1x%2").arg(size.width()).arg(size.height()))) << size;
  }
  void noControlCoversAnotherAtAnySize() {
    QFETCH(QSize, client);
    test::TempExeDir home;
    TMainF w;
    FillTable(w, 20);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.WebBrowser1NavigateComplete2();  // the banner page has come
    // Below the offscreen platform's minimum, as a window manager's frame makes it.
    w.setMinimumSize(0, 0);
    w.resize(client);
    QCOMPARE(w.size(), client);
    const auto c = Controls(w);
    const QList<QWidget*> whole = {c.CmbBoxURL,     c.CheckBoxRus, c.CheckBoxUkr,        c.CheckBoxBel,
                                   c.CheckBoxOth,   c.EditOther,   c.sComboBoxColor,     c.CheckBoxFilterON,
                                   c.CheckBoxNTV,   c.CheckBoxTri, c.BitBtnGo,           c.BitBtnExp,
                                   c.BitBtnHistory, c.BitBtnSave,  c.BitBtnOpen,         c.Label1,
                                   c.Label2,        c.sLabel1,     c.ProgressBarReadCash};
    // The flags are pictures narrower than their boxes, and are left out.
    QList<QWidget*> shown = whole;
    shown << c.LabelURL << c.ListViewNew << c.sPanel1 << c.Image1;
    for (QWidget* control : whole)
      QVERIFY2(Seen(control, &w) == QRect(control->mapTo(&w, QPoint(0, 0)), control->size()),
               qPrintable(control->objectName() + " is cut"));
    for (int i = 0; i < shown.size(); ++i)
      for (int j = i + 1; j < shown.size(); ++j) {
        QWidget* a = shown[i];
        QWidget* b = shown[j];
        if (!a->isVisible() || !b->isVisible()) continue;
        const bool linkOnLogo = (a == c.LabelURL && b == c.Image1) || (a == c.Image1 && b == c.LabelURL);
        if (linkOnLogo) continue;  // the address is written on the logo
        QVERIFY2(!Seen(a, &w).intersects(Seen(b, &w)),
                 qPrintable(a->objectName() + " covers " + b->objectName()));
      }
    QVERIFY(c.LabelURL->isVisible());
    QVERIFY(c.BitBtnGo->height() >= 22);
    // The banner keeps its width down to the designed size, then narrows.
    const int panelRoom = c.Panel1->width() - 250;
    if (panelRoom >= 362) QCOMPARE(c.sPanel1->width(), 362);
    if (panelRoom < 362) QVERIFY(c.sPanel1->width() < 362);
    QVERIFY(c.sPanel1->isVisible());
  }

  void theBannerHidesWhenNoRoomIsLeftAndComesBack() {
    test::TempExeDir home;
    TMainF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.WebBrowser1NavigateComplete2();
    const auto c = Controls(w);
    w.setMinimumSize(0, 0);
    w.resize(480, 416);
    QVERIFY(!c.sPanel1->isVisible());
    QVERIFY(c.BitBtnOpen->isVisible());
    w.resize(850, 416);
    QVERIFY(c.sPanel1->isVisible());
    QCOMPARE(c.sPanel1->width(), 362);
    // A page that failed stays hidden at any width.
    w.WebBrowser1NavigateError();
    w.resize(900, 416);
    QVERIFY(!c.sPanel1->isVisible());
  }
};

QTEST_MAIN(TstGuiAccess)
#include "tst_gui_access.moc"

#include "app/gui/fonts.h"
#include "app/gui/hints.h"
#include "app/gui/mainform.h"
#include "app/gui/sessionend.h"
#include "app/gui/skin.h"
#include "app/gui/textfit.h"
#include "base/errors.h"
#include "scan/catalogue.h"
#include "support/maincontrols.h"
#include "support/testsupport.h"
#include "table/channeltable.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

#include <functional>

using namespace tevrin;
using tevrin::test::Controls;

namespace {
ChannelRow Channel(const QString& name) {
  ChannelRow r;
  r.subItems = {"0", "11804 V", name, "rus", "MPEG-2", "FTA"};
  return r;
}
QRect InWindow(QWidget* control, QWidget* window) {
  return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// Runs the event loop until something ends it; 7 after 30 s, as only a
// refused end request would leave it running.
int ExecUntilEnded() {
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  deadline.start(30000);
  return QCoreApplication::exec();
}

// What a screen reader announces for each control it reaches in `window`:
// "role name" for every shown leaf and table. Qt names a control without
// a name of its own after the caption of the group box around it.
QStringList Announced(QWidget* window) {
  QStringList out;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (!child || child->state().invisible) continue;
      const bool table = child->role() == QAccessible::Table;
      if (table || child->childCount() == 0)
        out << QString("%1 %2").arg(qAccessibleRoleString(child->role()), child->text(QAccessible::Name));
      if (!table) walk(child);
    }
  };
  walk(QAccessible::queryAccessibleInterface(window));
  return out;
}

// A top-level window that will not close, as the banner's embedded one would not.
class StubbornWindow : public QWidget {
 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};
}  // namespace

class TstGuiMainForm : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { InstallHintTiming(); }

  void initialStateOfTheControls() {
    test::TempExeDir home;
    test::RecordingMessages boxes;
    TMainF w;
    QCOMPARE(w.windowTitle(), QString("Tevrin  v1.04b"));
    QVERIFY(Controls(w).BitBtnGo->isEnabled());
    QVERIFY(Controls(w).BitBtnOpen->isEnabled());
    QVERIFY(!Controls(w).BitBtnSave->isEnabled());
    QVERIFY(!Controls(w).BitBtnExp->isEnabled());
    QVERIFY(!Controls(w).CheckBoxNTV->isEnabled());
    QVERIFY(!Controls(w).CheckBoxTri->isEnabled());
    QVERIFY(!Controls(w).EditOther->isEnabled());
    QCOMPARE(w.editOtherColor(), QColor(Qt::white));
    QVERIFY(Controls(w).CheckBoxRus->isChecked());
    QVERIFY(!Controls(w).CheckBoxUkr->isChecked() && !Controls(w).CheckBoxBel->isChecked() &&
            !Controls(w).CheckBoxOth->isChecked());
    QCOMPARE(Controls(w).CmbBoxURL->count(), kSatelliteCount);
    QCOMPARE(Controls(w).CmbBoxURL->currentText(), QString("Выберите спутник"));
    QCOMPARE(Controls(w).CmbBoxURL->itemText(5), QString("Hot Bird 13.0°E"));
    QCOMPARE(Controls(w).sComboBoxColor->currentText(), QString("Панель"));
    QCOMPARE(SkinSection(Controls(w).ListViewNew), QString("PANEL"));
    QCOMPARE(Controls(w).GroupBoxTabl->title(), QString());
    QCOMPARE(Controls(w).GroupBox1->title(), QString("Критерии поиска"));
    QCOMPARE(Controls(w).BitBtnGo->text(), QString("Cканирование"));
    QCOMPARE(Controls(w).BitBtnGo->text().at(0), QChar('C'));  // the Latin capital C
    QCOMPARE(Controls(w).EditOther->maxLength(), 3);
    QVERIFY(Controls(w).Button1->isHidden());
    QVERIFY(Controls(w).ListViewOld->isHidden());
    QVERIFY(Controls(w).sPanel1->isHidden());
    QCOMPARE(w.table().count(), 0);
    // «Добавить», «Удалить», then the history's items after a separator.
    const QList<QAction*> items = Controls(w).PopupMenuListNew->actions();
    QCOMPARE(items.size(), 6);
    QCOMPARE(Controls(w).N1->text(), QString("Добавить"));
    QCOMPARE(Controls(w).N2->text(), QString("Удалить"));
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3]->text(), QString("История изменений"));
    QCOMPARE(items[4]->text(), QString("Следить за этим спутником"));
    QCOMPARE(items[5]->text(), QString("Проверять ежедневно"));
    QVERIFY(Controls(w).ListViewNew->font().bold());
    QCOMPARE(Controls(w).CmbBoxURL->font().pixelSize(), 15);
    QVERIFY(boxes.boxes.isEmpty());
  }

  // The terminate request after a failed download closes the window as the
  // user would and ends the event loop, even while another window refuses to
  // close (a plain quit() is refused then).
  void terminateRequestCannotBeRefused() {
    test::TempExeDir home;
    StubbornWindow stubborn;
    stubborn.show();
    int status = -1;
    {
      TMainF w;
      w.show();
      QTimer::singleShot(0, &w, [&w] { w.terminateTool(); });
      status = ExecUntilEnded();
      QVERIFY(!w.isVisible());
    }
    QCOMPARE(status, 0);
    QVERIFY(stubborn.isVisible());
    QVERIFY(test::ReadBytes(home.file("MyIni.ini")).contains("[Size]"));
  }

  // The session manager saves at every checkpoint, not only before a logout:
  // its save request writes the settings and leaves the window open. The end
  // of the session reaches the tool as a quit request, which no other window
  // may refuse.
  void checkpointKeepsTheWindowAndTheSessionsEndEndsIt() {
    test::TempExeDir home;
    StubbornWindow stubborn;
    stubborn.show();
    int status = -1;
    {
      TMainF w;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      Controls(w).CheckBoxUkr->setChecked(true);
      auto* session = new SessionEnd(w);
      session->commitData();
      QVERIFY(w.isVisible());
      QVERIFY(test::ReadBytes(home.file("MyIni.ini")).contains("Ukr=1"));

      Controls(w).CheckBoxBel->setChecked(true);
      QTimer::singleShot(0, &w, [] { QCoreApplication::quit(); });
      status = ExecUntilEnded();
      QVERIFY(!w.isVisible());
    }
    QCOMPARE(status, 0);
    QVERIFY(test::ReadBytes(home.file("MyIni.ini")).contains("Bel=1"));
  }

  // In the fonts the layout was measured with, no caption is cut: not a
  // label, box, button, table header or any satellite of the list.
  void everyCaptionFitsInTheDesignedFonts() {
    if (InstalledFamily(kSansFamily) != "Liberation Sans" && InstalledFamily(kSansFamily) != kSansFamily)
      QSKIP("the layout's fonts or their metric twins are not installed");
    test::TempExeDir home;
    TMainF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<TextFit> fits = MeasureTexts(w);
    QStringList names;
    for (const TextFit& fit : fits) {
      names << fit.control;
      QVERIFY2(!fit.cut(), qPrintable(DescribeFit(fit)));
    }
    for (const char* name : {"Label1", "Label2", "sLabel1", "LabelURL", "CheckBoxFilterON", "CheckBoxTri",
                             "BitBtnGo", "BitBtnSave", "GroupBox1", "ListViewNew:6"})
      QVERIFY2(names.contains(name), name);
    QCOMPARE(names.count("CmbBoxURL"), kSatelliteCount);
    QVERIFY(!names.contains("Button1"));  // never shown
  }

  void aCaptionTooWideOrPastItsBoxIsCut() {
    test::TempExeDir home;
    TMainF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const auto fitOf = [&w](const QString& control, const QString& text) {
      for (const TextFit& fit : MeasureTexts(w))
        if (fit.control == control && fit.text == text) return fit;
      return TextFit{};
    };
    const int needed = fitOf("Label1", Controls(w).Label1->text()).textRect.width();
    Controls(w).Label1->resize(needed - 1, Controls(w).Label1->height());
    QVERIFY(fitOf("Label1", Controls(w).Label1->text()).cut());
    Controls(w).Label1->resize(needed, Controls(w).Label1->height());
    QVERIFY(!fitOf("Label1", Controls(w).Label1->text()).cut());
    // Centred in a label wider than its group box shows: the end runs past it.
    Controls(w).LabelURL->setText("http://192.168.100.1:8399");
    QVERIFY(fitOf("LabelURL", Controls(w).LabelURL->text()).cut());
    QVERIFY(fitOf("LabelURL", Controls(w).LabelURL->text()).textRect.width() <=
            Controls(w).LabelURL->width());
    Controls(w).CheckBoxTri->setText("Триколор ТВ Сибирь");
    QVERIFY(fitOf("CheckBoxTri", Controls(w).CheckBoxTri->text()).cut());
    Controls(w).ListViewNew->horizontalHeader()->resizeSection(1, 20);
    QVERIFY(fitOf("ListViewNew:1", "Транспондер").cut());
    QVERIFY(!fitOf("ListViewNew:0", "№").cut());
  }

  void designedFontsOrTheirMetricTwins() {
    test::TempExeDir home;
    TMainF w;
    // As drawn: polishing a control can change its font.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Controls(w).CheckBoxOth->click();  // the edit box's colour changes through its own style sheet
    const QString serif = InstalledFamily(kSerifFamily), sans = InstalledFamily(kSansFamily);
    QVERIFY2(serif == "Times New Roman" || serif == "Liberation Serif", qPrintable(serif));
    QVERIFY2(sans == "MS Sans Serif" || sans == "Liberation Sans", qPrintable(sans));
    // What is drawn is that family, not whatever fontconfig offers instead.
    // Serif bold: the table, the satellite list and the group boxes' captions.
    for (QWidget* control : QList<QWidget*>{Controls(w).ListViewNew, Controls(w).CmbBoxURL,
                                            Controls(w).GroupBox1, Controls(w).GroupBoxTabl}) {
      QCOMPARE(QFontInfo(control->font()).family(), serif);
      QVERIFY(control->font().bold());
    }
    // Every other control has the window's font, not its group box's.
    const QList<QWidget*> windowFont = {Controls(w).Label1,
                                        Controls(w).Label2,
                                        Controls(w).sLabel1,
                                        Controls(w).LabelURL,
                                        &w,
                                        Controls(w).CheckBoxRus,
                                        Controls(w).CheckBoxUkr,
                                        Controls(w).CheckBoxBel,
                                        Controls(w).CheckBoxOth,
                                        Controls(w).EditOther,
                                        Controls(w).CheckBoxNTV,
                                        Controls(w).CheckBoxTri,
                                        Controls(w).BitBtnGo,
                                        Controls(w).BitBtnExp,
                                        Controls(w).CheckBoxFilterON,
                                        Controls(w).BitBtnSave,
                                        Controls(w).BitBtnOpen,
                                        Controls(w).sComboBoxColor};
    for (QWidget* control : windowFont) {
      QCOMPARE(QFontInfo(control->font()).family(), sans);
      QVERIFY2(!control->font().bold(), qPrintable(control->objectName()));
      QCOMPARE(control->font().pixelSize(), 11);
    }
    QCOMPARE(Controls(w).GroupBox1->font().pixelSize(), 11);  // the box takes only the family from the layout
  }

  void satelliteListOpensFourteenHighAndWideEnough() {
    test::TempExeDir home;
    TMainF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Controls(w).CmbBoxURL->showPopup();
    QAbstractItemView* list = Controls(w).CmbBoxURL->view();
    QTRY_VERIFY(list->isVisible());
    // Fourteen entries in view, the other five behind the scroll bar.
    QCOMPARE(list->indexAt(QPoint(5, 2)).row(), 0);
    QCOMPARE(list->indexAt(QPoint(5, list->viewport()->height() - 2)).row(), 13);
    QVERIFY(list->verticalScrollBar()->isVisible());
    // The longest entry stands whole, right of it still the scroll bar.
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int i = 0; i < Controls(w).CmbBoxURL->count(); ++i)
      widest = std::max(widest, metrics.horizontalAdvance(Controls(w).CmbBoxURL->itemText(i)));
    QVERIFY2(list->viewport()->width() > widest, qPrintable(QString::number(list->viewport()->width())));
    QVERIFY(list->visualRect(Controls(w).CmbBoxURL->model()->index(18, 0)).width() > widest);
    Controls(w).CmbBoxURL->hidePopup();
  }

  void hintsAndTheirTiming() {
    test::TempExeDir home;
    TMainF w;
    QCOMPARE(w.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), kHintPauseMs);
    const QList<QPair<QWidget*, QString>> hints = {
        {Controls(w).CmbBoxURL, "Список спутников"},
        {Controls(w).CheckBoxRus, "Русские"},
        {Controls(w).CheckBoxUkr, "Украинские"},
        {Controls(w).CheckBoxBel, "Белорусские"},
        {Controls(w).CheckBoxOth, "Другой язык"},
        {Controls(w).EditOther, "Здесь можно указать любой другой язык"},
        {Controls(w).LabelURL, "Перейти на сайт"},
        {Controls(w).BitBtnExp, "Экспортировать в файл"},
        {Controls(w).BitBtnSave, "Сохранить таблицу"},
        {Controls(w).BitBtnOpen, "Сравнить эти значения с предыдущими"}};
    for (const auto& [control, text] : hints) QCOMPARE(control->toolTip(), text);
    QVERIFY(Controls(w).BitBtnGo->toolTip().isEmpty());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), Controls(w).CheckBoxRus->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Controls(w).CheckBoxRus, &event);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("Русские"));
    QToolTip::hideText();
  }

  void designedGeometryAndMinimumSize() {
    test::TempExeDir home;
    TMainF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(850, 416));
    const QImage shot = w.grab().toImage();
    QCOMPARE(shot.size(), QSize(850, 416) * shot.devicePixelRatio());
    QCOMPARE(InWindow(Controls(w).GroupBox1, &w), QRect(0, 0, 169, 416));
    QCOMPARE(InWindow(Controls(w).GroupBoxTabl, &w), QRect(169, 0, 681, 416));
    QCOMPARE(InWindow(Controls(w).CmbBoxURL, &w), QRect(3, 40, 162, 22));
    QCOMPARE(InWindow(Controls(w).BitBtnGo, &w), QRect(12, 372, 153, 36));
    QCOMPARE(InWindow(Controls(w).ProgressBarReadCash, &w), QRect(11, 351, 152, 15));
    QCOMPARE(Controls(w).Panel1->height(), 92);
    QCOMPARE(InWindow(Controls(w).Panel1, &w).bottom(), 416 - 3);
    QCOMPARE(Controls(w).sPanel1->width(), 362);
    QCOMPARE(InWindow(Controls(w).sPanel1, &w).right(), InWindow(Controls(w).Panel1, &w).right());
    QCOMPARE(InWindow(Controls(w).BitBtnSave, &w).topLeft(),
             InWindow(Controls(w).Panel1, &w).topLeft() + QPoint(9, 50));

    // Taller and wider: the left box keeps its width, the bottom controls follow.
    w.resize(1000, 600);
    QCOMPARE(InWindow(Controls(w).GroupBox1, &w), QRect(0, 0, 169, 600));
    QCOMPARE(InWindow(Controls(w).BitBtnGo, &w), QRect(12, 372 + 184, 153, 36));
    QCOMPARE(Controls(w).GroupBoxTabl->width(), 1000 - 169);
    QCOMPARE(Controls(w).Panel1->height(), 92);
    QCOMPARE(Controls(w).ListViewNew->height(), 600 - 15 - 92 - 2);

    // No smaller than the minimum outer size.
    w.resize(100, 100);
    const QSize outer = w.frameGeometry().size();
    QCOMPARE(outer, QSize(587, 347));
    QCOMPARE(Controls(w).GroupBox1->width(), 169);
    QCOMPARE(Controls(w).GroupBoxTabl->width(), w.width() - 169);
  }

  void columnsOfTheTable() {
    test::TempExeDir home;
    TMainF w;
    // The row mark "###" stays in the table and out of the view, so neither a
    // reader nor the keyboard's selection meets it.
    QTableView* view = Controls(w).ListViewNew;
    const auto* shown = qobject_cast<QAbstractProxyModel*>(view->model());
    QVERIFY(shown);
    QCOMPARE(shown->sourceModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("###"));
    QHeaderView* header = view->horizontalHeader();
    const QStringList captions = {"№",     "Транспондер", "Наименование канала", "Аудио",
                                  "Video", "Кодировка",   "Примечание"};
    QCOMPARE(view->model()->columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c)
      QCOMPARE(view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);
    QCOMPARE(header->sectionSize(0), 40);
    QCOMPARE(header->sectionSize(1), 140);
    QCOMPARE(header->sectionSize(2), 195);
    QCOMPARE(header->sectionSize(5), 120);
    header->resizeSection(4, 80);  // "Video" is 45 at most
    QCOMPARE(header->sectionSize(4), 45);
    header->resizeSection(2, 10);  // the name is 150 at least
    QCOMPARE(header->sectionSize(2), 150);
    QCOMPARE(Controls(w).ListViewNew->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(Controls(w).ListViewNew->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(Controls(w).ListViewNew->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(Controls(w).ListViewNew->showGrid());
  }

  void headerClicksSortAndRenumber() {
    test::TempExeDir home;
    TMainF w;
    for (const char* n : {"b", "B", "a", "Б"}) w.table().appendRow(Channel(QString::fromUtf8(n)));
    emit Controls(w).ListViewNew->horizontalHeader()->sectionClicked(2);  // the name's section
    QStringList names, numbers;
    for (const ChannelRow& r : w.table().rows()) {
      names << r.subItem(kSubName);
      numbers << r.subItem(kSubNumber);
    }
    QCOMPARE(names, QStringList({"B", "a", "b", "Б"}));
    QCOMPARE(numbers, QStringList({"1", "2", "3", "4"}));
  }

  void handEditsThroughTheMenu() {
    test::TempExeDir home;
    TMainF w;
    for (const char* n : {"a", "b", "c"}) w.table().appendRow(Channel(n));
    w.table().renumber();
    Controls(w).N1->trigger();  // no row selected: nothing
    Controls(w).N2->trigger();
    QCOMPARE(w.table().count(), 3);
    QVERIFY(!Controls(w).BitBtnSave->isEnabled());

    Controls(w).ListViewNew->selectRow(1);
    Controls(w).N2->trigger();
    QCOMPARE(w.table().count(), 2);
    QVERIFY(Controls(w).BitBtnSave->isEnabled());
    QCOMPARE(w.table().row(1).subItem(kSubNumber), QString("3"));

    Controls(w).BitBtnSave->setEnabled(false);
    Controls(w).ListViewNew->selectRow(0);
    Controls(w).N1->trigger();
    QCOMPARE(w.table().count(), 3);
    QCOMPARE(w.table().row(2).subItems, QStringList({"3", "Тр.новый", "Им.новый", "---"}));
    QVERIFY(!Controls(w).BitBtnSave->isEnabled());  // adding never changes it
  }

  void everyControlIsAnnouncedByANameOfItsOwn() {
    test::TempExeDir home;
    TMainF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList announced = Announced(&w);
    QVERIFY(announced.size() > 20);  // every label, box, picture, line and button
    for (const QString& control : announced) {
      QVERIFY2(!control.endsWith(' '), qPrintable("no name: " + control));
      QVERIFY2(!control.endsWith(' ' + Controls(w).GroupBox1->title()),
               qPrintable("only its group's name: " + control));
    }
    // Where a control has no caption, its hint names it; the captions stay.
    QVERIFY(announced.contains("CheckBox Другой язык"));
    QVERIFY(announced.contains("EditableText Здесь можно указать любой другой язык"));
    QVERIFY(Controls(w).CheckBoxOth->text().isEmpty());
    // Lines are separators; the link is a link that a reader can press.
    QCOMPARE(announced.count("Separator Разделитель"), 4);
    QVERIFY(!announced.contains("Border Разделитель"));
    const QString address = Controls(w).LabelURL->text();
    QVERIFY(announced.contains("Link " + address));
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(Controls(w).LabelURL);
    QCOMPARE(link->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    QSignalSpy opened(Controls(w).LabelURL, SIGNAL(activated()));
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(Controls(w).sPanel1->accessibleName(), QString("Баннер"));

    // The table is the channels, then the channels of the satellite shown:
    // a stored one too, whatever the caption above still says.
    QVERIFY(announced.contains("Table Каналы"));
    QVERIFY(Controls(w).GroupBoxTabl->title().isEmpty());
    Controls(w).GroupBoxTabl->setTitle(QStringLiteral("Hot Bird 13.0°E"));
    Controls(w).CmbBoxURL->setCurrentIndex(1);
    emit Controls(w).CmbBoxURL->activated(1);
    QVERIFY(Announced(&w).contains("Table Каналы: Amos 4.0°W"));
    Controls(w).CmbBoxURL->setCurrentIndex(0);
    emit Controls(w).CmbBoxURL->activated(0);
    QVERIFY(Announced(&w).contains("Table Каналы"));

    // The row mark is neither a column nor a selected cell for a reader.
    w.table().appendRow(Channel(QStringLiteral("Первый")));
    Controls(w).ListViewNew->selectRow(0);
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(Controls(w).ListViewNew)->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 7);
    QCOMPARE(table->selectedCellCount(), 7);
    for (int c = 0; c < table->columnCount(); ++c)
      QVERIFY(table->cellAt(0, c)->tableCellInterface()->columnHeaderCells().first()->text(
                  QAccessible::Name) != "###");
  }

  void threeDistinctTableBackgrounds() {
    test::TempExeDir home;
    TMainF w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto background = [&] {
      const QImage image = Controls(w).ListViewNew->viewport()->grab().toImage();
      return image.pixelColor(image.width() / 2, image.height() - 5);
    };
    QList<QColor> looks;
    const QStringList sections = {"EDIT", "PANEL", "FORM"};
    for (int entry : {0, 1, 2}) {
      Controls(w).sComboBoxColor->setCurrentIndex(entry);
      QCOMPARE(SkinSection(Controls(w).ListViewNew), sections[entry]);
      looks << background();
    }
    QVERIFY(looks[0] != looks[1] && looks[1] != looks[2] && looks[0] != looks[2]);
    Controls(w).sComboBoxColor->setCurrentIndex(1);
    QCOMPARE(background(), looks[1]);
  }
};

QTEST_MAIN(TstGuiMainForm)
#include "tst_gui_mainform.moc"

/*
 * Tests table work in the main window. A chart published at position 13 (combo entry 5) is
 * scanned, saved to Base/<satellite>.rec, rescanned and compared, and exported to exsport.csv.
 * Further tests cover the stored view with its package filter, the scroll position when a new
 * table appears, and a selection that follows its channel through sorting and deleting. publish
 * rewrites the single chart file between scans, so a rescan sees the changed channel list.
 */
#include "app/gui/mainform.h"
#include "cli/chartserver/chartserver.h"
#include "scan/gui/bindstatuscallback.h"
#include "scan/gui/formloadurl.h"
#include "support/maincontrols.h"
#include "support/testsupport.h"
#include "table/channeltable.h"
#include "table/records.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using namespace tevrin;
using tevrin::test::Controls;

namespace {
// One transponder row whose fields are split by <br>, followed by one channel row per name, each
// FTA, H.264 and rus. The NTV+ field is what the package filter later matches.
QByteArray Chart(const QStringList& channels) {
  QString rows =
      "<tr><td>1</td><td>T: 11804 V<br>DVB-S2<br>8PSK<br>27500<br>3/4<br>x<br>y<br>z<br>NTV+</td>"
      "<td>x</td><td>x</td><td>x</td></tr>\n";
  for (const QString& name : channels)
    rows += QString(
                "<tr><td>0</td><td>1</td><td>%1</td><td>TV</td><td>FTA</td><td>5</td><td>6</td><td>7</td>"
                "<td>H.264</td><td>rus</td><td>10</td></tr>\n")
                .arg(name);
  return ("<html><head><meta charset=utf-8></head><body><table>" + rows + "</table></body></html>").toUtf8();
}
// A satellite chosen by the user: every choice is an activation, the same entry too.
void Choose(TMainF& w, int entry) {
  // setCurrentIndex alone does not emit activated, which Qt raises only for user choices. It is
  // emitted here, so choosing the entry already shown still counts as a choice.
  Controls(w).CmbBoxURL->setCurrentIndex(entry);
  emit Controls(w).CmbBoxURL->activated(entry);
}
ChannelRow Named(const QString& name) {
  ChannelRow r;
  // Sub-items in column order; index 2 is the name, the column that sectionClicked(2) sorts by.
  r.subItems = {"0", "11804 V", name, "rus", "MPEG-2", "FTA"};
  return r;
}
// The main window with its progress window, as a scan needs it, and no banner.
struct ScanWindow {
  TMainF w;
  TFormLoadURL progress{&w};
  ScanWindow() {
    w.setFormLoadURL(&progress);
    w.setProgressPauseMs(0);
    // Removes the window's own handling of the banner button, so a scan does not act on the
    // banner.
    QObject::disconnect(Controls(w).Button1, nullptr, &w, nullptr);
  }
};
QString SelectedName(const TMainF& w) {
  const int row = w.selectedRow();
  // An empty string when no row is selected, so comparisons need no special case.
  return row < 0 ? QString() : w.table().row(row).subItem(kSubName);
}
}  // namespace

class TstGuiTables : public QObject {
  Q_OBJECT
  QTemporaryDir site_;
  std::unique_ptr<ChartServer> server_;

  void publish(const QStringList& channels) {
    QFile f(site_.filePath("charts/13.html"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Chart(channels));
  }

 private slots:
  void initTestCase() {
    QVERIFY(QDir(site_.path()).mkpath("charts"));
    server_ = std::make_unique<ChartServer>(site_.path());
    server_->setLogging(false);
    QVERIFY(server_->listen());
    qputenv("TEVRIN_CHART_URL", server_->baseUrl().toUtf8());
  }

  void scanSaveRescanCompareExport() {
    test::TempExeDir home;
    test::RecordingMessages boxes;
    ScanWindow window;
    TMainF& w = window.w;

    publish({"Alpha", "Beta", "Gamma"});
    Controls(w).CmbBoxURL->setCurrentIndex(5);
    Controls(w).BitBtnGo->click();
    QCOMPARE(w.table().count(), 3);
    QVERIFY(Controls(w).BitBtnSave->isEnabled());
    Controls(w).BitBtnSave->click();
    QVERIFY(!Controls(w).BitBtnSave->isEnabled());
    const QString rec = home.file("Base/Hot Bird 13.0°E.rec");
    // One fixed-size record for each of the three scanned rows.
    QCOMPARE(QFileInfo(rec).size(), qint64(3 * kRecordSize));
    QVERIFY(boxes.boxes.isEmpty());  // no confirmation of a save

    // Beta is gone and Delta is new. The compare shows the four rows with marks "", "", "+" and
    // "-", the gone Beta last.
    publish({"Alpha", "Gamma", "Delta"});
    Controls(w).BitBtnGo->click();
    Controls(w).BitBtnOpen->click();
    QStringList marks, notes;
    for (const ChannelRow& r : w.table().rows()) {
      marks << r.mark;
      notes << r.subItem(kSubNote);
    }
    QCOMPARE(marks, QStringList({"", "", "+", "-"}));  // equal transponders keep page order
    QCOMPARE(notes, QStringList({"", "", "Появился", "Ушел"}));
    QCOMPARE(w.table().row(3).subItem(kSubName), QString("Beta"));
    QCOMPARE(boxes.texts("information").size(), 1);
    QVERIFY(boxes.texts("information").first().contains("Найдено 2 новых записей."));

    Controls(w).BitBtnExp->click();
    QFile csv(home.file("exsport.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Splitting on LF gives five parts: four rows plus the empty piece after the final CR LF.
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.size(), 5);  // four rows, each ended by CR LF
    // The transponder fields run together without a separator, and then ';' separates the rest;
    // this is the Delta row.
    QCOMPARE(lines[2], QByteArray("11804 VDVB-S28PSK;275003/4;NTV+;Delta;идет открыто;rus;H.264\r"));
    QCOMPARE(boxes.texts("information").last(), "Создан файл:\r" + home.file("exsport.csv"));

    // Saving over the earlier table asks first; No keeps it.
    Controls(w).ListViewNew->selectRow(0);
    // Deletes row 0, so that the next save differs from the file already stored.
    Controls(w).N2->trigger();
    // Each entry answers one confirmation in turn; false stands for No.
    boxes.answers = {false};
    Controls(w).BitBtnSave->click();
    QVERIFY(boxes.texts("confirm").last().startsWith("Файл для спутника Hot Bird 13.0°E,\r"));
    QCOMPARE(QFileInfo(rec).size(), qint64(3 * kRecordSize));
    QVERIFY(Controls(w).BitBtnSave->isEnabled());
    boxes.answers = {true};
    Controls(w).BitBtnSave->click();
    // With Yes, the three remaining rows are saved except the gone Beta: two records.
    QCOMPARE(QFileInfo(rec).size(), qint64(2 * kRecordSize));  // the gone row is left out

    // The stored view, narrowed by the package filter. The satellite already
    // chosen shows its saved table too.
    QCOMPARE(w.table().count(), 3);
    Choose(w, 5);
    QCOMPARE(w.table().count(), 2);
    // The prompt entry shows an empty table.
    Choose(w, 0);
    QCOMPARE(w.table().count(), 0);
    Choose(w, 5);
    QCOMPARE(w.table().count(), 2);
    Controls(w).CheckBoxFilterON->setChecked(true);
    QVERIFY(Controls(w).CheckBoxNTV->isEnabled() && Controls(w).CheckBoxTri->isEnabled());
    // With the filter on and no package ticked, nothing passes; ticking NTV brings back both rows.
    QCOMPARE(w.table().count(), 0);
    Controls(w).CheckBoxNTV->setChecked(true);
    QCOMPARE(w.table().count(), 2);
    QCOMPARE(w.table().row(0).image(kSubCoding), int(kImageFree));
    Controls(w).CheckBoxFilterON->setChecked(false);
    QVERIFY(!Controls(w).CheckBoxNTV->isEnabled());
    QVERIFY(Controls(w).CheckBoxNTV->isChecked());  // kept for the next time
  }

  // Names the saved record cannot hold: scan, save, scan the same page and
  // compare finds no change; the stored view and its export show them whole.
  void namesOutsideTheCodePageCompareUnchanged() {
    test::TempExeDir home;
    test::RecordingMessages boxes;
    ScanWindow window;
    TMainF& w = window.w;

    // Greek, Turkish, Arabic, accented Latin and an emoji, plus a name of 120 characters. The test
    // requires that saving and comparing them finds no change.
    const QStringList names = {"Ελληνική TV",       "TRT Türk ş ğ ı İ", "قناة الجزيرة",
                               "Télé Zürich Ñandú", "Kids 😀 TV",        QString(110, u'Ж') + "0123456789"};
    publish(names);
    Controls(w).CmbBoxURL->setCurrentIndex(5);
    Controls(w).BitBtnGo->click();
    QCOMPARE(w.table().count(), names.size());
    Controls(w).BitBtnSave->click();
    QVERIFY(boxes.boxes.isEmpty());
    Controls(w).BitBtnGo->click();
    Controls(w).BitBtnOpen->click();
    QCOMPARE(boxes.texts("information").size(), 1);
    QVERIFY2(boxes.texts("information").first().endsWith("\r\rИзменений не обнаружено."),
             qPrintable(boxes.texts("information").first()));
    QCOMPARE(w.table().count(), names.size());
    for (const ChannelRow& r : w.table().rows()) QCOMPARE(r.mark, QString());

    Choose(w, 5);
    QStringList shown;
    for (const ChannelRow& r : w.table().rows()) shown << r.subItem(kSubName);
    // Compared as sets: only the names are checked, not their order.
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(names.begin(), names.end()));
    Controls(w).BitBtnExp->click();
    const QString csv = QString::fromUtf8(test::ReadBytes(home.file("exsport.csv")));
    for (const QString& name : names) QVERIFY2(csv.contains(";" + name + ";"), qPrintable(name));
  }

  void aNewTableStartsAtTheTop() {
    test::TempExeDir home;
    TMainF w;
    w.resize(850, 416);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    std::vector<ChannelRow> many;
    many.reserve(300);
    for (int i = 0; i < 300; ++i) many.push_back(Named(QString::number(i)));
    // 300 rows are stored for both satellites, so the view can scroll.
    WriteSavedTable(SavedTablePath("Hot Bird 13.0°E"), many, QDate(2024, 3, 5));
    WriteSavedTable(SavedTablePath("Astra 4A 4.8°E"), many, QDate(2024, 3, 5));
    QScrollBar* bar = Controls(w).ListViewNew->verticalScrollBar();
    Choose(w, 5);
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    QVERIFY(Controls(w).ListViewNew->rowAt(0) > 0);
    // Choosing the other satellite must bring the view back to the top; QTRY waits until the
    // layout has settled.
    Choose(w, 3);
    // Once the view has laid itself out: the first row whole at the top.
    QTableView* view = Controls(w).ListViewNew;
    QTRY_COMPARE(bar->value(), 0);
    QTRY_COMPARE(view->rowAt(0), 0);
    QTRY_COMPARE(view->visualRect(view->model()->index(0, 2)).top(), 0);

    // And so does a scan.
    TFormLoadURL progress(&w);
    // The same window is reused, now with a progress window, for a scan.
    w.setFormLoadURL(&progress);
    w.setProgressPauseMs(0);
    QObject::disconnect(Controls(w).Button1, nullptr, &w, nullptr);
    QStringList names;
    for (int i = 0; i < 300; ++i) names << QString::number(i);
    publish(names);
    bar->setValue(bar->maximum() / 2);
    Controls(w).CmbBoxURL->setCurrentIndex(5);
    Controls(w).BitBtnGo->click();
    QTRY_COMPARE(w.table().count(), 300);
    QTRY_COMPARE(bar->value(), 0);
  }

  void theSelectionFollowsItsChannel() {
    test::TempExeDir home;
    TMainF w;
    for (const char* name : {"c", "a", "d", "b"}) w.table().appendRow(Named(name));
    Controls(w).ListViewNew->selectRow(0);
    QCOMPARE(SelectedName(w), QString("c"));
    // Sorting by name gives a, b, c, d, so c moves from row 0 to row 2 and stays selected.
    emit Controls(w).ListViewNew->horizontalHeader()->sectionClicked(2);  // by name
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(SelectedName(w), QString("c"));

    // "Удалить" takes that channel and leaves no row chosen: a second one does nothing.
    Controls(w).N2->trigger();
    QCOMPARE(w.table().count(), 3);
    QCOMPARE(w.selectedRow(), -1);
    QVERIFY(!Controls(w).ListViewNew->selectionModel()->hasSelection());
    Controls(w).N2->trigger();
    QCOMPARE(w.table().count(), 3);
    QStringList names;
    for (const ChannelRow& r : w.table().rows()) names << r.subItem(kSubName);
    QCOMPARE(names, QStringList({"a", "b", "d"}));
  }
};

QTEST_MAIN(TstGuiTables)
#include "tst_gui_tables.moc"

/*
 * Qt Test GUI checks for the change-history window and the history menu of the main form.
 * initTestCase serves a temporary site folder through a ChartServer and points TEVRIN_CHART_URL at
 * it, so scans read the chart pages the tests write into site_/charts. The first test seeds two
 * backdated Amos saves, scans and saves Hot Bird twice with a chart changed between, then checks
 * the window's rows, filters and live update. The second toggles the watch action and reads the
 * watched list back from the settings file.
 */
#include "app/gui/historypart.h"
#include "app/gui/historywindow.h"
#include "app/gui/mainform.h"
#include "app/historymodel.h"
#include "app/settings.h"
#include "cli/chartserver/chartserver.h"
#include "jobs/history.h"
#include "jobs/watch.h"
#include "scan/gui/formloadurl.h"
#include "support/maincontrols.h"
#include "support/tables_testutil.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace tevrin;
using tevrin::test::Controls;

namespace {

const QString kHotBird = QStringLiteral("Hot Bird 13.0°E");
const QString kAmos = QStringLiteral("Amos 4.0°W");
// Index of kHotBird in CmbBoxURL; the tests write charts/13.html as the page that entry's scan
// fetches.
constexpr int kHotBirdEntry = 5;

// Unchanged: 12210 L holds Бобёр HD (DRE-Crypt), Дом кино and Кино ТВ, and 11025 V is empty.
// Changed: Бобёр HD is FTA, Дом кино sits under 11025 V beside Новый, and Кино ТВ is gone.
// Comparing the two gives exactly the four expected rows: moved, encoding, new and gone.
QByteArray Chart(bool changed) {
  using test::Channel;
  using test::Transponder;
  QString rows =
      Transponder("12210 L", "DVB-S") + Channel("Бобёр HD", "TV", changed ? "FTA" : "DRE-Crypt", "rus");
  if (!changed)
    rows += Channel("Дом кино International", "TV", "BISS", "rus") + Channel("Кино ТВ", "TV", "BISS", "rus");
  rows += Transponder("11025 V", "DVB-S2");
  if (changed)
    rows += Channel("Дом кино International", "TV", "BISS", "rus") + Channel("Новый", "TV", "FTA", "rus");
  return test::Page(rows);
}

// Reads every row of the model the view shows, so the result follows the window's current filters,
// as "satellite | kind | channel | details | source" text.
QStringList Shown(const QTableView* table) {
  QStringList rows;
  const QAbstractItemModel* m = table->model();
  for (int r = 0; r < m->rowCount(); ++r)
    rows << QString("%1 | %2 | %3 | %4 | %5")
                .arg(m->index(r, HistoryModel::kSatellite).data().toString(),
                     m->index(r, HistoryModel::kKind).data().toString(),
                     m->index(r, HistoryModel::kChannel).data().toString(),
                     m->index(r, HistoryModel::kDetails).data().toString(),
                     m->index(r, HistoryModel::kSource).data().toString());
  return rows;
}

}  // namespace

class TstGuiHistory : public QObject {
  Q_OBJECT
  QTemporaryDir site_;
  // Kept for the whole test case, so the URL exported below stays reachable by every test.
  std::unique_ptr<ChartServer> server_;

 private slots:
  void initTestCase() {
    QVERIFY(QDir(site_.path()).mkpath("charts"));
    server_ = std::make_unique<ChartServer>(site_.path());
    server_->setLogging(false);
    QVERIFY(server_->listen());
    // Set before any TMainF is built, so its scans fetch from the local server.
    qputenv("TEVRIN_CHART_URL", server_->baseUrl().toUtf8());
  }

  // Scanned and saved twice from the window, the chart changed between: the
  // history window lists the four changes, the other satellite named.
  void theWindowsSaveShowsInTheHistoryWindow() {
    test::TempExeDir home;
    test::RecordingMessages boxes;
    boxes.answers = {true};  // replace the first table
    // Amos got «Кино ТВ» a week ago.
    ChannelTable amos;
    amos.appendRow(test::ScanRow(1, "10722 H", "Местный"));
    // The first save gives Amos a baseline and the second adds only Кино ТВ; that Amos record lets
    // Hot Bird's later loss read "ушел на Amos".
    SaveAndRecord(
        kAmos, amos, QDate::currentDate(), SaveSource::Cli, [](const QDate&) { return true; },
        QDateTime::currentDateTime().addDays(-8));
    amos.appendRow(test::ScanRow(2, "10722 H", "Кино ТВ"));
    SaveAndRecord(
        kAmos, amos, QDate::currentDate(), SaveSource::Cli, [](const QDate&) { return true; },
        QDateTime::currentDateTime().addDays(-7));

    TMainF w;
    TFormLoadURL progress(&w);
    w.setFormLoadURL(&progress);
    w.setProgressPauseMs(0);
    // Drops every connection from Button1 to the window, so nothing Button1 emits reaches w during
    // these scans.
    QObject::disconnect(Controls(w).Button1, nullptr, &w, nullptr);
    // The first pass saves the unchanged chart as the baseline; the second saves the changed one,
    // and only that difference is recorded.
    for (const bool changed : {false, true}) {
      test::WriteBytes(site_.filePath("charts/13.html"), Chart(changed));
      Controls(w).CmbBoxURL->setCurrentIndex(kHotBirdEntry);
      Controls(w).BitBtnGo->click();
      // Save enabled means the scan finished; disabled after the click means the save is done
      // before the next pass rewrites the chart.
      QTRY_VERIFY(Controls(w).BitBtnSave->isEnabled());
      Controls(w).BitBtnSave->click();
      QTRY_VERIFY(!Controls(w).BitBtnSave->isEnabled());
    }

    Controls(w).BitBtnHistory->click();
    THistoryF* history = w.history().historyWindow();
    QVERIFY(history && history->isVisible());
    auto* table = history->findChild<QTableView*>("TableHistory");
    QCOMPARE(Shown(table),
             QStringList(
                 {kHotBird + " | Переехал | Дом кино International | переехал с 12210 L… на 11025 V… | окно",
                  kHotBird + " | Кодировка | Бобёр HD | кодировка DRE-Crypt → идет открыто | окно",
                  kHotBird + " | Новый | Новый | появился на 11025 V… | окно",
                  kHotBird + " | Ушел | Кино ТВ | ушел на " + kAmos + " | окно"}));
    QCOMPARE(history->focusWidget(), static_cast<QWidget*>(table));

    auto* kinds = history->findChild<QComboBox*>("CmbKind");
    kinds->setCurrentIndex(kinds->findText("Переехал"));
    QCOMPARE(history->shownRows(), 1);
    kinds->setCurrentIndex(0);
    history->findChild<QLineEdit*>("EditSearch")->setText("БОБЁР");
    QCOMPARE(history->shownRows(), 1);
    history->findChild<QLineEdit*>("EditSearch")->clear();
    auto* satellites = history->findChild<QComboBox*>("CmbSatellite");
    satellites->setCurrentIndex(0);  // «Все спутники»
    QCOMPARE(satellites->currentText(), QString("Все спутники"));
    // Index 0 shows every satellite: the four Hot Bird rows plus Amos's Кино ТВ row.
    QCOMPARE(history->shownRows(), 4 + 1);
    QVERIFY(
        Shown(table).contains(kAmos + " | Новый | Кино ТВ | пришел с " + kHotBird + " | командная строка"));

    // Another writer's save while the window is open shows by itself.
    amos.appendRow(test::ScanRow(3, "10722 H", "Третий"));
    // A save made outside the window with the Watch source; QTRY_COMPARE waits for the open window
    // to show it with no user action.
    SaveAndRecord(kAmos, amos, QDate::currentDate(), SaveSource::Watch, [](const QDate&) { return true; });
    QTRY_COMPARE(history->shownRows(), 4 + 2);
    QVERIFY(Shown(table).contains(kAmos + " | Новый | Третий | появился на 10722 H | наблюдение"));
  }

  void theMenuPutsTheShownSatelliteOnTheWatchList() {
    test::TempExeDir home;
    test::RecordingMessages boxes;
    TMainF w;
    HistoryPart& part = w.history();
    // An empty satellite name leaves nothing to watch, so the action is disabled.
    part.updateMenu(QString());
    QVERIFY(!part.watchAction()->isEnabled());  // no satellite shown
    Controls(w).CmbBoxURL->setCurrentIndex(kHotBirdEntry);
    emit Controls(w).CmbBoxURL->activated(kHotBirdEntry);
    part.updateMenu(kHotBird);
    QVERIFY(part.watchAction()->isEnabled() && !part.watchAction()->isChecked());
    // Each trigger toggles the satellite in the settings' watch list and the check mark with it.
    part.watchAction()->trigger();
    QCOMPARE(WatchedSatellites(SettingsPath()), QStringList{kHotBird});
    QVERIFY(part.watchAction()->isChecked());
    part.watchAction()->trigger();
    QCOMPARE(WatchedSatellites(SettingsPath()), QStringList());
    QVERIFY(boxes.boxes.isEmpty());
  }
};

QTEST_MAIN(TstGuiHistory)
#include "tst_gui_history.moc"

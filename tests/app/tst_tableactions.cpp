/*
 * Drives the table commands for save, compare, stored view and export against a temporary
 * executable folder. RecordingMessages captures every message box instead of showing it. Each test
 * fills a ChannelTable through Fill, runs a command, and then checks three things: the box texts,
 * the bytes and dates of files under Base, and the table's rows. Failing commands run inside
 * RunGuarded, so their error lands in an applicationError box and the test can inspect what was
 * left behind. Answers to confirm boxes are queued in messages.answers before the command that
 * asks.
 */
#include "app/guard.h"
#include "app/tablecommands.h"
#include "base/errors.h"
#include "support/tables_testutil.h"
#include "support/testsupport.h"
#include "table/comparison.h"
#include "table/records.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace tevrin;
using namespace tevrin::test;

namespace {

// The caption holds a degree sign and spaces, so every saved path under Base carries non-ASCII
// text and blanks in its file name.
const QString kSat = QStringLiteral("Hot Bird 13.0°E");

// Clears first, so each call replaces the table's rows rather than adding to them.
void Fill(ChannelTable& table, const std::vector<ChannelRow>& rows) {
  table.clear();
  for (const ChannelRow& r : rows) table.appendRow(r);
}

std::vector<SavedRecord> ReadRecords(const QString& path) {
  std::vector<SavedRecord> out;
  ReadSavedTable(path, out);
  return out;
}

}  // namespace

class TestTableActions : public QObject {
  Q_OBJECT
 private slots:
  void saveSkipsEmptyTableAndUnscannedCaption();
  void saveCreatesBaseWithoutAsking();
  void overwriteAnsweredNoLeavesTheFileUntouched();
  void overwriteAnsweredYesReplacesTheFile();
  void failedSaveShowsTheSystemTextAndKeepsTheTable();
  void compareMessages();
  void compareReadFailureTouchesNoRow();
  void storedViewIsSilent();
  void exportNamesTheFile();
};

void TestTableActions::saveSkipsEmptyTableAndUnscannedCaption() {
  TempExeDir exe;
  RecordingMessages messages;
  ChannelTable table;
  // An empty table is checked before the caption: it is refused with no box at all and no Base
  // folder made.
  QVERIFY(!SaveTableCommand(kSat, table, QDate(2024, 1, 1)));
  QVERIFY(messages.boxes.isEmpty());
  QVERIFY(!QFileInfo::exists(exe.file("Base")));

  Fill(table, {ScanRow(1, "A", "a")});
  // A filled table with no caption counts as not scanned and gets exactly one information box.
  QVERIFY(!SaveTableCommand(QString(), table, QDate(2024, 1, 1)));
  QCOMPARE(messages.texts("information"), QStringList{"Вы не произвели сканирование каналов."});
  QCOMPARE(messages.boxes.size(), 1);
  QVERIFY(!QFileInfo::exists(exe.file("Base")));
}

void TestTableActions::saveCreatesBaseWithoutAsking() {
  TempExeDir exe;
  SetExeDirOverride(exe.file("deeper/still"));  // missing parents are created too
  RecordingMessages messages;
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "a"), ScanRow(2, "B", "b")});
  QVERIFY(SaveTableCommand(kSat, table, QDate(2024, 1, 2)));
  QVERIFY(messages.boxes.isEmpty());
  const QString path = exe.file("deeper/still/Base/" + kSat + ".rec");
  // The file size is pinned to 476 bytes per row for the two rows.
  QCOMPARE(QFileInfo(path).size(), 2 * 476);
  // The save date passed in, 2 January 2024, is stored as dd.MM.yyyy text: 02.01.2024.
  QCOMPARE(ReadRecords(path).back().saveDate, QStringLiteral("02.01.2024"));
}

void TestTableActions::overwriteAnsweredNoLeavesTheFileUntouched() {
  TempExeDir exe;
  RecordingMessages messages;
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "old")});
  QVERIFY(SaveTableCommand(kSat, table, QDate(2024, 1, 1)));
  const QString path = SavedTablePath(kSat);
  // The file's modification time is set apart from the date saved inside it, so the confirm text
  // below proves it quotes the file's own time, 4 March 2020, not 1 January 2024.
  const QDateTime stamp(QDate(2020, 3, 4), QTime(12, 0));
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  const QByteArray before = ReadAll(path);

  Fill(table, {ScanRow(1, "B", "new"), ScanRow(2, "C", "new")});
  messages.answers = {false};
  QVERIFY(!SaveTableCommand(kSat, table, QDate(2024, 6, 1)));
  // The box text uses CR as its line break and formats the date in the system locale's short form.
  QCOMPARE(messages.texts("confirm"), QStringList{"Файл для спутника " + kSat + ",\rсозданный " +
                                                  ShortDateText(QDate(2020, 3, 4), QLocale::system()) +
                                                  "г., уже существует.\rПерезаписать его?"});
  QCOMPARE(ReadAll(path), before);
  // Refusing must leave both the bytes and the modification time as they were.
  QCOMPARE(QFileInfo(path).lastModified(), stamp);
}

void TestTableActions::overwriteAnsweredYesReplacesTheFile() {
  TempExeDir exe;
  RecordingMessages messages;
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "old"), ScanRow(2, "A", "older")});
  QVERIFY(SaveTableCommand(kSat, table, QDate(2024, 1, 1)));
  Fill(table, {ScanRow(1, "B", "new")});
  messages.answers = {true};
  QVERIFY(SaveTableCommand(kSat, table, QDate(2024, 6, 1)));
  QCOMPARE(messages.texts("confirm").size(), 1);
  const std::vector<SavedRecord> saved = ReadRecords(SavedTablePath(kSat));
  // One record, not three: the new table replaces the file rather than extending it.
  QCOMPARE(saved.size(), size_t(1));
  QCOMPARE(saved[0].channelName, QStringLiteral("new"));
}

void TestTableActions::failedSaveShowsTheSystemTextAndKeepsTheTable() {
  TempExeDir exe;
  RecordingMessages messages;
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "old")});
  QVERIFY(SaveTableCommand(kSat, table, QDate(2024, 1, 1)));
  const QByteArray before = ReadAll(SavedTablePath(kSat));

  // With 101 rows in all the table outgrows the three-record size limit below, so the write fails
  // part way.
  for (int i = 0; i < 100; ++i) table.appendRow(ScanRow(i + 2, "T", QString::number(i)));
  messages.answers = {true};
  bool returned = false;
  {
    // The limit is scoped to this block so later writes in the test are not cut short.
    FileSizeLimit limit(3 * 476);
    RunGuarded([&] {
      SaveTableCommand(kSat, table, QDate(2024, 2, 2));
      returned = true;
    });
  }
  QVERIFY(!returned);  // the handler ended with the error, so the button stays enabled
  QCOMPARE(messages.texts("applicationError"),
           QStringList{"Не удалось сохранить таблицу спутника " + kSat + " в " + exe.file("Base") +
                       ": файл слишком большой."});
  // The failed write must leave the earlier one-record file byte for byte.
  QCOMPARE(ReadAll(SavedTablePath(kSat)), before);
}

void TestTableActions::compareMessages() {
  TempExeDir exe;
  RecordingMessages messages;
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "a")});
  // A stale entry shows whether a command replaced, kept or extended the previous records.
  std::vector<SavedRecord> previous = {SavedRecord{"stale", "", "", "", "", ""}};

  // No caption, then a caption with no saved file: each gives its own information box and leaves
  // both the marks and the previous records as they were.
  CompareCommand(QString(), table, previous);
  CompareCommand(kSat, table, previous);
  QCOMPARE(
      messages.texts("information"),
      (QStringList{"Вы не произвели сканирование каналов.",
                   "Для спутника " + kSat + " нет более ранних записей.\r(отсутствует файл для сравнения)"}));
  QCOMPARE(table.row(0).mark, QString());
  QCOMPARE(previous.size(), size_t(1));

  WriteSavedTable(SavedTablePath(kSat), {ScanRow(1, "A", "a"), ScanRow(2, "G", "gone")}, QDate(2023, 12, 31));
  messages.boxes.clear();
  CompareCommand(kSat, table, previous);
  // The stale entry is gone: previous now holds exactly the two records read from the file.
  QCOMPARE(previous.size(), size_t(2));
  QCOMPARE(previous[1].channelName, QStringLiteral("gone"));
  QCOMPARE(table.count(), 2);
  // The saved channel missing from the scan is added to the table as a second row with the gone
  // mark.
  QCOMPARE(table.row(1).mark, kMarkGone);
  QCOMPARE(
      messages.texts("information"),
      QStringList{"Сравнение завершено\r(сравнивался с датой: 31.12.2023г.)\r\rНайдено 1 новых записей."});
}

void TestTableActions::compareReadFailureTouchesNoRow() {
  TempExeDir exe;
  RecordingMessages messages;
  QDir().mkpath(exe.file("Base"));
  // Reading /proc/self/mem at offset zero fails with EIO on Linux, so the saved-table path names a
  // file that exists but cannot be read.
  QVERIFY(QFile::link("/proc/self/mem", SavedTablePath(kSat)));
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "a")});
  std::vector<SavedRecord> previous;
  RunGuarded([&] { CompareCommand(kSat, table, previous); });
  QCOMPARE(messages.texts("applicationError"),
           QStringList{"Не удалось прочитать таблицу спутника " + kSat + " (" + SavedTablePath(kSat) +
                       "): ошибка ввода-вывода."});
  // The read failure ends the command before any summary box.
  QVERIFY(messages.texts("information").isEmpty());
  QCOMPARE(table.rows(), (std::vector<ChannelRow>{ScanRow(1, "A", "a")}));
}

void TestTableActions::storedViewIsSilent() {
  TempExeDir exe;
  RecordingMessages messages;
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "a")});
  // With no saved file the view empties the table and shows nothing.
  StoredViewAction(kSat, {}, table);
  QCOMPARE(table.count(), 0);
  WriteSavedTable(SavedTablePath(kSat), {ScanRow(1, "NTV", "n"), ScanRow(2, "X", "x")}, QDate(2024, 1, 1));
  // The three flags given here keep only the first of the two stored records, whose third field
  // ends up in subItem(2).
  StoredViewAction(kSat, {true, true, false}, table);
  QCOMPARE(table.count(), 1);
  QCOMPARE(table.row(0).subItem(2), QStringLiteral("n"));
  QVERIFY(messages.boxes.isEmpty());
}

void TestTableActions::exportNamesTheFile() {
  TempExeDir exe;
  RecordingMessages messages;
  ChannelTable table;
  // An empty table still creates exsport.csv, zero bytes long, and names it in the box.
  ExportCommand(table);
  const QString path = exe.path() + "/exsport.csv";
  QCOMPARE(QFileInfo(path).size(), 0);
  QCOMPARE(messages.texts("information"), QStringList{"Создан файл:\r" + path});

  Fill(table, {ScanRow(1, "a.b.c.d.e.f.g.h.i", "N", "rus", "V", "идет открыто")});
  table.sortByColumn(3);
  ExportCommand(table);
  QCOMPARE(ReadAll(path), QStringLiteral("abc;de;i;N;идет открыто;rus;V\r\n").toUtf8());

  // Export into a place that cannot be written: the error display, no message.
  messages.boxes.clear();
  // Pointing the folder at a regular file makes the export path beneath it fail with ENOTDIR.
  QVERIFY(WriteAll(exe.file("plain"), "x"));
  SetExeDirOverride(exe.file("plain"));
  RunGuarded([&] { ExportCommand(table); });
  // The override is put back before the checks so the last read finds the earlier export
  // unchanged.
  SetExeDirOverride(exe.path());
  QCOMPARE(messages.texts("applicationError"),
           QStringList{"Не удалось записать файл экспорта " + exe.file("plain/exsport.csv") +
                       ": это не каталог."});
  QVERIFY(messages.texts("information").isEmpty());
  QCOMPARE(ReadAll(path), QStringLiteral("abc;de;i;N;идет открыто;rus;V\r\n").toUtf8());
}

QTEST_GUILESS_MAIN(TestTableActions)
#include "tst_tableactions.moc"

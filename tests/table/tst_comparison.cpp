/*
 * Tests CompareWithPrevious, which matches a table's rows against saved records by transponder and
 * name: a row with no saved match gets the mark "+" and the note "Появился", and a saved key that
 * no row has is appended as a "-" row with the note "Ушел". Also covered are the summary text,
 * duplicate keys, repeated comparisons, and the round trip through WriteSavedTable and
 * ReadSavedTable with and without the ".json" file of full texts beside the saved table. Saved
 * builds a record with fixed audio, video and coding, Fill replaces a table's rows, and Marks
 * lists every row's mark.
 */
#include "support/tables_testutil.h"
#include "support/testsupport.h"
#include "table/comparison.h"
#include "table/records.h"

#include <QTest>

using namespace tevrin;
using namespace tevrin::test;

namespace {

// The fields are transponder, name, audio, video, coding and date, in that order, as the gone-row
// test reads them back.
SavedRecord Saved(const QString& tr, const QString& name, const QString& date = "01.02.2024") {
  return SavedRecord{tr, name, "rus", "MPEG-4", "Conax", date};
}

// Clearing first drops any gone rows that an earlier comparison appended to a table reused across
// comparisons.
void Fill(ChannelTable& table, const std::vector<ChannelRow>& rows) {
  table.clear();
  for (const ChannelRow& r : rows) table.appendRow(r);
}

QStringList Marks(const ChannelTable& table) {
  QStringList out;
  for (const ChannelRow& r : table.rows()) out << r.mark;
  return out;
}

}  // namespace

class TestComparison : public QObject {
  Q_OBJECT
 private slots:
  void unchangedAndRenamedChannels();
  void keyIsTheExactJoinOfTransponderAndName();
  void goneRowsCarryTheSavedTextsAndTheirOwnNumber();
  void emptyTables();
  void duplicateKeys();
  void comparingTwiceAndAfterSavingGoneRows();
  void summaryTexts();
  void unchangedTextsTheRecordCannotHoldMatch_data();
  void unchangedTextsTheRecordCannotHoldMatch();
  void renamesWithinLettersTheCodePageLacks();
  void recordFormKeepsTheDuplicateRules();
};

// A rename counts twice: "Россия 1 HD" is new, with a seventh sub-item for its note, and the saved
// "Россия 1" is appended as a gone row; the unchanged row keeps six sub-items.
void TestComparison::unchangedAndRenamedChannels() {
  ChannelTable table;
  Fill(table, {ScanRow(1, "11766 L", "Первый"), ScanRow(2, "11766 L", "Россия 1 HD")});
  const std::vector<SavedRecord> previous = {Saved("11766 L", "Первый"), Saved("11766 L", "Россия 1")};
  const ComparisonResult result = CompareWithPrevious(table, previous);
  QCOMPARE(result.changes(), 2);
  QCOMPARE(Marks(table), (QStringList{"", "+", "-"}));
  QCOMPARE(table.row(0).subItems.size(), 6);  // unmarked row gets no note
  QCOMPARE(table.row(1).subItems.size(), 7);
  QCOMPARE(table.row(1).subItems[6], QStringLiteral("Появился"));
  QCOMPARE(table.row(1).images, ScanRow(2, "", "").images);  // images stay
  QCOMPARE(table.row(2).subItem(2), QStringLiteral("Россия 1"));
  QCOMPARE(table.row(2).subItem(6), QStringLiteral("Ушел"));
}

// The key joins transponder and name with no separator, so "AB" + "C" and "A" + "BC" both give
// "ABC"; case and trailing blanks must match exactly. Gone rows carry the saved texts, hence "ntv"
// and "Имя" without the blank.
void TestComparison::keyIsTheExactJoinOfTransponderAndName() {
  ChannelTable table;
  Fill(table, {ScanRow(1, "AB", "C"), ScanRow(2, "NTV", "Канал"), ScanRow(3, "X", "Имя ")});
  const std::vector<SavedRecord> previous = {Saved("A", "BC"), Saved("ntv", "Канал"), Saved("X", "Имя")};
  const ComparisonResult result = CompareWithPrevious(table, previous);
  // AB+C matches A+BC; a difference of case or a trailing blank does not match.
  QCOMPARE(Marks(table), (QStringList{"", "+", "+", "-", "-"}));
  QCOMPARE(result.changes(), 4);
  QCOMPARE(table.row(3).subItem(1), QStringLiteral("ntv"));
  QCOMPARE(table.row(4).subItem(2), QStringLiteral("Имя"));
}

// Gone rows are numbered by their position after appending (3 and 4), not by saved data, while the
// scan's numbers 7 and 9 stay. A gone row holds every saved text plus its note and has no images.
void TestComparison::goneRowsCarryTheSavedTextsAndTheirOwnNumber() {
  ChannelTable table;
  Fill(table, {ScanRow(7, "T1", "kept"), ScanRow(9, "T1", "kept2")});
  const std::vector<SavedRecord> previous = {
      Saved("T0", "first gone"),
      {"T1", "kept", "rus", "MPEG-4", "Conax", "02.02.2024"},
      {"T2", "second gone", "ukr", "MPEG-2", "идет открыто", "03.02.2024"},
      Saved("T1", "kept2", "04.02.2024")};
  const ComparisonResult result = CompareWithPrevious(table, previous);
  QCOMPARE(result.changes(), 2);
  QCOMPARE(result.date, QStringLiteral("04.02.2024"));  // the last record's date
  QCOMPARE(table.count(), 4);
  const ChannelRow& gone = table.row(3);
  QCOMPARE(gone.mark, QStringLiteral("-"));
  QCOMPARE(gone.subItems, (QStringList{"4", "T2", "second gone", "ukr", "MPEG-2", "идет открыто", "Ушел"}));
  QVERIFY(gone.images.isEmpty());
  QCOMPARE(table.row(2).subItems.first(), QStringLiteral("3"));
  QCOMPARE(table.row(0).subItems.first(), QStringLiteral("7"));  // current numbers untouched
}

// An empty table turns all three records into gone rows numbered 1 to 3; with no records every row
// is new and the date stays empty.
void TestComparison::emptyTables() {
  ChannelTable table;
  ComparisonResult result = CompareWithPrevious(table, {Saved("A", "1"), Saved("B", "2"), Saved("C", "3")});
  QCOMPARE(result.changes(), 3);
  QCOMPARE(Marks(table), (QStringList{"-", "-", "-"}));
  QCOMPARE(table.row(2).subItems.first(), QStringLiteral("3"));

  Fill(table, {ScanRow(1, "A", "1"), ScanRow(2, "B", "2")});
  result = CompareWithPrevious(table, {});
  QCOMPARE(result.changes(), 2);
  QCOMPARE(result.date, QString());
  QCOMPARE(Marks(table), (QStringList{"+", "+"}));
}

// Each current duplicate is marked "+", while the two identical saved "G" records yield one gone
// row: 2 + 1 = 3 changes.
void TestComparison::duplicateKeys() {
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "new"), ScanRow(2, "A", "new"), ScanRow(3, "K", "kept")});
  const ComparisonResult result =
      CompareWithPrevious(table, {Saved("K", "kept"), Saved("G", "gone"), Saved("G", "gone")});
  // Both current duplicates count; the saved duplicate gives one gone row.
  QCOMPARE(Marks(table), (QStringList{"+", "+", "", "-"}));
  QCOMPARE(result.changes(), 3);
}

// Comparing a second time without refilling leaves the earlier gone row in the table, where it now
// matches the saved "C" record.
void TestComparison::comparingTwiceAndAfterSavingGoneRows() {
  TempExeDir exe;
  ChannelTable table;
  Fill(table, {ScanRow(1, "A", "same"), ScanRow(2, "B", "new")});
  const std::vector<SavedRecord> previous = {Saved("A", "same"), Saved("C", "gone")};
  QCOMPARE(CompareWithPrevious(table, previous).changes(), 2);
  QCOMPARE(table.count(), 3);

  // Again without a scan: no gone rows this time, the new row is marked again.
  QCOMPARE(CompareWithPrevious(table, previous).changes(), 1);
  QCOMPARE(table.count(), 3);
  // Notes accumulate at the end of the sub-items: the new row gets a second "Появился" instead of
  // a replaced one.
  QCOMPARE(table.row(1).subItems.mid(6), (QStringList{"Появился", "Появился"}));
  QCOMPARE(table.row(2).subItems.size(), 7);

  // Saved, the gone row is left out; the next comparison finds it new.
  const QString path = SavedTablePath("S");
  WriteSavedTable(path, table.rows(), QDate(2024, 5, 6));
  std::vector<SavedRecord> saved;
  QVERIFY(ReadSavedTable(path, saved));
  // Two records, "A" and "B": the gone row is not written.
  QCOMPARE(saved.size(), size_t(2));
  const ComparisonResult third = CompareWithPrevious(table, saved);
  QCOMPARE(third.changes(), 1);
  // QDate(2024, 5, 6) is written in day.month.year form, and the comparison takes its date from
  // the record.
  QCOMPARE(third.date, QStringLiteral("06.05.2024"));
  QCOMPARE(Marks(table), (QStringList{"", "+", "+"}));
  // The former gone row is absent from the saved list, so it is now new: "Появился" follows its
  // old "Ушел".
  QCOMPARE(table.row(2).subItems.mid(6), (QStringList{"Ушел", "Появился"}));
}

// Lines are separated by \r alone. With zero changes, the first line ends in a period and a
// different last line is used; otherwise the total 7 + 5 = 12 is given. An empty date leaves only
// the "г." suffix.
void TestComparison::summaryTexts() {
  QCOMPARE(ComparisonSummaryText({"01.02.2024", 0, 0}),
           QStringLiteral(
               "Сравнение завершено.\r(сравнивался с датой: 01.02.2024г.)\r\rИзменений не обнаружено."));
  QCOMPARE(ComparisonSummaryText({"31.12.2023", 7, 5}),
           QStringLiteral(
               "Сравнение завершено\r(сравнивался с датой: 31.12.2023г.)\r\rНайдено 12 новых записей."));
  QCOMPARE(ComparisonSummaryText({"", 0, 1}),
           QStringLiteral("Сравнение завершено\r(сравнивался с датой: г.)\r\rНайдено 1 новых записей."));
}

// Every case is a name or transponder in other scripts, beyond the 16-bit range (emoji), or of 200
// or 120 characters.
void TestComparison::unchangedTextsTheRecordCannotHoldMatch_data() {
  QTest::addColumn<QString>("transponder");
  QTest::addColumn<QString>("name");
  QTest::newRow("Greek") << "11766 L.DVB-S2"
                         << "Ελληνική TV";
  QTest::newRow("Turkish") << "11766 L.DVB-S2"
                           << "TRT Türk ş ğ ı İ";
  QTest::newRow("Arabic") << "12034 R.DVB-S"
                          << "قناة الجزيرة";
  QTest::newRow("accented Latin") << "12034 R.DVB-S"
                                  << "Télé Zürich Ñandú ö";
  QTest::newRow("emoji") << "12034 R.DVB-S"
                         << "Kids 😀 TV 🛰";
  QTest::newRow("200-character transponder") << QString(190, u'T') + "0123456789"
                                             << "Канал";
  QTest::newRow("120-character name") << "11766 L" << QString(110, u'Ж') + "0123456789";
}

// Scan, save, scan the same page, compare: nothing changed, whether the full
// texts lie beside the table or it was written by the record writer alone.
void TestComparison::unchangedTextsTheRecordCannotHoldMatch() {
  QFETCH(QString, transponder);
  QFETCH(QString, name);
  TempExeDir exe;
  const std::vector<ChannelRow> scan = {ScanRow(1, "10719 H", "Первый канал"), ScanRow(2, transponder, name)};
  const QString path = SavedTablePath("S");
  WriteSavedTable(path, scan, QDate(2024, 5, 6));
  for (const bool withTexts : {true, false}) {
    // The second pass deletes the file of full texts, so only the record form is read back.
    if (!withTexts) QVERIFY(QFile::remove(path + ".json"));
    std::vector<SavedRecord> saved;
    QVERIFY(ReadSavedTable(path, saved));
    // The flag tells whether the last record's texts came from the full-text file.
    QCOMPARE(saved.back().fullTexts, withTexts);
    ChannelTable table;
    Fill(table, scan);
    const ComparisonResult result = CompareWithPrevious(table, saved);
    // In both passes the same scan matches, so texts the record form does not keep still compare
    // as unchanged.
    QCOMPARE(result.changes(), 0);
    QCOMPARE(Marks(table), (QStringList{"", ""}));
  }
}

void TestComparison::renamesWithinLettersTheCodePageLacks() {
  TempExeDir exe;
  const QString path = SavedTablePath("S");
  WriteSavedTable(path, {ScanRow(1, "11766 L", "Ελληνική TV")}, QDate(2024, 5, 6));
  std::vector<SavedRecord> saved;
  QVERIFY(ReadSavedTable(path, saved));

  // With the full texts the rename shows, and the gone row names the old channel whole.
  ChannelTable table;
  Fill(table, {ScanRow(1, "11766 L", "Ελληνικό TV")});
  // The full texts tell the two Greek names apart: one new row and one gone row whose name is the
  // old one, written whole.
  const ComparisonResult result = CompareWithPrevious(table, saved);
  QCOMPARE(result.newRows, 1);
  QCOMPARE(result.goneRows, 1);
  QCOMPARE(result.changes(), 2);
  QCOMPARE(Marks(table), (QStringList{"+", "-"}));
  QCOMPARE(table.row(1).subItem(kSubName), QStringLiteral("Ελληνική TV"));

  // The record alone cannot tell the two names apart: both are "???????? TV".
  QVERIFY(QFile::remove(path + ".json"));
  QVERIFY(ReadSavedTable(path, saved));
  Fill(table, {ScanRow(1, "11766 L", "Ελληνικό TV")});
  QCOMPARE(CompareWithPrevious(table, saved).changes(), 0);
  Fill(table, {ScanRow(1, "11766 L", "Ελληνικό TV2")});
  // The added "2" changes the record text as well, so the rename shows again as one new and one
  // gone row.
  QCOMPARE(CompareWithPrevious(table, saved).changes(), 2);
}

// Records without full texts keep the rules for keys given twice.
void TestComparison::recordFormKeepsTheDuplicateRules() {
  const std::vector<SavedRecord> saved = {Saved("T", "Ελληνική"), Saved("T", "Ελληνικό"), Saved("K", "kept")};
  ChannelTable table;
  Fill(table, {ScanRow(1, "K", "kept")});
  ComparisonResult result = CompareWithPrevious(table, saved);
  // Both saved names reduce to the same key, so they count as one gone row, which shows the first
  // record's name.
  QCOMPARE(result.goneRows, 1);  // both records read "T????????": one gone row
  QCOMPARE(table.row(1).subItem(kSubName), QStringLiteral("Ελληνική"));

  Fill(table, {ScanRow(1, "X", "Ελληνική"), ScanRow(2, "X", "Ελληνικό"), ScanRow(3, "K", "kept")});
  result = CompareWithPrevious(table, saved);
  // The current rows under "X" match no saved key; each counts as new even though they would share
  // one reduced name.
  QCOMPARE(result.newRows, 2);  // both current rows lack a saved key, both count
  QCOMPARE(result.goneRows, 1);
  QCOMPARE(Marks(table), (QStringList{"+", "+", "", "-"}));
}

QTEST_GUILESS_MAIN(TestComparison)
#include "tst_comparison.moc"

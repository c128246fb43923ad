/*
 * Tests loading a satellite's saved channel table into a ChannelTable. The cases cover the package
 * filter on transponder text, renumbering of kept rows, and the cells and images a stored row
 * carries. They also cover missing, empty and truncated files, the model signals one load sends,
 * and what stays after a read fails midway. Fixtures write files of encoded SavedRecords placed
 * back to back, 476 bytes each, under a temporary executable folder, and read rows back by their
 * number and name cells. FailingDevice serves bytes up to a set offset and then reports an error.
 */
#include "base/errors.h"
#include "support/tables_testutil.h"
#include "support/testsupport.h"
#include "table/channeltablemodel.h"
#include "table/records.h"
#include "table/storedview.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace tevrin;
using namespace tevrin::test;

namespace {

// Only transponder, name and coding vary; audio, video and date are fixed, since the filter and
// the images look at just the varying fields.
SavedRecord Saved(const QString& tr, const QString& name, const QString& coding = "Conax") {
  return SavedRecord{tr, name, "rus", "MPEG-4", coding, "01.02.2024"};
}

QByteArray FileOf(const std::vector<SavedRecord>& records) {
  QByteArray out;
  // Each encoded record is taken as exactly 476 bytes, so appending them gives a file of whole
  // records.
  for (const SavedRecord& r : records) out.append(reinterpret_cast<const char*>(EncodeRecord(r).bytes), 476);
  return out;
}

void SaveFile(const QString& satellite, const QByteArray& bytes) {
  // The folder of the saved table path is created first, so the write succeeds inside a fresh
  // temporary executable folder.
  QDir().mkpath(QFileInfo(SavedTablePath(satellite)).absolutePath());
  // A failing QVERIFY here returns only from this helper; the calling test goes on.
  QVERIFY(WriteAll(SavedTablePath(satellite), bytes));
}

QStringList Names(const ChannelTable& table) {
  QStringList out;
  // Column 2 holds the channel name and column 0 the running number, as
  // rowsCarryImagesButNoMarkOrNote shows.
  for (const ChannelRow& r : table.rows()) out << r.subItem(2);
  return out;
}

QStringList Numbers(const ChannelTable& table) {
  QStringList out;
  for (const ChannelRow& r : table.rows()) out << r.subItem(0);
  return out;
}

// Gives its bytes up to a point, then fails as a broken disk would.
class FailingDevice : public QIODevice {
 public:
  FailingDevice(QByteArray data, qint64 failAt) : data_(std::move(data)), failAt_(failAt) {
    // Unbuffered, so every read reaches readData and the failure lands exactly at failAt_ rather
    // than at a buffer boundary.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

 protected:
  // A read that spans failAt_ is cut short at it; the next call, starting there, returns -1 with
  // the error string the loader is expected to pass on.
  qint64 readData(char* out, qint64 max) override {
    if (pos_ >= failAt_) {
      setErrorString(QStringLiteral("Input/output error"));
      return -1;
    }
    const qint64 n = std::min(max, failAt_ - pos_);
    std::memcpy(out, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 failAt_;
  qint64 pos_ = 0;
};

}  // namespace

class TestStoredView : public QObject {
  Q_OBJECT
 private slots:
  void packageFilter_data();
  void packageFilter();
  void filteredViewKeepsFileOrderAndNumbersWithoutGaps();
  void rowsCarryImagesButNoMarkOrNote();
  void missingOrEmptyTable();
  void loadsInOneBulkUpdate();
  void readFailureKeepsRowsReadSoFar();
};

// Each row gives the filter switch, the NTV box, the Tri box and whether the transponder passes.
// Matching is case-sensitive and finds the pattern anywhere, even inside a word. With the switch
// off every text passes whatever the boxes; with it on and no box ticked none passes.
void TestStoredView::packageFilter_data() {
  QTest::addColumn<QString>("transponder");
  QTest::addColumn<bool>("on");
  QTest::addColumn<bool>("ntv");
  QTest::addColumn<bool>("tri");
  QTest::addColumn<bool>("kept");
  QTest::newRow("off keeps all") << "ntv" << false << false << false << true;
  QTest::newRow("off ignores boxes") << "12000" << false << true << true << true;
  QTest::newRow("on, no box") << "12034 NTV+" << true << false << false << false;
  QTest::newRow("NTV") << "12034 NTV+" << true << true << false << true;
  QTest::newRow("NTV box, Tri text") << "Tricolor" << true << true << false << false;
  QTest::newRow("Tri") << "Tricolor" << true << false << true << true;
  QTest::newRow("Tri inside a word") << "SatTriple" << true << false << true << true;
  QTest::newRow("ntv lower case") << "ntv plus" << true << true << true << false;
  QTest::newRow("TRI upper case") << "TRICOLOR" << true << true << true << false;
  QTest::newRow("pattern at the end") << "12226.NTV" << true << true << false << true;
  QTest::newRow("two characters") << "NT" << true << true << true << false;
  QTest::newRow("one character") << "T" << true << true << true << false;
  QTest::newRow("empty") << "" << true << true << true << false;
}

void TestStoredView::packageFilter() {
  QFETCH(QString, transponder);
  QFETCH(bool, on);
  QFETCH(bool, ntv);
  QFETCH(bool, tri);
  QFETCH(bool, kept);
  QCOMPARE(PassesPackageFilter(transponder, PackageFilter{on, ntv, tri}), kept);
}

void TestStoredView::filteredViewKeepsFileOrderAndNumbersWithoutGaps() {
  TempExeDir exe;
  // With both boxes the filter keeps n1, t1, both and n2; "ntv", "TRI" and "Tr" fail on case or
  // length.
  SaveFile("Sat", FileOf({Saved("11000 plain", "p1"), Saved("12034 NTV+", "n1"), Saved("Tricolor", "t1"),
                          Saved("NTV+ Tricolor", "both"), Saved("ntv", "lower"), Saved("TRI", "upper"),
                          Saved("Tr", "short"), Saved("12100 NTV", "n2")}));
  ChannelTable table;

  QVERIFY(LoadStoredView("Sat", {true, true, true}, table));
  QCOMPARE(Names(table), (QStringList{"n1", "t1", "both", "n2"}));
  // Numbers count the kept rows from 1 without gaps, not the records' places in the file (2, 3, 4,
  // 8).
  QCOMPARE(Numbers(table), (QStringList{"1", "2", "3", "4"}));

  QVERIFY(LoadStoredView("Sat", {true, false, true}, table));
  QCOMPARE(Names(table), (QStringList{"t1", "both"}));
  QCOMPARE(Numbers(table), (QStringList{"1", "2"}));

  // Filter on with no box keeps nothing, yet the load still reports success.
  QVERIFY(LoadStoredView("Sat", {true, false, false}, table));
  QCOMPARE(table.count(), 0);

  // Filter off keeps all eight records whatever the boxes, numbered through 8.
  QVERIFY(LoadStoredView("Sat", {false, true, false}, table));
  QCOMPARE(table.count(), 8);
  QCOMPARE(Numbers(table).last(), QStringLiteral("8"));
}

void TestStoredView::rowsCarryImagesButNoMarkOrNote() {
  // The given number becomes the first cell and mark stays empty. The name column gets the TV
  // image. The coding column gets the free image only for that exact coding text: a trailing
  // space, a capital letter or an empty coding gives the paid image.
  const ChannelRow free = StoredViewRow(Saved("T", "Первый", "идет открыто"), 5);
  QCOMPARE(free.mark, QString());
  QCOMPARE(free.subItems, (QStringList{"5", "T", "Первый", "rus", "MPEG-4", "идет открыто"}));
  QCOMPARE(free.image(2), int(kImageTv));
  QCOMPARE(free.image(5), int(kImageFree));
  for (int k : {0, 1, 3, 4, 6}) QCOMPARE(free.image(k), int(kNoImage));
  QCOMPARE(StoredViewRow(Saved("T", "n", "идет открыто "), 1).image(5), int(kImagePaid));
  QCOMPARE(StoredViewRow(Saved("T", "n", "Идет открыто"), 1).image(5), int(kImagePaid));
  QCOMPARE(StoredViewRow(Saved("T", "n", ""), 1).image(5), int(kImagePaid));
}

void TestStoredView::missingOrEmptyTable() {
  TempExeDir exe;
  // Records any message boxes, so the end of the test can check that none was shown.
  RecordingMessages messages;
  ChannelTable table;
  table.appendRow(ScanRow(1, "scan", "row"));
  // With no saved file, loading fails and still clears the scan row already in the table.
  QVERIFY(!LoadStoredView("Выберите спутник", {}, table));
  QCOMPARE(table.count(), 0);

  // A table saved under the prompt's name is shown like any other.
  SaveFile("Выберите спутник", FileOf({Saved("A", "a")}));
  QVERIFY(LoadStoredView("Выберите спутник", {}, table));
  QCOMPARE(Names(table), QStringList{"a"});

  // An empty file is a table with no rows: the load succeeds with count 0.
  SaveFile("Empty", QByteArray());
  QVERIFY(LoadStoredView("Empty", {}, table));
  QCOMPARE(table.count(), 0);

  // 300 trailing bytes, less than one 476-byte record, are dropped without a message while the two
  // whole records load.
  SaveFile("Partial", FileOf({Saved("A", "a"), Saved("B", "b")}) + QByteArray(300, 'x'));
  QVERIFY(LoadStoredView("Partial", {}, table));
  QCOMPARE(Names(table), (QStringList{"a", "b"}));
  QVERIFY(messages.boxes.isEmpty());
}

void TestStoredView::loadsInOneBulkUpdate() {
  TempExeDir exe;
  SaveFile("Sat", FileOf({Saved("A", "a"), Saved("B", "b"), Saved("C", "c")}));
  ChannelTableModel model;
  ChannelTable& table = model.table();
  table.appendRow(ScanRow(1, "old", "old"));
  // Spies attach before the load, so they count only its signals.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  QVERIFY(LoadStoredView("Sat", {}, table));
  QCOMPARE(resets.count(), 1);   // the old rows, gone before any new one shows
  QCOMPARE(inserts.count(), 1);  // all new rows at once
  // Argument 2 of rowsInserted is the last inserted row: 2 means rows 0 to 2 went in at once.
  QCOMPARE(inserts[0][2].toInt(), 2);
  QVERIFY(!table.inBulkUpdate());
  QCOMPARE(Names(table), (QStringList{"a", "b", "c"}));
}

void TestStoredView::readFailureKeepsRowsReadSoFar() {
  ChannelTable table;
  table.appendRow(ScanRow(1, "old", "old"));
  // Fails at 476 * 2 + 100 = 1052 bytes, that is two whole records and part of the third, so
  // exactly a and b are kept.
  FailingDevice device(FileOf({Saved("A", "a"), Saved("B", "b"), Saved("C", "c")}), 476 * 2 + 100);
  try {
    // The device's error string comes back as the TevrinError message.
    LoadStoredViewFrom(device, {}, table);
    QFAIL("no error");
  } catch (const TevrinError& e) {
    QCOMPARE(e.message(), QStringLiteral("Input/output error"));
  }
  QCOMPARE(Names(table), (QStringList{"a", "b"}));
  QVERIFY(!table.inBulkUpdate());
  // The count of 3 is a, b and the new row, so the table still takes rows after the failed load.
  table.appendRow(ScanRow(3, "after", "after"));  // still usable
  QCOMPARE(table.count(), 3);

  // A saved table that opens but cannot be read: the same through the path.
  TempExeDir exe;
  QDir().mkpath(exe.file("Base"));
  // The saved path is a link to a file that opens but fails on read; the path-based load throws
  // like the device one and clears the three rows from before.
  QVERIFY(QFile::link("/proc/self/mem", SavedTablePath("Broken")));
  QVERIFY_THROWS_EXCEPTION(TevrinError, LoadStoredView("Broken", {}, table));
  QCOMPARE(table.count(), 0);
  QVERIFY(!table.inBulkUpdate());
}

QTEST_GUILESS_MAIN(TestStoredView)
#include "tst_storedview.moc"

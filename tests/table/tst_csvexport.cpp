/*
 * Checks the semicolon-separated export of channel rows: how a transponder text is split into
 * pieces, the exact bytes of one exported line, and how ExportTable replaces its target file. A
 * line holds transponder pieces 0 to 2 joined, pieces 3 and 4 joined, piece 8, then name, coding,
 * audio and video, and ends in CR LF, all in UTF-8. A failing export must throw TevrinError and
 * leave an earlier file as it was.
 */
#include "base/errors.h"
#include "support/tables_testutil.h"
#include "support/testsupport.h"
#include "table/csvexport.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace tevrin;
using namespace tevrin::test;

class TestCsvExport : public QObject {
  Q_OBJECT
 private slots:
  void transponderPieces();
  void linesByteForByte();
  void rowsThatDoNotFitTheLayoutGetEmptyFields();
  void fileIsRewrittenWhole();
  void failedExportLeavesThePreviousFile();
};

void TestCsvExport::transponderPieces() {
  QCOMPARE(TransponderPieces("a.b.c"), (QStringList{"a", "b", "c"}));
  QCOMPARE(TransponderPieces("a..c"), (QStringList{"a", "", "c"}));
  QCOMPARE(TransponderPieces("a.b."), (QStringList{"a", "b"}));  // no empty piece after a final stop
  QCOMPARE(TransponderPieces(".a"), (QStringList{"", "a"}));
  QCOMPARE(TransponderPieces(""), QStringList());
  QCOMPARE(TransponderPieces("."), QStringList{""});
  // CR LF counts as one separator, while a lone CR or a lone LF counts like a stop.
  QCOMPARE(TransponderPieces("a\r\nb\rc\nd.e"), (QStringList{"a", "b", "c", "d", "e"}));
  QCOMPARE(TransponderPieces("a\r.b"), (QStringList{"a", "", "b"}));
  // LF followed by CR is two separators, so an empty piece lies between them.
  QCOMPARE(TransponderPieces("a\n\rb"), (QStringList{"a", "", "b"}));
}

void TestCsvExport::linesByteForByte() {
  ChannelRow row = ScanRow(1, "a.b.c.d.e.f.g.h.i.j", "N", "rus", "V", "идет открыто");
  // Pieces a, b, c give "abc", d and e give "de", piece 8 gives "i", and "j" is dropped; name,
  // coding, audio and video follow in that order.
  QCOMPARE(ExportLine(row),
           QByteArray("abc;de;i;N;") + QStringLiteral("идет открыто").toUtf8() + QByteArray(";rus;V\r\n"));
  QCOMPARE(QStringLiteral("идет открыто").toUtf8().size(), 23);
  // 11 bytes for "abc;de;i;N;", 23 for the UTF-8 text, and 8 for ";rus;V" with CR LF.
  QCOMPARE(ExportLine(row).size(), 11 + 23 + 8);

  row.subItems[1] = "a..c.d.e.f.g.h.i";
  QVERIFY(ExportLine(row).startsWith("ac;de;i;N;"));

  // Marks and notes are not exported; ";" inside a text is written as it is.
  ChannelRow marked = ScanRow(4, "1.2.3.4.5.6.7.8.9", "A;B", "eng", "MPEG-2", "Conax");
  marked.mark = kMarkGone;
  marked.subItems.append("Ушел");
  QCOMPARE(ExportLine(marked), QByteArray("123;45;9;A;B;Conax;eng;MPEG-2\r\n"));
}

void TestCsvExport::rowsThatDoNotFitTheLayoutGetEmptyFields() {
  ChannelRow hand;
  hand.subItems = {"3", "Тр.новый", "Им.новый", "---"};
  // Sub-items 1 to 5 are transponder, name, audio, video and coding, and a missing one exports
  // empty; "Тр.новый" splits into two pieces, so pieces 3, 4 and 8 are empty.
  QCOMPARE(ExportLine(hand), QStringLiteral("Трновый;;;Им.новый;;---;\r\n").toUtf8());
  QCOMPARE(ExportLine(ChannelRow{}), QByteArray(";;;;;;\r\n"));
  // With only eight pieces, piece 8 is empty; audio, video and coding come from ScanRow's
  // defaults.
  QCOMPARE(ExportLine(ScanRow(1, "1.2.3.4.5.6.7.8", "N")), QByteArray("123;45;;N;Conax;rus;MPEG-4\r\n"));
}

void TestCsvExport::fileIsRewrittenWhole() {
  TempExeDir exe;
  const QString path = exe.file("exsport.csv");
  std::vector<ChannelRow> rows = {ScanRow(1, "a.b", "first"), ScanRow(2, "c", "second")};
  ExportTable(rows, path);
  QCOMPARE(ReadAll(path), ExportLine(rows[0]) + ExportLine(rows[1]));
  QVERIFY(ReadAll(path).startsWith("ab;"));  // no byte-order mark

  rows.pop_back();
  ExportTable(rows, path);
  QCOMPARE(ReadAll(path), ExportLine(rows[0]));

  ExportTable({}, path);
  QVERIFY(QFileInfo::exists(path));
  QCOMPARE(QFileInfo(path).size(), 0);
}

void TestCsvExport::failedExportLeavesThePreviousFile() {
  {  // The directory is in fact a file.
    TempExeDir exe;
    QVERIFY(WriteAll(exe.file("file"), "x"));
    try {
      ExportTable({ScanRow(1, "a", "b")}, exe.file("file/exsport.csv"));
      QFAIL("no error");
    } catch (const TevrinError& e) {
      QCOMPARE(e.message(),
               "Не удалось записать файл экспорта " + exe.file("file/exsport.csv") + ": это не каталог");
    }
  }
  {  // A full disk part-way: the previous export stays as it was.
    TempExeDir exe;
    const QString path = exe.file("exsport.csv");
    ExportTable({ScanRow(1, "old", "old")}, path);
    const QByteArray before = ReadAll(path);
    std::vector<ChannelRow> rows;
    rows.reserve(2000);
    for (int i = 0; i < 2000; ++i) rows.push_back(ScanRow(i, "1.2.3.4.5.6.7.8.9", "канал"));
    {
      // The limit lives only inside this block, so the checks after it read without it.
      FileSizeLimit limit(4096);
      try {
        ExportTable(rows, path);
        QFAIL("no error");
      } catch (const TevrinError& e) {
        QCOMPARE(e.message(), "Не удалось записать файл экспорта " + path + ": файл слишком большой");
      }
    }
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(QDir(exe.path()).entryList(QDir::Files), QStringList{"exsport.csv"});
  }
}

QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"

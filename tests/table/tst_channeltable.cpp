/*
 * Checks ChannelTable's sorting, numbering, hand rows and bulk-update brackets, and how
 * ChannelTableModel passes those changes on to views. Rows come from Named, which fixes every
 * sub-item but the name, and Column reads one sub-item back from every row. The model slots attach
 * QAbstractItemModelTester and signal spies, so any change a view could see without a matching
 * signal fails the test, and the spies count exactly which signals a bracket sends.
 */
#include "table/channeltable.h"
#include "table/channeltablemodel.h"

#include "base/errors.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

using namespace tevrin;

namespace {
// The transponder, audio, video and coding texts are the same in every row, so a sort on those
// columns sees equal keys and must keep the order of insertion.
ChannelRow Named(const QString& name) {
  ChannelRow r;
  r.subItems = {"0", "tp", name, "rus", "v", "FTA"};
  return r;
}
QStringList Column(const ChannelTable& m, int sub) {
  QStringList out;
  for (const ChannelRow& r : m.rows()) out << r.subItem(sub);
  return out;
}
}  // namespace

class TstChannelTable : public QObject {
  Q_OBJECT
 private slots:
  // View column 3 sorts on the name sub-item. Comparison is by UTF-16 code unit: "B" (0x42) comes
  // before "a" (0x61) and "b", and Cyrillic "Б" (0x411) after all Latin letters. After the sort
  // the numbers are rewritten from 1, whatever they were.
  void sortIsOrdinalByCodeUnit() {
    ChannelTable m;
    for (const char* n : {"b", "B", "a", "Б"}) m.appendRow(Named(QString::fromUtf8(n)));
    QVERIFY(m.sortByColumn(3));
    QCOMPARE(Column(m, kSubName), QStringList({"B", "a", "b", "Б"}));
    QCOMPARE(Column(m, kSubNumber), QStringList({"1", "2", "3", "4"}));

    ChannelTable c;
    for (const char* n : {"А", "Ё", "я", "ё", "9", "10", "eng", "Rus"})
      c.appendRow(Named(QString::fromUtf8(n)));
    c.sortByColumn(3);
    // No numeric or linguistic order: "10" precedes "9" because '1' < '9', "Rus" precedes "eng",
    // and "Ё" (0x401) precedes "А" (0x410) while "ё" (0x451) follows "я" (0x44F).
    QCOMPARE(Column(c, kSubName), QStringList({"10", "9", "Rus", "eng", "Ё", "А", "я", "ё"}));
  }

  void secondClickKeepsOrderAndIsStable() {
    ChannelTable m;
    for (int i = 0; i < 6; ++i) {
      ChannelRow r = Named(QString::number(i));
      r.subItems[kSubTransponder] = i % 2 ? "x" : "a";
      m.appendRow(r);
    }
    // Column 2 sorts on the transponder, which alternates "a" and "x", so the even names gather
    // under "a" and the odd ones under "x".
    m.sortByColumn(2);
    const QStringList first = Column(m, kSubName);
    QCOMPARE(first, QStringList({"0", "2", "4", "1", "3", "5"}));  // equal keys keep their order
    // A second sort on the same column does not reverse the order; because the sort is stable, the
    // result is identical to the first.
    m.sortByColumn(2);
    QCOMPARE(Column(m, kSubName), first);
  }

  void ignoredColumnsChangeNothing() {
    ChannelTable m;
    for (const char* n : {"c", "a", "b"}) m.appendRow(Named(n));
    m.setSubItem(0, 0, "7");
    m.setSubItem(1, 0, "2");
    m.setSubItem(2, 0, "5");
    // These columns are not sortable: sortByColumn returns false and neither the order nor the
    // hand-set numbers change, so renumbering happens only when a sort actually runs.
    for (int column : {0, 1, 5, 8, -1}) QVERIFY(!m.sortByColumn(column));
    QCOMPARE(Column(m, kSubName), QStringList({"c", "a", "b"}));
    QCOMPARE(Column(m, kSubNumber), QStringList({"7", "2", "5"}));
  }

  void missingSubItemSortsAsEmpty() {
    ChannelTable m;
    m.appendRow(Named("z"));
    m.appendHandRow();  // has no "Кодировка" nor "Примечание"
    m.appendRow(Named("y"));
    // The hand row lacks the sub-items behind columns 7 and 6 and sorts as empty text, ahead of
    // the "FTA" of the other rows, so after the last sort it stands first.
    QVERIFY(m.sortByColumn(7));
    QVERIFY(m.sortByColumn(6));
    QCOMPARE(Column(m, kSubName).first(), QString("Им.новый"));
    QCOMPARE(Column(m, kSubNumber), QStringList({"1", "2", "3"}));
  }

  // Removing a row does not renumber, leaving "1" and "3"; the hand row is numbered 3, the count
  // after adding it, and its index 2 is returned. Removing index 5 of three rows throws
  // TevrinError.
  void handEditsNumberByCount() {
    ChannelTable m;
    for (const char* n : {"a", "b", "c"}) m.appendRow(Named(n));
    m.renumber();
    m.removeRowAt(1);
    QCOMPARE(Column(m, kSubNumber), QStringList({"1", "3"}));
    const int added = m.appendHandRow();
    QCOMPARE(added, 2);
    QCOMPARE(m.row(2).subItems, QStringList({"3", "Тр.новый", "Им.новый", "---"}));
    QCOMPARE(m.row(2).image(kSubName), int(kNoImage));
    QVERIFY_THROWS_EXCEPTION(TevrinError, m.removeRowAt(5));
  }

  // View column c shows sub-item c-1 and column 0 shows no text, so eight sub-items give columns 0
  // to 7: sub-item 6 shows in column 7, while sub-item 7 stays in the row without a column.
  void extraSubItemsKeptButNotShown() {
    ChannelTableModel model;
    ChannelTable& m = model.table();
    ChannelRow r = Named("a");
    r.subItems << "Появился"
               << "Появился";
    m.appendRow(r);
    QCOMPARE(m.row(0).subItems.size(), 8);
    QCOMPARE(model.columnCount(), 8);
    QCOMPARE(model.data(model.index(0, 7), Qt::DisplayRole).toString(), QString("Появился"));
    QVERIFY(!model.index(0, 8).isValid());
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QString());
    QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));
  }

  // clear() inside the brackets resets at once; the 2000 appended rows are visible to the table
  // but reach the model only at the outermost close, as one insertion.
  void bracketStagesAppendsAndPublishesThemOnce() {
    ChannelTableModel model;
    ChannelTable& m = model.table();
    // Fails the test on any change a view would see before it is told of it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* n : {"old1", "old2"}) m.appendRow(Named(n));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    m.beginBulkUpdate();
    m.beginBulkUpdate();  // nested: only the outermost close publishes
    m.clear();            // told at once: no view counts rows that are gone
    QCOMPARE(resets.count(), 1);
    for (int i = 0; i < 2000; ++i) m.appendRow(Named(QString::number(i)));
    QCOMPARE(m.count(), 2000);             // the core reads them at once
    QCOMPARE(model.rowCount(), 0);         // the view only when the bracket closes
    m.setSubItem(5, kSubName, "renamed");  // staged rows: nothing to tell
    m.removeRowAt(0);
    m.endBulkUpdate();
    QCOMPARE(model.rowCount(), 0);
    m.endBulkUpdate();
    QCOMPARE(inserts.count(), 1);
    // Argument 2 of rowsInserted is the last new row: 2000 appended minus one removed leaves 1999
    // rows, indexes 0 to 1998.
    QCOMPARE(inserts[0][2].toInt(), 1998);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changes.count(), 0);
    // Row 5 was renamed before row 0 was removed, so the renamed row now sits at index 4.
    QCOMPARE(model.data(model.index(4, 3), Qt::DisplayRole).toString(), QString("renamed"));

    // Rows the view shows: a removal is told at once, cell texts once at the close.
    m.beginBulkUpdate();
    m.appendRow(Named("staged"));
    m.removeRowAt(0);
    // Removing a row the view already shows is published at once, 1999 to 1998, while the staged
    // row is still hidden.
    QCOMPARE(model.rowCount(), 1998);
    m.setSubItem(0, kSubName, "x");
    m.setSubItem(1, kSubName, "y");
    QCOMPARE(changes.count(), 0);
    m.endBulkUpdate();
    // The two cell edits are merged into a single dataChanged, sent together with the staged row's
    // insertion.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(inserts.count(), 2);
    QCOMPARE(model.rowCount(), 1999);
  }

  // After sorting by name (a, b, c, d), the persistent index on "c" moves from row 0 to 2 and
  // keeps column 3, the one on "b" from row 3 to 1, and the selected "d" from row 2 to 3.
  void sortMovesPersistentIndexesWithTheirRows() {
    ChannelTableModel model;
    ChannelTable& m = model.table();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* n : {"c", "a", "d", "b"}) m.appendRow(Named(n));
    const QPersistentModelIndex c(model.index(0, 3)), b(model.index(3, 2));
    QItemSelectionModel selection(&model);
    selection.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);  // "d"
    QVERIFY(m.sortByColumn(3));
    QCOMPARE(c.row(), 2);
    QCOMPARE(c.column(), 3);
    QCOMPARE(c.data().toString(), QString("c"));
    QCOMPARE(b.row(), 1);
    QCOMPARE(selection.selectedRows().size(), 1);
    QCOMPARE(selection.selectedRows().first().row(), 3);

    // Rows staged in an open bracket are published before the order changes.
    m.beginBulkUpdate();
    m.appendRow(Named("0"));
    // The staged row "0" is published before the sort, then sorts first because '0' (0x30)
    // precedes every letter; the close later adds nothing, leaving five rows.
    QVERIFY(m.sortByColumn(3));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(c.data().toString(), QString("c"));
    QCOMPARE(model.data(model.index(0, 3), Qt::DisplayRole).toString(), QString("0"));
    m.endBulkUpdate();
    QCOMPARE(model.rowCount(), 5);
  }
};

QTEST_GUILESS_MAIN(TstChannelTable)
#include "tst_channeltable.moc"

/*
 * Backs the table's buttons with plain functions that return what happened and leave the telling
 * to the caller: comparing the scanned table with its saved one, showing a satellite's saved
 * table, and exporting beside the executable.
 */
#include "table/tableactions.h"

#include "base/paths.h"
#include "table/csvexport.h"

namespace tevrin {

QString NoPreviousTableText(const QString& satellite) {
  return QStringLiteral("Для спутника ") + satellite + QStringLiteral(" нет более ранних записей.\r") +
         QStringLiteral("(отсутствует файл для сравнения)");
}

QString ExportDoneText(const QString& path) { return QStringLiteral("Создан файл:\r") + path; }

CompareOutcome CompareScannedTable(const QString& groupCaption, ChannelTable& table,
                                   std::vector<SavedRecord>& previous) {
  CompareOutcome outcome;
  // An empty group caption means nothing was scanned, so the outcome keeps its default NoScan
  // kind.
  if (groupCaption.isEmpty()) return outcome;
  const std::optional<ComparisonResult> result = CompareWithSaved(groupCaption, table, previous);
  if (!result) {
    outcome.kind = CompareOutcome::Kind::NoPreviousTable;
    return outcome;
  }
  table.repaint();
  outcome.kind = CompareOutcome::Kind::Compared;
  outcome.result = *result;
  return outcome;
}

void StoredViewAction(const QString& comboText, const PackageFilter& filter, ChannelTable& table) {
  // The result is dropped: when the file does not open, the table has still been emptied.
  LoadStoredView(comboText, filter, table);
}

QString ExportBesideExe(const ChannelTable& table) {
  QString path = BesideExe(QStringLiteral("exsport.csv"));
  ExportTable(table.rows(), path);
  return path;
}

}  // namespace tevrin

/*
 * Takes one satellite through the no-overwrite refusal, the scan, then export, comparison and
 * save, and turns each failure into a SatelliteOutcome. RunSatelliteFlow does the refusal and the
 * scan, and FinishSatelliteScan the rest. An exception after the scan keeps the scanned row count
 * in the failed outcome.
 */
#include "jobs/satelliteflow.h"

#include "base/errors.h"
#include "scan/catalogue.h"
#include "scan/chartparser.h"
#include "table/channeltable.h"
#include "table/csvexport.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace tevrin {
namespace {
QString AlreadyExistsText(const QString& path) {
  return QStringLiteral("файл уже существует: ") + QDir::toNativeSeparators(path);
}

// Only rows marked new or gone by the comparison, in table order.
std::vector<ChannelRow> MarkedRows(const ChannelTable& table) {
  std::vector<ChannelRow> rows;
  for (const ChannelRow& row : table.rows())
    if (row.mark == kMarkNew || row.mark == kMarkGone) rows.push_back(row);
  return rows;
}
}  // namespace

SatelliteOutcome FailedOutcome(int index, const QString& text) {
  SatelliteOutcome outcome;
  outcome.index = index;
  outcome.status = FlowStatus::Failed;
  // simplified folds line breaks and runs of blanks into single spaces, so the text fits one
  // summary line.
  outcome.error = text.simplified();
  return outcome;
}

QString SatelliteOutcome::satellite() const { return SatelliteName(index); }
int SatelliteOutcome::position() const { return ChartPosition(index); }

QString SatelliteOutcome::resultText() const {
  switch (status) {
    case FlowStatus::Ok: return QStringLiteral("ok");
    case FlowStatus::NoPreviousTable: return kNoPreviousShortText;
    case FlowStatus::Failed: break;
  }
  return error;
}

QString RefusalBeforeScan(int index, const FlowOptions& options) {
  const QString path = SavedTablePath(SatelliteName(index));
  // Refuses only when saving and no-overwrite are both asked for and the file exists, before
  // anything is downloaded.
  if (options.save && options.noOverwrite && QFileInfo::exists(path)) return AlreadyExistsText(path);
  return {};
}

SatelliteOutcome FinishSatelliteScan(int index, ScanResult scan, ChannelTable& table,
                                     const FlowOptions& options) {
  switch (scan) {
    case ScanResult::Completed: break;
    case ScanResult::DownloadFailed: return FailedOutcome(index, kDownloadErrorText);
    case ScanResult::DocumentFailed: return FailedOutcome(index, kDocumentErrorText);
    case ScanResult::Cancelled: {
      // A stopped run's line in a batch summary reads as a refused page.
      SatelliteOutcome failed = FailedOutcome(index, kDocumentErrorText);
      failed.cancelled = true;
      return failed;
    }
  }
  SatelliteOutcome outcome;
  outcome.index = index;
  outcome.scanned = true;
  outcome.rowsKept = table.count();
  const QString satellite = SatelliteName(index);
  try {
    // The export holds the rows as scanned, before any comparison mark.
    if (!options.exportPath.isEmpty()) ExportTable(table.rows(), options.exportPath);
    if (options.compare) {
      std::vector<SavedRecord> previous;
      outcome.comparison = CompareWithSaved(satellite, table, previous);
      // No earlier table sets NoPreviousTable, which changed() counts as a change.
      if (!outcome.comparison) outcome.status = FlowStatus::NoPreviousTable;
      else outcome.changedRows = MarkedRows(table);
    }
    if (options.save) {
      // Gone rows appended by the comparison are left out by the writer.
      const bool noOverwrite = options.noOverwrite;
      RecordedSave saved = SaveAndRecord(satellite, table, options.today, options.source,
                                         [noOverwrite](const QDate&) { return !noOverwrite; });
      // Set whatever the save's result, so the user learns the history was set aside.
      if (!saved.logDamage.isEmpty())
        outcome.historyNote = QStringLiteral("журнал изменений повреждён (%1), отложен: %2")
                                  .arg(saved.logDamage, QDir::toNativeSeparators(saved.logSetAside));
      switch (saved.result) {
        case SaveResult::Saved:
          outcome.savedPath = SavedTablePath(satellite);
          outcome.recorded = std::move(saved.entry);
          break;
        case SaveResult::EmptyTable: outcome.tableWasEmpty = true; break;
        // A new failed outcome replaces this one, so the comparison, the scanned flag and the row
        // count are not carried over.
        case SaveResult::Kept: return FailedOutcome(index, AlreadyExistsText(SavedTablePath(satellite)));
      }
    }
  } catch (const std::exception& e) {
    // Keeps scanned and rowsKept, since the page was parsed before the step that threw.
    SatelliteOutcome failed = FailedOutcome(index, ErrorDisplayText(e));
    failed.scanned = true;
    failed.rowsKept = outcome.rowsKept;
    return failed;
  }
  return outcome;
}

SatelliteOutcome RunSatelliteFlow(int index, ChannelTable& table, ChartParserHost& host,
                                  IBindStatusCallback* callback, const FlowOptions& options) {
  if (const QString refusal = RefusalBeforeScan(index, options); !refusal.isEmpty())
    return FailedOutcome(index, refusal);
  ScanResult scan = ScanResult::DownloadFailed;
  try {
    scan = RunChartScan(index, table, host, callback, options.scan);
  } catch (const std::exception& e) {
    // An exception during the scan leaves scanned false and rowsKept zero.
    return FailedOutcome(index, ErrorDisplayText(e));
  }
  return FinishSatelliteScan(index, scan, table, options);
}

}  // namespace tevrin

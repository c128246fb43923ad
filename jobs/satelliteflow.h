#pragma once
#include "jobs/history.h"
#include "scan/scandriver.h"
#include "table/comparison.h"
#include "table/records.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace tevrin {

class ChannelTable;
class ChartParserHost;
class IBindStatusCallback;

// The steps after a scan that the window's buttons, the single command-line
// scan and the batch all take: compare with the saved table (CompareWithSaved,
// table/comparison.h), then save and record the changes (SaveAndRecord,
// jobs/history.h).

// What one satellite's run asks for.
struct FlowOptions {
  bool compare = false;
  bool save = false;
  bool noOverwrite = false;  // an existing saved table is never replaced
  QString exportPath;        // the scanned rows in the export format; empty: none
  QDate today = QDate::currentDate();
  SaveSource source = SaveSource::Cli;  // who the history says saved
  ScanContext scan;                     // the download's and the page's bounds, the proxy look-up
};

enum class FlowStatus { Ok, NoPreviousTable, Failed };

// How one satellite's run ended: the line of the batch summary.
struct SatelliteOutcome {
  int index = 0;  // catalogue entry 1..18
  FlowStatus status = FlowStatus::Ok;
  QString error;           // one line, for Failed
  bool cancelled = false;  // the scan was stopped: nothing to tell
  bool scanned = false;    // the page was parsed, so rowsKept counts
  int rowsKept = 0;
  std::optional<ComparisonResult> comparison;  // set when a saved table was compared with
  std::vector<ChannelRow> changedRows;         // the rows it marked new or gone, in table order
  QString savedPath;                           // set when the saved table was written
  std::optional<ChangeEntry> recorded;         // what the save added to the history
  QString historyNote;                         // a damaged history set aside by the save, for the user
  bool tableWasEmpty = false;                  // a save was asked for but nothing was kept

  QString satellite() const;
  int position() const;
  // New or gone rows; a satellite without an earlier table counts as changed.
  bool changed() const {
    return status == FlowStatus::NoPreviousTable || (comparison && comparison->changes() > 0);
  }
  // "ok", "нет более ранних записей" or the error text.
  QString resultText() const;
};

// A failure with the error's text on one line.
SatelliteOutcome FailedOutcome(int index, const QString& text);

inline const QString kNoPreviousShortText = QStringLiteral("нет более ранних записей");

// The refusal of --no-overwrite, checked before anything is downloaded; empty
// when the satellite may go on.
QString RefusalBeforeScan(int index, const FlowOptions& options);

// Export, compare and save for a table that `scan` (the outcome of the scan
// step) filled. Every failure of these steps ends in the outcome, never as an
// exception, so one satellite's error does not stop the others.
SatelliteOutcome FinishSatelliteScan(int index, ScanResult scan, ChannelTable& table,
                                     const FlowOptions& options);

// The whole run of one satellite on the calling thread: refusal check, the
// download into its own scratch file, the scan, then FinishSatelliteScan.
SatelliteOutcome RunSatelliteFlow(int index, ChannelTable& table, ChartParserHost& host,
                                  IBindStatusCallback* callback, const FlowOptions& options);

}  // namespace tevrin

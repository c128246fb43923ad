/*
 * Runs the scan command: the indexes come from --all or the arguments and the languages from
 * --lang. One satellite without --all or --json goes through SingleScan with live download
 * progress and prints rows, CSV lines or the changed rows with the comparison's summary; anything
 * else goes through BatchScan, where RunQuietBatch reports each finished satellite and a summary
 * table follows. RunQuietBatch, PrintHistoryNotes and ShowChanges also serve the watch run. Exit
 * status is 0 for no change, 1 for changes and 2 for errors.
 */
#include "cli/commands.h"
#include "cli/formatters.h"

#include "base/notifier.h"
#include "jobs/history.h"
#include "jobs/satelliteflow.h"
#include "scan/catalogue.h"
#include "table/comparison.h"
#include "table/csvexport.h"
#include "table/tableactions.h"

#include <QDateTime>
#include <QDir>

#include <optional>

namespace tevrin::cli {
namespace {

// One satellite keeps its own output: the rows, or the changed rows and the
// comparison's message; exit 2 also when there is no table to compare with.
int SingleScan(const Options& o, int index, LanguageHost& host) {
  const QString satellite = SatelliteName(index);
  FlowOptions flow;
  flow.compare = o.compare;
  flow.save = o.save;
  flow.noOverwrite = o.noOverwrite;
  flow.exportPath = o.out;
  // Refused before the download, so a refused save costs no traffic.
  if (const QString refusal = RefusalBeforeScan(index, flow); !refusal.isEmpty()) throw CliFailure{refusal};

  ChannelTable table;
  std::optional<TerminalProgress> progress;
  // Progress only on a terminal, so a redirected stderr gets no carriage-return rewrites.
  if (IsTerminal(stderr)) progress.emplace();
  const SatelliteOutcome outcome =
      RunSatelliteFlow(index, table, host, progress ? &*progress : nullptr, flow);
  if (outcome.status == FlowStatus::Failed) {
    // A cancelled flow prints nothing, but its status is still 2.
    if (!outcome.cancelled) PrintError(outcome.error);
    return kExitError;
  }

  int status = kExitSame;
  if (!o.compare) {
    // Without --compare the output is every row; --csv writes one ExportLine per row instead of
    // the formatted table.
    if (o.csv) {
      QByteArray bytes;
      for (const ChannelRow& row : table.rows()) bytes += ExportLine(row);
      WriteOut(bytes);
    } else {
      WriteOut(FormatRows(table.rows(), IsTerminal(stdout)));
    }
  } else if (outcome.status == FlowStatus::NoPreviousTable) {
    PrintError(NoPreviousTableText(satellite));
    status = kExitError;  // a --save has still written the first table
  } else {
    std::vector<ChannelRow> changed;
    // Only rows marked new or gone are printed; unchanged rows are left out.
    for (const ChannelRow& row : table.rows())
      if (row.mark == kMarkNew || row.mark == kMarkGone) changed.push_back(row);
    QString summary = ComparisonSummaryText(*outcome.comparison);
    // The summary's "\r" breaks become "\n" so that each part gets its own terminal line.
    summary.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    WriteOut(FormatRows(changed, IsTerminal(stdout)) + summary.toUtf8() + '\n');
    status = outcome.changed() ? kExitChanged : kExitSame;
    // If the notification fails, ShowChanges prints the change as text on stdout.
    if (o.notify) ShowChanges(ChangeEntriesOf({outcome}, QDateTime::currentDateTime()), true, false);
  }
  if (!outcome.historyNote.isEmpty()) PrintError(outcome.historyNote);
  // As the window's save: an empty table writes nothing.
  if (outcome.tableWasEmpty) PrintError(QStringLiteral("таблица пуста, сохранять нечего"));
  return status;
}

int BatchScan(const Options& o, const std::vector<int>& indexes, LanguageHost& host) {
  // Also refused for a single satellite run with --all or --json, which takes this path.
  if (o.csv) throw CliFailure{QStringLiteral("--csv действует только для одного спутника")};
  BatchOptions batch;
  batch.flow.compare = o.compare;
  batch.flow.save = o.save;
  batch.flow.noOverwrite = o.noOverwrite;
  batch.jobs = o.jobs;
  if (!o.out.isEmpty()) {
    // In a batch --out is a folder, made with its parents; for a single scan it is a file path.
    if (!QDir().mkpath(o.out))
      throw CliFailure{QStringLiteral("каталог не создан: ") + QDir::toNativeSeparators(o.out)};
    batch.exportDir = o.out;
  }

  const std::vector<SatelliteOutcome> outcomes = RunQuietBatch(indexes, host, batch, o.json);
  // With --json each outcome has already gone out as a line, so stdout carries only JSON.
  if (!o.json) WriteOut(SummaryTable(outcomes));
  PrintHistoryNotes(outcomes);
  if (o.notify)
    ShowChanges(AsRecordedNow(ChangeEntriesOf(outcomes, QDateTime::currentDateTime())), true, o.json);
  std::fflush(stdout);
  return BatchExitStatus(outcomes);
}

}  // namespace

std::vector<SatelliteOutcome> RunQuietBatch(const std::vector<int>& indexes, LanguageHost& host,
                                            const BatchOptions& batch, bool json) {
  const bool showProgress = IsTerminal(stderr);
  int done = 0;
  const auto total = static_cast<int>(indexes.size());
  std::vector<SatelliteOutcome> outcomes =
      RunBatchScan(indexes, host, batch, [&](const SatelliteOutcome& outcome) {
        if (json) {
          WriteOut(OutcomeJson(outcome));
          std::fflush(stdout);
        }
        if (showProgress) {
          // "\r\033[K" returns to the line start and clears it, so "[3/7] name" replaces the
          // previous count.
          std::fprintf(stderr, "\r\033[K[%d/%d] %s", ++done, total, outcome.satellite().toUtf8().constData());
          std::fflush(stderr);
        }
      });
  // Ends the rewritten progress line so later stderr text starts on its own line.
  if (showProgress) std::fputc('\n', stderr);
  return outcomes;
}

void PrintHistoryNotes(const std::vector<SatelliteOutcome>& outcomes) {
  for (const SatelliteOutcome& outcome : outcomes)
    if (!outcome.historyNote.isEmpty()) PrintError(outcome.historyNote);
}

// Tries a desktop notification for each entry; on the first failure it prints the reason once and
// writes that entry and every later one as text: with three entries and a failing second, the
// first is notified and the second and third are written.
void ShowChanges(const std::vector<ChangeEntry>& entries, bool notify, bool textToStderr) {
  for (const ChangeEntry& entry : entries) {
    const QString summary = ChangeSummaryText(entry), body = ChangeBodyText(entry);
    if (notify) {
      const QString why = ShowDesktopNotification(summary, body);
      if (why.isEmpty()) continue;
      PrintError(QStringLiteral("уведомление не показано: ") + why);
      notify = false;
    }
    const QByteArray text =
        (QLatin1Char('\n') + summary + QLatin1Char('\n') + body + QLatin1Char('\n')).toUtf8();
    if (textToStderr) std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    else WriteOut(text);
  }
  // Flushes stdout even when the text went to stderr.
  std::fflush(stdout);
}

int ScanCommand(const Options& o) {
  std::vector<int> indexes;
  if (o.all) {
    if (!o.positional.isEmpty())
      throw CliFailure{QStringLiteral("--all: спутники не указываются (tevrin-cli --help)")};
    // --all takes every catalogue index from 1 to kSatelliteCount-1.
    for (int i = 1; i < kSatelliteCount; ++i) indexes.push_back(i);
  } else {
    if (o.positional.isEmpty())
      throw CliFailure{QStringLiteral("команда scan ожидает спутник или --all (tevrin-cli --help)")};
    // Repeats are kept, so "scan 5 5" gives two indexes and takes the batch path.
    for (const QString& argument : o.positional) indexes.push_back(SatelliteFromArgument(argument));
  }
  LanguageHost host;
  TickLanguages(o.lang, host);
  // One index alone, with neither --all nor --json, keeps the single-scan output.
  if (indexes.size() == 1 && !o.all && !o.json) return SingleScan(o, indexes.front(), host);
  return BatchScan(o, indexes, host);
}

}  // namespace tevrin::cli

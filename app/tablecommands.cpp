/*
 * Runs the table's three buttons. Each one calls its table action and reports the outcome through
 * Messages(); only saving also asks a question, through a callback handed to the action.
 */
#include "app/tablecommands.h"

#include "app/messages.h"
#include "jobs/history.h"

namespace tevrin {

bool SaveTableCommand(const QString& groupCaption, const ChannelTable& table, const QDate& today) {
  // The callback receives the stored table's modification date, and its return is the user's
  // answer to the overwrite question.
  const SaveOutcome saved = SaveScannedTable(groupCaption, table, today, [&](const QDate& modified) {
    return Messages().confirm(OverwriteQuestion(groupCaption, modified));
  });
  // Before any scan the user hears the same as from the comparison.
  if (saved == SaveOutcome::NoScan) Messages().information(kNoScanText);
  // A declined overwrite and a missing scan both return false.
  return saved == SaveOutcome::Saved;
}

void CompareCommand(const QString& groupCaption, ChannelTable& table, std::vector<SavedRecord>& previous) {
  const CompareOutcome compared = CompareScannedTable(groupCaption, table, previous);
  // Each outcome ends in exactly one information box; only Compared has a result to summarise.
  switch (compared.kind) {
    case CompareOutcome::Kind::NoScan: Messages().information(kNoScanText); return;
    case CompareOutcome::Kind::NoPreviousTable:
      Messages().information(NoPreviousTableText(groupCaption));
      return;
    case CompareOutcome::Kind::Compared:
      Messages().information(ComparisonSummaryText(compared.result));
      return;
  }
}

void ExportCommand(const ChannelTable& table) {
  Messages().information(ExportDoneText(ExportBesideExe(table)));
}

}  // namespace tevrin

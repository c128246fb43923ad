#pragma once
#include "jobs/changelog.h"
#include "jobs/satelliteflow.h"
#include "jobs/watch.h"
#include "table/channeltable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tevrin::cli {

// Exit statuses: a compare that found nothing, one that found changes, and
// every error.
constexpr int kExitSame = 0;
constexpr int kExitChanged = 1;
constexpr int kExitError = 2;

// Rows as text: tab-separated lines of the eight table columns, or, for a
// terminal, a caption line and columns padded to their widest cell.
QByteArray FormatRows(const std::vector<ChannelRow>& rows, bool aligned);

// The batch's output and exit status, one satellite a line in the given order.
QByteArray SummaryTable(const std::vector<SatelliteOutcome>& outcomes);
QByteArray OutcomeJson(const SatelliteOutcome& outcome);  // one JSON object and "\n"
int BatchExitStatus(const std::vector<SatelliteOutcome>& outcomes);

// The watch list, a line a name: its catalogue index, or "-" and a note for a
// name the catalogue no longer has.
QByteArray WatchListText(const QStringList& names);
// One history entry, a line a change: its local time, the change in words
// (ChangeLine) and who saved.
QByteArray ChangeEntryText(const ChangeEntry& entry);

QString HelpText();

}  // namespace tevrin::cli

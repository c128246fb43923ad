#pragma once
#include "cli/options.h"
#include "jobs/batchscan.h"
#include "jobs/changelog.h"

#include <vector>

namespace tevrin::cli {

// One function a command; each throws CliFailure for what ends it and
// returns its exit status.
int ListCommand(const Options& o);
int ScanCommand(const Options& o);
int ShowCommand(const Options& o);
int WatchCommand(const Options& o);
int ChangesCommand(const Options& o);

// The batch with every message of a satellite kept for its summary line;
// each outcome as a JSON line as soon as it is known, progress on a terminal.
std::vector<SatelliteOutcome> RunQuietBatch(const std::vector<int>& indexes, LanguageHost& host,
                                            const BatchOptions& batch, bool json);

// Each entry as a desktop notification, or, when not asked for or when the
// service cannot show it, as the same text in the output: to stdout, or to
// stderr where stdout carries JSON Lines. The first failure is said once and
// ends the attempts, so a hung service costs one wait, not one per satellite.
// The damaged histories the saves set aside, one line each on stderr.
void PrintHistoryNotes(const std::vector<SatelliteOutcome>& outcomes);
void ShowChanges(const std::vector<ChangeEntry>& entries, bool notify, bool textToStderr);

}  // namespace tevrin::cli

#pragma once
#include <QString>

#include <chrono>

namespace tevrin {

// A scan's own scratch file for its chart, so that two scans in one data folder
// (the window and tevrin-cli, two tevrin-cli) never read each other's page:
// cache-<process>-<number>.txt beside the tool's other files. When that folder
// cannot be written, the user's runtime folder (or the temporary folder) holds
// it, so a scan that saves nothing still works.
QString NewScratchFilePath();

// Whether `name` is a scratch file's name; its process number when it is.
bool IsScratchFileName(const QString& name, qint64* pid = nullptr);

// The scratch files in `dir` that a killed scan left: those at least
// `minimumAge` old whose process has ended. Returns how many went.
int RemoveStaleScratchFiles(const QString& dir, std::chrono::seconds minimumAge);

}  // namespace tevrin

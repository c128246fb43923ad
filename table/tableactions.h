#pragma once
#include "table/channeltable.h"
#include "table/comparison.h"
#include "table/records.h"
#include "table/storedview.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace tevrin {

// The table's buttons as the window and the command line both take them. They
// return what happened; the caller tells the user.

inline const QString kNoScanText = QStringLiteral("Вы не произвели сканирование каналов.");

QString NoPreviousTableText(const QString& satellite);
QString ExportDoneText(const QString& path);

enum class SaveOutcome {
  Saved,
  Empty,     // nothing to write, nobody is told
  NoScan,    // no satellite scanned yet: kNoScanText
  Declined,  // the existing table was kept at the caller's answer
};

struct CompareOutcome {
  enum class Kind { NoScan, NoPreviousTable, Compared };
  Kind kind = Kind::NoScan;
  ComparisonResult result;  // for Compared
};

// "Сравнить": reads the saved table of the scanned satellite into `previous`,
// marks the differences in `table` and repaints it.
CompareOutcome CompareScannedTable(const QString& groupCaption, ChannelTable& table,
                                   std::vector<SavedRecord>& previous);

// A satellite chosen in the combo box or a package box changed: the saved
// table of that satellite, empty when there is none.
void StoredViewAction(const QString& comboText, const PackageFilter& filter, ChannelTable& table);

// "Экспорт": writes exsport.csv beside the executable; returns its path.
QString ExportBesideExe(const ChannelTable& table);

}  // namespace tevrin

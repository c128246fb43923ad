#include "scan/scandriver.h"

#include "scan/scratchfile.h"

#include "base/errors.h"
#include "base/paths.h"
#include "base/scancancel.h"
#include "scan/bundledsite.h"
#include "scan/catalogue.h"
#include "scan/chartparser.h"
#include "scan/download.h"
#include "scan/pagetext.h"
#include "table/channeltable.h"

#include <QDir>
#include <QFile>

namespace tevrin {
namespace {
// The transponder column: sorting by it is the header click on column 2.
constexpr int kTransponderColumn = 2;
}  // namespace

bool AnyLanguageTicked(ChartParserHost& host) {
  return host.isTicked(Language::Rus) || host.isTicked(Language::Ukr) || host.isTicked(Language::Bel) ||
         host.isTicked(Language::Other);
}

namespace {
// Reads and deletes the scratch file, parses it into the emptied table and
// sorts it. The caller has opened the bracket; it is closed before the sort.
ScanResult ParseScratchFile(const QString& scratch, ChannelTable& table, ChartParserHost& host,
                            ChannelTable::BulkUpdate& bracket, const PageLimits& limits) {
  QString page;
  try {
    page = ReadPageFile(scratch);
  } catch (...) {
    QFile::remove(scratch);
    throw;
  }
  QFile::remove(scratch);  // a scratch file that cannot be deleted is overwritten next time
  switch (ParseChartPage(page, table, host, limits)) {
    case PageParse::Parsed: break;
    case PageParse::DocumentError: return ScanResult::DocumentFailed;
    case PageParse::Cancelled: return ScanResult::Cancelled;
  }
  bracket.close();
  table.sortByColumn(kTransponderColumn);
  return ScanResult::Completed;
}
}  // namespace

ScanResult RunChartScan(int index, ChannelTable& table, ChartParserHost& host, IBindStatusCallback* callback,
                        const ScanContext& context) {
  ScanCancel::instance().clear();  // a close request belongs to the scan it interrupted
  const QString address = ChartAddress(index);
  ChannelTable::BulkUpdate bracket(table);  // closed however the scan ends
  table.clear();
  ChartUrlCount = 1;
  ChartUrlIndex = 1;
  const QString scratch = NewScratchFilePath();
  EnsureBundledChartSite([&host] { host.processEvents(); });
  QString fileError;
  if (!DownloadToFile(address, scratch, callback, context.download, &fileError, context.proxyLookup)) {
    // The network was fine but the scratch file was not: the general error display, not the tool's end.
    if (!fileError.isEmpty())
      throw TevrinError(QStringLiteral("Не удалось записать загружаемую карту в %1: %2")
                            .arg(QDir::toNativeSeparators(scratch), fileError));
    return ScanResult::DownloadFailed;
  }
  return ParseScratchFile(scratch, table, host, bracket, context.page);
}

ScanResult ScanDownloadedChart(const QString& scratch, ChannelTable& table, ChartParserHost& host,
                               const PageLimits& limits) {
  ChannelTable::BulkUpdate bracket(table);
  table.clear();
  return ParseScratchFile(scratch, table, host, bracket, limits);
}

}  // namespace tevrin

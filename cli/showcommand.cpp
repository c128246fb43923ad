/*
 * The list command prints each catalogue entry as a tab-separated index, name and chart position.
 * The show command loads one satellite's saved table, optionally narrowed to the packages chosen
 * by --ntv or --tri, and prints it aligned on a terminal.
 */
#include "cli/commands.h"
#include "cli/formatters.h"

#include "scan/catalogue.h"
#include "table/records.h"
#include "table/storedview.h"

#include <QDir>

namespace tevrin::cli {

int ListCommand(const Options& o) {
  if (!o.positional.isEmpty()) throw CliFailure{QStringLiteral("команда list не принимает аргументов")};
  QByteArray text;
  for (int i = 1; i < kSatelliteCount; ++i)
    text += (QString::number(i) + QLatin1Char('\t') + SatelliteName(i) + QLatin1Char('\t') +
             QString::number(ChartPosition(i)) + QLatin1Char('\n'))
                .toUtf8();
  WriteOut(text);
  return kExitSame;
}

int ShowCommand(const Options& o) {
  const QString satellite = SatelliteName(SatelliteFromArgument(OneSatellite(o)));
  PackageFilter filter;
  // The filter is on when either package flag is given.
  filter.on = o.ntv || o.tri;
  filter.ntv = o.ntv;
  filter.tri = o.tri;
  ChannelTable table;
  // A missing saved table throws, naming the path it looked at.
  if (!LoadStoredView(satellite, filter, table))
    throw CliFailure{QStringLiteral("для спутника %1 нет сохранённой таблицы (%2)")
                         .arg(satellite, QDir::toNativeSeparators(SavedTablePath(satellite)))};
  WriteOut(FormatRows(table.rows(), IsTerminal(stdout)));
  return kExitSame;
}

}  // namespace tevrin::cli

#include "cli/commands.h"
#include "cli/formatters.h"

#include "app/settings.h"
#include "base/datafolderlock.h"
#include "base/errors.h"
#include "base/paths.h"
#include "jobs/history.h"
#include "jobs/watch.h"
#include "scan/catalogue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <exception>

namespace tevrin::cli {
namespace {

const QString kEmptyWatchText =
    QStringLiteral("нет спутников для наблюдения; добавьте спутник: tevrin-cli watch --add SATELLITE");

// --add, --remove, --list: the list in MyIni.ini, printed as it stands after the change.
int WatchListCommand(const Options& o) {
  if (o.watchList && (!o.watchAdd.isEmpty() || !o.watchRemove.isEmpty()))
    throw CliFailure{QStringLiteral("--list не сочетается с --add и --remove")};
  if (o.langGiven || o.notify)
    throw CliFailure{QStringLiteral("--lang и --notify относятся к запуску наблюдения, не к списку")};
  const QString path = SettingsPath();
  // Read and written under the data folder's lock: a window closing or
  // another --add at the same moment loses nothing.
  const DataFolderLock lock(QFileInfo(path).absolutePath());
  if (const QString aside = SetAsideOversizedSettings(path); !aside.isEmpty())
    PrintError(OversizedSettingsText(aside));
  QStringList names = WatchedSatellites(path);
  const QStringList before = names;
  for (const QString& argument : o.watchAdd) {
    const QString name = SatelliteName(SatelliteFromArgument(argument));
    if (!names.contains(name)) names << name;
  }
  for (const QString& argument : o.watchRemove) {
    // A name the catalogue no longer has is removed by its exact text.
    bool isNumber = false;
    argument.toInt(&isNumber);
    const QString name = isNumber || SatelliteIndexByName(argument) > 0
                             ? SatelliteName(SatelliteFromArgument(argument))
                             : argument;
    if (!names.removeOne(name))
      throw CliFailure{
          QStringLiteral("спутника \"%1\" нет в списке наблюдения (tevrin-cli watch --list)").arg(name)};
  }
  if (names != before && !SaveWatchedSatellites(path, names))
    throw CliFailure{QStringLiteral("не удалось записать ") + QDir::toNativeSeparators(path)};
  WriteOut(WatchListText(names));
  std::fflush(stdout);
  return kExitSame;
}

// One pass over the watched satellites: the batch's scan, comparison and save
// for each, one change-log entry and one notification per changed satellite.
int WatchRunCommand(const Options& o) {
  const QStringList names = WatchedSatellites(SettingsPath());
  if (names.isEmpty()) throw CliFailure{kEmptyWatchText};
  LanguageHost host;
  if (o.langGiven) TickLanguages(o.lang, host);
  else TickWindowLanguages(host);

  std::vector<int> indexes;
  bool skipped = false;
  for (const QString& name : names) {
    const int index = SatelliteIndexByName(name);
    if (index > 0) {
      indexes.push_back(index);
      continue;
    }
    PrintError(
        QStringLiteral("спутника \"%1\" нет в каталоге, пропущен (убрать: tevrin-cli watch --remove \"%1\")")
            .arg(name));
    skipped = true;
  }
  if (indexes.empty()) return kExitError;

  const WatchLockResult lock = TryLockWatch(WatchLockPath());
  if (!lock.lock) throw CliFailure{lock.refusal};

  const QDateTime started = QDateTime::currentDateTime();
  BatchOptions batch;
  batch.flow.compare = true;
  batch.flow.save = true;
  batch.flow.source = SaveSource::Watch;
  const std::vector<SatelliteOutcome> outcomes = RunQuietBatch(indexes, host, batch, false);
  WriteOut(SummaryTable(outcomes));
  std::fflush(stdout);
  PrintHistoryNotes(outcomes);

  // Each save has written its entry with its table.
  const int status = skipped ? kExitError : BatchExitStatus(outcomes);
  ShowChanges(AsRecordedNow(ChangeEntriesOf(outcomes, started)), o.notify, false);
  return status;
}

}  // namespace

int WatchCommand(const Options& o) {
  if (!o.positional.isEmpty())
    throw CliFailure{QStringLiteral("команда watch не принимает спутников; список: --add, --remove, --list")};
  if (o.watchList || !o.watchAdd.isEmpty() || !o.watchRemove.isEmpty()) return WatchListCommand(o);
  return WatchRunCommand(o);
}

// The history newest first, of one satellite or of all, since a day or all.
int ChangesCommand(const Options& o) {
  if (o.positional.size() > 1)
    throw CliFailure{QStringLiteral("команда changes ожидает не более одного спутника (tevrin-cli --help)")};
  const QString satellite =
      o.positional.isEmpty() ? QString() : SatelliteName(SatelliteFromArgument(o.positional.first()));
  const QString path = ChangeLogPath();
  const ChangeLogContents log = ReadHistory(path);
  if (!log.damage.isEmpty())
    throw CliFailure{QStringLiteral("журнал изменений повреждён (%1): %2; следующая запись отложит его")
                         .arg(log.damage, QDir::toNativeSeparators(path))};
  QByteArray out;
  for (const ChangeEntry& entry : NewestFirst(log.entries)) {
    if (!satellite.isEmpty() && entry.satellite != satellite) continue;
    if (o.since.isValid() && entry.time.toLocalTime().date() < o.since) continue;
    if (o.json) out += ChangeEntryJson(entry) + '\n';
    else out += ChangeEntryText(entry);
  }
  WriteOut(out);
  std::fflush(stdout);
  return kExitSame;
}

}  // namespace tevrin::cli

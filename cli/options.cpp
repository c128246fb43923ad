/*
 * Turns the command-line words into an Options record and checks them, throwing a CliFailure with
 * one message for any mistake. The helpers below then serve the commands: SatelliteFromArgument
 * turns a satellite argument into a catalogue index, TickLanguages and TickWindowLanguages fill a
 * LanguageHost from --lang or from the window's saved boxes, and OneSatellite picks the single
 * satellite argument.
 */
#include "cli/options.h"

#include <QDate>

#include "app/settings.h"
#include "base/paths.h"
#include "scan/catalogue.h"
#include "scan/scandriver.h"

#include <QCommandLineParser>

namespace tevrin::cli {

Options ParseOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  // A single dash before a word reads as a long option, so "-lang rus" works as "--lang rus".
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption lang(QStringLiteral("lang"), QString(), QStringLiteral("codes"));
  const QCommandLineOption csv(QStringLiteral("csv"));
  const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("file"));
  const QCommandLineOption save(QStringLiteral("save"));
  const QCommandLineOption noOverwrite(QStringLiteral("no-overwrite"));
  const QCommandLineOption compare(QStringLiteral("compare"));
  const QCommandLineOption ntv(QStringLiteral("ntv"));
  const QCommandLineOption tri(QStringLiteral("tri"));
  const QCommandLineOption base(QStringLiteral("base"), QString(), QStringLiteral("dir"));
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption all(QStringLiteral("all"));
  const QCommandLineOption json(QStringLiteral("json"));
  const QCommandLineOption jobs(QStringLiteral("jobs"), QString(), QStringLiteral("n"));
  const QCommandLineOption add(QStringLiteral("add"), QString(), QStringLiteral("satellite"));
  const QCommandLineOption remove(QStringLiteral("remove"), QString(), QStringLiteral("satellite"));
  const QCommandLineOption list(QStringLiteral("list"));
  const QCommandLineOption notify(QStringLiteral("notify"));
  const QCommandLineOption since(QStringLiteral("since"), QString(), QStringLiteral("date"));
  parser.addOptions({lang, csv, out, save, noOverwrite, compare, ntv, tri, base, help, all, json, jobs});
  parser.addOptions({add, remove, list, notify, since});
  // QCommandLineParser::parse treats the first element as the program name, and the arguments
  // arrive without it; without this prefix the command word itself would be dropped.
  if (!parser.parse(QStringList{QStringLiteral("tevrin-cli")} + arguments))
    throw CliFailure{parser.errorText() + QStringLiteral(" (tevrin-cli --help)")};

  Options o;
  o.help = parser.isSet(help);
  o.positional = parser.positionalArguments();
  // The first positional word is the command and the rest stay as satellites: "scan 5 7" gives
  // command "scan" and positional ["5", "7"]; with no words the command stays empty.
  if (!o.positional.isEmpty()) o.command = o.positional.takeFirst();
  // Kept apart from lang because an explicit empty value and no option both give an empty text;
  // watch uses this to choose between --lang and the window's languages.
  o.langGiven = parser.isSet(lang);
  o.lang = parser.value(lang);
  o.out = parser.value(out);
  o.base = parser.value(base);
  o.csv = parser.isSet(csv);
  o.save = parser.isSet(save);
  o.noOverwrite = parser.isSet(noOverwrite);
  o.compare = parser.isSet(compare);
  o.ntv = parser.isSet(ntv);
  o.tri = parser.isSet(tri);
  o.all = parser.isSet(all);
  o.json = parser.isSet(json);
  o.watchAdd = parser.values(add);
  o.watchRemove = parser.values(remove);
  o.watchList = parser.isSet(list);
  o.notify = parser.isSet(notify);
  // Without --jobs the default of 4 stays; "0", "abc" or a number above kMaxJobs all throw here.
  if (parser.isSet(jobs)) {
    bool isNumber = false;
    o.jobs = parser.value(jobs).toInt(&isNumber);
    if (!isNumber || o.jobs < 1 || o.jobs > kMaxJobs)
      throw CliFailure{QStringLiteral("--jobs: число от 1 до %1 ожидается, получено \"%2\"")
                           .arg(kMaxJobs)
                           .arg(parser.value(jobs))};
  }
  if (parser.isSet(since)) {
    // An unparseable text gives an invalid QDate, the same state as "not given", so it has to
    // throw here rather than pass on.
    o.since = QDate::fromString(parser.value(since), QStringLiteral("yyyy-MM-dd"));
    if (!o.since.isValid())
      throw CliFailure{
          QStringLiteral("--since: дата ГГГГ-ММ-ДД ожидается, получено \"%1\"").arg(parser.value(since))};
  }
  // Help returns before the checks below, so --help is accepted together with any other option.
  if (o.help) return o;

  // An option another command owns is a mistake, not something to ignore.
  const auto refuse = [](bool given, const char* name, const QString& command) {
    if (given)
      throw CliFailure{
          QStringLiteral("параметр --%1 не относится к команде %2")
              .arg(QString::fromLatin1(name), command.isEmpty() ? QStringLiteral("(нет)") : command)};
  };
  const bool scan = o.command == u"scan", show = o.command == u"show";
  const bool watch = o.command == u"watch", changes = o.command == u"changes";
  // Each line names the commands that own an option: "show 5 --csv" throws at the csv line, as
  // only scan owns --csv.
  refuse(!scan && !watch && o.langGiven, "lang", o.command);
  refuse(!scan && o.csv, "csv", o.command);
  refuse(!scan && !o.out.isEmpty(), "out", o.command);
  refuse(!scan && o.save, "save", o.command);
  refuse(!scan && o.compare, "compare", o.command);
  refuse(!scan && o.all, "all", o.command);
  refuse(!scan && !changes && o.json, "json", o.command);
  // Checks isSet, not o.jobs, since o.jobs always holds at least the default 4.
  refuse(!scan && parser.isSet(jobs), "jobs", o.command);
  refuse(!show && o.ntv, "ntv", o.command);
  refuse(!show && o.tri, "tri", o.command);
  refuse(!watch && !o.watchAdd.isEmpty(), "add", o.command);
  refuse(!watch && !o.watchRemove.isEmpty(), "remove", o.command);
  refuse(!watch && o.watchList, "list", o.command);
  refuse(!scan && !watch && o.notify, "notify", o.command);
  // A valid date here always means --since was given, as an invalid one has already thrown.
  refuse(!changes && o.since.isValid(), "since", o.command);
  // Only scan needs this check, as the watch run always compares.
  if (scan && o.notify && !o.compare)
    throw CliFailure{QStringLiteral("--notify действует только вместе с --compare")};
  // Because only scan may carry --save, --no-overwrite with any other command ends here too.
  if (o.noOverwrite && !o.save)
    throw CliFailure{QStringLiteral("--no-overwrite действует только вместе с --save")};
  // An explicit empty --out leaves o.out empty, which the check above lets through, so it is
  // caught here.
  if (parser.isSet(out) && o.out.isEmpty()) throw CliFailure{QStringLiteral("--out: не указан файл")};
  return o;
}

// A number is taken as the index as it stands, anything else is looked up by name; any result
// outside 1..kSatelliteCount-1 is refused, so "0" and "-3" throw.
int SatelliteFromArgument(const QString& argument) {
  bool isNumber = false;
  const int number = argument.toInt(&isNumber);
  const int index = isNumber ? number : SatelliteIndexByName(argument);
  if (index < 1 || index >= kSatelliteCount)
    throw CliFailure{QStringLiteral("неизвестный спутник \"%1\" (список: tevrin-cli list)").arg(argument)};
  return index;
}

void TickLanguages(const QString& list, LanguageHost& host) {
  // Empty pieces are skipped and each piece trimmed: "rus, deu" ticks rus and sets other to "deu";
  // "deu,deu" is accepted and "deu,fra" throws.
  for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString code = piece.trimmed();
    if (code == u"rus") host.rus = true;
    else if (code == u"ukr") host.ukr = true;
    else if (code == u"bel") host.bel = true;
    else if (code.size() != 3)
      throw CliFailure{QStringLiteral("код языка из трёх букв ожидается, получено \"%1\"").arg(code)};
    else if (!host.other.isEmpty() && host.other != code)
      throw CliFailure{
          QStringLiteral("можно указать только один другой язык (%1, %2)").arg(host.other, code)};
    else host.other = code;
  }
  // An empty list ticks nothing and throws here, so scan without --lang fails.
  if (!AnyLanguageTicked(host)) throw CliFailure{kNoLanguageText};
}

// The other code is taken only when the window's other box was ticked.
void TickWindowLanguages(LanguageHost& host) {
  const WindowSettings settings = LoadSettings(SettingsPath(), WindowSettings{});
  host.rus = settings.rus;
  host.ukr = settings.ukr;
  host.bel = settings.bel;
  if (settings.oth) host.other = settings.othText;
  if (!AnyLanguageTicked(host))
    throw CliFailure{kNoLanguageText + QStringLiteral(" (MyIni.ini, [LngCheck]; или --lang)")};
}

QString OneSatellite(const Options& o) {
  // Both "show" alone and "show 5 7" throw.
  if (o.positional.size() != 1)
    throw CliFailure{QStringLiteral("команда %1 ожидает один спутник (tevrin-cli --help)").arg(o.command)};
  return o.positional.first();
}

}  // namespace tevrin::cli

#pragma once
#include "cli/terminal.h"
#include "scan/chartparser.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tevrin::cli {

struct Options {
  QString command;
  QStringList positional;
  QString lang, out, base;
  bool langGiven = false, csv = false, save = false, noOverwrite = false, compare = false;
  bool ntv = false, tri = false, help = false;
  bool all = false, json = false;
  int jobs = 4;
  QStringList watchAdd, watchRemove;  // watch --add, --remove (each may be repeated)
  bool watchList = false, notify = false;
  QDate since;  // changes --since; invalid when not given
};

constexpr int kMaxJobs = 18;  // one download per catalogue entry at most

// The command line without the program name; a mistake throws CliFailure.
Options ParseOptions(const QStringList& arguments);

// The language boxes of the window, ticked from --lang.
class LanguageHost final : public ChartParserHost {
 public:
  bool rus = false, ukr = false, bel = false;
  QString other;  // the other-language code; empty when not given
  bool isTicked(Language language) override {
    switch (language) {
      case Language::Rus: return rus;
      case Language::Ukr: return ukr;
      case Language::Bel: return bel;
      case Language::Other: return !other.isEmpty();
    }
    return false;
  }
  QString otherLanguageText() override { return other; }
};

// "5", "Hot Bird 13.0°E": a catalogue index 1..18 or an entry's exact name.
int SatelliteFromArgument(const QString& argument);
// "rus,ukr,bel,deu": the three boxes and at most one other code, as the window's
// other-language box holds one.
void TickLanguages(const QString& list, LanguageHost& host);
// The languages the window would scan with: its boxes as kept in MyIni.ini.
void TickWindowLanguages(LanguageHost& host);
// The one satellite argument of show and the like.
QString OneSatellite(const Options& o);

}  // namespace tevrin::cli

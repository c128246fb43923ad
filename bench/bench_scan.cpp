// The scan of the large chart page from the bundled chart server on loopback
// to the sorted table (download, read, parse, filter, sort; without the
// progress window's one-second pause), against gumbo_parse alone on the same
// bytes.
#include "base/paths.h"
#include "bench/scansupport.h"
#include "bench/summary.h"
#include "cli/chartserver/chartserver.h"
#include "scan/chartparser.h"
#include "scan/download.h"
#include "scan/scandriver.h"
#include "table/channeltable.h"
#include "tools/gencharts/chartgen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gumbo.h>

#include <algorithm>
#include <cstdio>

using namespace tevrin;
using namespace tevrin::bench;

namespace {
// Each page is scanned and gumbo-parsed this many times, and the fastest of each is kept.
constexpr int kRounds = 5;

// The page with a style sheet of the kind chart sites have: rules on every
// cell and row, classes, a media query, and a few that hide or transform.
QByteArray StyledPage(QByteArray page) {
  QByteArray css =
      "<style>\n"
      "body { font-family: sans-serif } table { border-collapse: collapse }\n"
      "td { white-space: nowrap; padding: 2px } tr:first-child td { font-weight: bold }\n"
      "table tr > td + td { text-transform: none } td a, td b { display: inline }\n"
      ".hide, .ad { display: none } .upper { text-transform: uppercase }\n"
      "@media (max-width: 600px) { td { white-space: normal } }\n";
  // Forty generated rules, .c0 span.x0 through .c39 span.x39, enlarge the sheet.
  for (int i = 0; i < 40; ++i)
    css += ".c" + QByteArray::number(i) + " span.x" + QByteArray::number(i) + " { visibility: visible }\n";
  css += "</style>\n";
  // The sheet goes right after the six characters of "<head>", or at the very start when the page
  // has no such tag.
  const qsizetype head = page.indexOf("<head>");
  return page.insert(head < 0 ? 0 : head + 6, css);
}

// Nanoseconds; 1e18 lets the first round win, and rows comes from the last round.
struct Figures {
  double scanBest = 1e18;
  double gumboBest = 1e18;
  int rows = 0;
};

bool Measure(const QByteArray& page, Figures& f) {
  // A fresh loopback site serves each page; if writing the chart or listening fails, the
  // measurement gives up.
  const HotBirdChartSite site(page);
  if (!site.listening()) return false;
  // The scan is pointed at the loopback server through the environment, and the tool's own files
  // go to the site's scratch home.
  qputenv("TEVRIN_CHART_URL", site.baseUrl().toUtf8());
  SetExeDirOverride(site.home());
  for (int round = 0; round < kRounds; ++round) {
    ChannelTable table;
    PumpingHost host;
    SilentCallback callback;
    QElapsedTimer t;
    t.start();
    // One scan that does not complete ends the whole measurement, and main then exits with 1.
    if (RunChartScan(kHotBird, table, host, &callback) != ScanResult::Completed) return false;
    f.scanBest = std::min(f.scanBest, double(t.nsecsElapsed()));
    f.rows = table.count();

    QElapsedTimer g;
    g.start();
    // The explicit length is passed, so gumbo does not depend on a terminating NUL.
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), static_cast<size_t>(page.size()));
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    f.gumboBest = std::min(f.gumboBest, double(g.nsecsElapsed()));
  }
  return true;
}

void Report(const char* what, const QByteArray& page, const Figures& f) {
  std::printf("%s: page of %lld bytes, %d rows kept, served on loopback\n", what,
              static_cast<long long>(page.size()), f.rows);
  std::printf("  scan to the sorted table: %8.1f ms\n", f.scanBest / 1e6);
  std::printf("  gumbo_parse alone:        %8.1f ms\n", f.gumboBest / 1e6);
  std::printf("  ratio:                    %8.2f (goal <= 2.00)\n", f.scanBest / f.gumboBest);
  char on[128];
  std::snprintf(on, sizeof on, "%.1f MB page on loopback, %d rows kept", page.size() / 1e6, f.rows);
  bench::SummaryRow(what, on, f.scanBest / 1e6, "ms", "gumbo_parse alone", f.gumboBest / 1e6, "<= 2");
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int channels = argc > 1 ? std::max(1, atoi(argv[1])) : 12000;
  const QByteArray page = gencharts::LargeChartPage(channels);
  const QByteArray styled = StyledPage(page);
  Figures plain, withCss;
  // The styled page is measured only if the plain page succeeded.
  if (!Measure(page, plain) || !Measure(styled, withCss)) return 1;
  Report("scan to the sorted table", page, plain);
  Report("scan to the sorted table, page with a style sheet", styled, withCss);
  return 0;
}

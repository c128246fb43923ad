// The command line's parsing and formatting, in-process: what tevrin-cli
// prints for given rows and outcomes, and which command lines it refuses.
#include "cli/formatters.h"
#include "cli/options.h"
#include "scan/scandriver.h"
#include "support/tables_testutil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <utility>

using namespace tevrin;
using namespace tevrin::cli;
using namespace tevrin::test;

namespace {

// Returns the refusal text, or an empty string when the line parses; exceptions other than
// CliFailure pass through.
QString Refusal(const QStringList& arguments) {
  try {
    ParseOptions(arguments);
  } catch (const CliFailure& failure) {
    return failure.text;
  }
  return {};
}

// Ticks a fresh host from the list and returns the refusal text, or empty when accepted.
QString LanguageRefusal(const QString& list) {
  LanguageHost host;
  try {
    TickLanguages(list, host);
  } catch (const CliFailure& failure) {
    return failure.text;
  }
  return {};
}

// A failed outcome is unscanned with 0 rows and the error "сбой"; every other status counts as
// scanned with 12 rows.
SatelliteOutcome Outcome(int index, FlowStatus status, std::optional<ComparisonResult> comparison = {}) {
  SatelliteOutcome outcome;
  outcome.index = index;
  outcome.status = status;
  outcome.scanned = status != FlowStatus::Failed;
  outcome.rowsKept = outcome.scanned ? 12 : 0;
  outcome.comparison = std::move(comparison);
  if (status == FlowStatus::Failed) outcome.error = QStringLiteral("сбой");
  return outcome;
}

}  // namespace

class TestCliFormat : public QObject {
  Q_OBJECT
 private slots:
  void optionsOfAnotherCommandAreRefused() {
    QCOMPARE(Refusal({"show", "5", "--save"}), QStringLiteral("параметр --save не относится к команде show"));
    // With no command the message names it as "(нет)".
    QCOMPARE(Refusal({"--csv"}), QStringLiteral("параметр --csv не относится к команде (нет)"));
    QCOMPARE(Refusal({"scan", "5", "--lang", "rus", "--no-overwrite"}),
             QStringLiteral("--no-overwrite действует только вместе с --save"));
    QCOMPARE(Refusal({"scan", "5", "--lang", "rus", "--notify"}),
             QStringLiteral("--notify действует только вместе с --compare"));
    // --jobs accepts 1 to 18; 19 is refused with the value quoted.
    QCOMPARE(Refusal({"scan", "--all", "--lang", "rus", "--jobs", "19"}),
             QStringLiteral("--jobs: число от 1 до 18 ожидается, получено \"19\""));
    QVERIFY(Refusal({"scan", "--jobs", "two"}).startsWith(QStringLiteral("--jobs:")));
    // Unknown options end with a pointer to the help.
    QVERIFY(Refusal({"--frobnicate"}).endsWith(QStringLiteral(" (tevrin-cli --help)")));
    // --help answers before any refusal, and a sound line parses.
    QVERIFY(Refusal({"show", "--save", "--help"}).isEmpty());
    const Options o = ParseOptions({"scan", "5", "7", "--lang", "rus,deu", "--jobs", "2", "--save"});
    QCOMPARE(o.command, QStringLiteral("scan"));
    QCOMPARE(o.positional, QStringList({"5", "7"}));
    QCOMPARE(o.jobs, 2);
    QVERIFY(o.save && o.langGiven && !o.compare);
  }

  void languagesAreTheWindowsBoxes() {
    LanguageHost host;
    // Spaces are trimmed, the empty item is skipped and the repeated ukr is accepted; deu becomes
    // the one other code.
    TickLanguages(QStringLiteral("ukr, deu,,ukr"), host);
    QVERIFY(host.ukr && !host.rus && !host.bel);
    QCOMPARE(host.other, QStringLiteral("deu"));
    QCOMPARE(LanguageRefusal("deu,fra"), QStringLiteral("можно указать только один другой язык (deu, fra)"));
    QCOMPARE(LanguageRefusal("russian"),
             QStringLiteral("код языка из трёх букв ожидается, получено \"russian\""));
    // An empty list gives the same text as a scan run without --lang.
    QCOMPARE(LanguageRefusal(""), kNoLanguageText);
  }

  void rowsAsTabsOrAlignedColumns() {
    // The helper fills the codec and coding columns (MPEG-4, Conax); the name holds a tab, a CR
    // and an LF.
    ChannelRow marked = ScanRow(10, "11766 L", "Первый\tканал\r\n", "rus");
    // The mark prints as "+" in the first column.
    marked.mark = kMarkNew;
    const std::vector<ChannelRow> rows = {ScanRow(9, "12015 H", "Ω", "gre"), marked};
    // One row, one line: the tab and the breaks inside a name become spaces.
    QCOMPARE(FormatRows(rows, false), QStringLiteral("\t9\t12015 H\tΩ\tgre\tMPEG-4\tConax\t\n"
                                                     "+\t10\t11766 L\tПервый канал  \trus\tMPEG-4\tConax\t\n")
                                          .toUtf8());

    const QList<QByteArray> lines = FormatRows(rows, true).split('\n');
    QCOMPARE(lines.size(), 4);  // the captions, two rows, the end
    QVERIFY(lines[0].startsWith("###  "));
    // The number column lines up on the right, under its caption.
    const QString first = QString::fromUtf8(lines[1]), second = QString::fromUtf8(lines[2]);
    // Worked case: with "9 " at p and "10 " at q, p + 1 == q + 2 gives p == q + 1, so the 9 sits
    // under the 0 of 10.
    QCOMPARE(first.indexOf(QStringLiteral("9 ")) + 1, second.indexOf(QStringLiteral("10 ")) + 2);
    QCOMPARE(first.indexOf(QStringLiteral("12015")), second.indexOf(QStringLiteral("11766")));
    QVERIFY(!first.endsWith(u' '));
    // No rows give no output at all, not even the captions.
    QVERIFY(FormatRows({}, true).isEmpty());
  }

  void batchSummaryAndStatus() {
    const std::vector<SatelliteOutcome> outcomes = {
        Outcome(5, FlowStatus::Ok, ComparisonResult{"01.01.2024", 2, 1}),
        Outcome(6, FlowStatus::NoPreviousTable),
        Outcome(7, FlowStatus::Failed),
    };
    // Caption, three outcome rows and the empty piece after the last newline.
    const QList<QByteArray> lines = SummaryTable(outcomes).split('\n');
    QCOMPARE(lines.size(), 5);
    // Twelve rows, two new and one gone.
    QCOMPARE(QString::fromUtf8(lines[1]).simplified(), QStringLiteral("Hot Bird 13.0°E 13 12 2 1 ok"));
    // No earlier table: dashes for new and gone, and its message as the result.
    QCOMPARE(QString::fromUtf8(lines[2]).simplified(),
             QStringLiteral("Astra 1G 31.5°E 31 12 - - нет более ранних записей"));
    QCOMPARE(QString::fromUtf8(lines[3]).simplified(), QStringLiteral("Eutelsat W4W7 36°E 36 - - - сбой"));
    for (const QByteArray& line : lines) QVERIFY(!line.endsWith(' '));

    // Any new or gone row means changed; both zero means the same; a failure outranks a change.
    QCOMPARE(BatchExitStatus({outcomes[0]}), kExitChanged);
    QCOMPARE(BatchExitStatus({Outcome(5, FlowStatus::Ok, ComparisonResult{"", 0, 0})}), kExitSame);
    QCOMPARE(BatchExitStatus({outcomes[1]}), kExitChanged);  // no earlier table counts as a change
    QCOMPARE(BatchExitStatus({outcomes[0], outcomes[2]}), kExitError);
  }

  void outcomeAsJsonLine() {
    SatelliteOutcome saved = Outcome(5, FlowStatus::Ok, ComparisonResult{"01.01.2024", 0, 3});
    saved.savedPath = QStringLiteral("/data/Base/Hot Bird 13.0°E.rec");
    const QByteArray line = OutcomeJson(saved);
    // Exactly one line, ending in its newline.
    QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    QCOMPARE(object.value("gone").toInt(), 3);
    QCOMPARE(object.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(object.value("saved").toString(), saved.savedPath);

    const QJsonObject failed = QJsonDocument::fromJson(OutcomeJson(Outcome(7, FlowStatus::Failed))).object();
    // A failed outcome has null "rows" and "new" and no "saved" key.
    QVERIFY(failed.value("rows").isNull() && failed.value("new").isNull());
    QCOMPARE(failed.value("status").toString(), QStringLiteral("failed"));
    QVERIFY(!failed.contains("saved"));
  }

  void watchListAndChangeEntries() {
    // A catalogue name gets its index; an unknown one gets "-" and a note.
    QCOMPARE(WatchListText({"Hot Bird 13.0°E", "Sirius 5°E"}),
             QStringLiteral("5\tHot Bird 13.0°E\n-\tSirius 5°E\tнет в каталоге\n").toUtf8());

    ChangeEntry entry;
    entry.time = QDateTime(QDate(2026, 3, 1), QTime(8, 5), Qt::LocalTime);
    entry.satellite = QStringLiteral("Hot Bird 13.0°E");
    entry.newCount = 3;
    // newCount is 3 but two channels are listed, so the text ends "и ещё 1"; the tab in the second
    // transponder prints as a space.
    entry.added = {{"11766 L", "Один"}, {"12015\tH", "Два"}};
    // An older entry: its channels as new ones, and the rest of a cut list counted.
    QCOMPARE(QString::fromUtf8(ChangeEntryText(entry)),
             QStringLiteral("01.03.2026 08:05  Hot Bird 13.0°E: Один появился на 11766 L\n"
                            "01.03.2026 08:05  Hot Bird 13.0°E: Два появился на 12015 H\n"
                            "01.03.2026 08:05  Hot Bird 13.0°E: и ещё 1\n"));
    // A typed one, a line a change, with who saved; a tab in a name stays on its line.
    entry.source = "window";
    // The moved channel's transponders are cut to their first part and an ellipsis, as in "12210
    // L…", and the source "window" prints as "[окно]".
    entry.changes = {
        {ChangeType::Moved, "Дом кино\tInternational", {}, "12210 L.DVB-S.QPSK", "11025 V.DVB-S2", 0, {}, {}},
        {ChangeType::Coding, "Бобёр HD", "12210 L", "DRE-Crypt", kFreeToAirText, 0, {}, {}},
        {ChangeType::Gone, "Кино ТВ", "12210 L", {}, {}, 0, "Amos 4.0°W", {}}};
    // The split leaves an empty piece after the final newline.
    QCOMPARE(QString::fromUtf8(ChangeEntryText(entry)).split('\n'),
             QStringList(
                 {"01.03.2026 08:05  Hot Bird 13.0°E: Дом кино International переехал с 12210 L… на "
                  "11025 V…  [окно]",
                  "01.03.2026 08:05  Hot Bird 13.0°E: Бобёр HD: кодировка DRE-Crypt → идет открыто  [окно]",
                  "01.03.2026 08:05  Hot Bird 13.0°E: Кино ТВ ушел на Amos 4.0°W  [окно]", ""}));
  }
};

QTEST_GUILESS_MAIN(TestCliFormat)
#include "tst_cliformat.moc"

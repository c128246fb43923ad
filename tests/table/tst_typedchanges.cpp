/*
 * Tests CompareTables, which sets a table saved earlier against a new scan and sorts the
 * differences into typed changes: moves, retuned transponders, cell changes, and new and gone
 * channels. Was builds the saved side either with its full texts or reduced to record form.
 * Described turns each change into one line of the form "key: name @transponder from > to xN", so
 * whole lists compare at once. The last tests cover texts the record cannot hold and the round
 * trip of change type keys.
 */
#include "support/tables_testutil.h"
#include "table/records.h"
#include "table/typedchanges.h"

#include <QTest>

using namespace tevrin;
using namespace tevrin::test;

namespace {

// A record as a save with a valid companion gives it back, or as the bare
// record holds it.
SavedRecord Was(const QString& tr, const QString& name, const QString& coding = "Conax", bool full = true,
                const QString& audio = "rus", const QString& video = "MPEG-4") {
  // With full set, the texts are kept as given and the last flag is true; otherwise each field
  // passes through RecordForm for its field kind and the flag is false.
  if (full) return SavedRecord{tr, name, audio, video, coding, "01.02.2024", true};
  return SavedRecord{RecordForm(tr, kFieldTransponder),
                     RecordForm(name, kFieldChannelName),
                     RecordForm(audio, kFieldAudio),
                     RecordForm(video, kFieldVideo),
                     RecordForm(coding, kFieldCoding),
                     "01.02.2024",
                     false};
}

QStringList Described(const std::vector<TypedChange>& changes) {
  QStringList out;
  for (const TypedChange& c : changes) {
    // Empty parts are left out, so a new channel reads "new: name @transponder" and a retune reads
    // "transponder: from > to x5".
    QString line = ChangeTypeKey(c.type) + ":";
    if (!c.name.isEmpty()) line += " " + c.name;
    if (!c.transponder.isEmpty()) line += " @" + c.transponder;
    if (!c.from.isEmpty() || !c.to.isEmpty()) line += " " + c.from + " > " + c.to;
    if (c.channels) line += QString(" x%1").arg(c.channels);
    out << line;
  }
  return out;
}

// kT1 and the retuned text in the second test share the head "11766 L", which is what makes them
// one transponder.
const QString kT1 = "11766 L.DVB-S.QPSK.SR 27500", kT2 = "12015 H.DVB-S2.8PSK.SR 30000",
              kT3 = "10971 H.DVB-S2.8PSK.SR 29700", kT4 = "11034 V.DVB-S.QPSK.SR 27500";

}  // namespace

class TestTypedChanges : public QObject {
  Q_OBJECT
 private slots:
  void sameNamedChannelsMoveInTableOrder() {
    // Two saved "Кино" rows and two new ones on other transponders pair in table order: first with
    // first, second with second.
    const TableChanges c =
        CompareTables({Was(kT1, "Стабильный"), Was(kT1, "Кино"), Was(kT2, "Кино")},
                      {ScanRow(1, kT1, "Стабильный"), ScanRow(2, kT3, "Кино"), ScanRow(3, kT4, "Кино")});
    QCOMPARE(Described(c.changes),
             QStringList({"moved: Кино " + kT1 + " > " + kT3, "moved: Кино " + kT2 + " > " + kT4}));
    // As the comparison counts them: each move is one new and one gone row.
    QCOMPARE(c.added.size(), size_t(2));
    QCOMPARE(c.gone.size(), size_t(2));
  }

  void aTransponderRetunedUnderItsChannelsIsOneChange() {
    const QString retuned = "11766 L.DVB-S2.8PSK.SR 30000";
    std::vector<SavedRecord> before;
    std::vector<ChannelRow> after;
    // All five channels move from kT1 to the retuned text. They come out as a single transponder
    // change counted x5, and the extra channel comes out as new.
    for (int i = 1; i <= 5; ++i) {
      before.push_back(Was(kT1, QString("Канал %1").arg(i)));
      after.push_back(ScanRow(i, retuned, QString("Канал %1").arg(i)));
    }
    after.push_back(ScanRow(6, retuned, "Пришедший"));
    before.push_back(Was(kT2, "Канал 1"));  // the same name elsewhere stays put
    // "Канал 1" on kT2 is in both tables, so it gives no change even though "Канал 1" also took
    // part in the retune.
    after.push_back(ScanRow(7, kT2, "Канал 1"));
    const TableChanges c = CompareTables(before, after);
    QCOMPARE(Described(c.changes),
             QStringList({"transponder: " + kT1 + " > " + retuned + " x5", "new: Пришедший @" + retuned}));
    // The head is the text before the first dot, or before a line break when there is none.
    QCOMPARE(TransponderHead(retuned), QString("11766 L"));
    QCOMPARE(TransponderHead("Спутниковый мультиплекс\r\nDVB-S2"), QString("Спутниковый мультиплекс"));

    // Another frequency is another transponder: its channels moved.
    const TableChanges moved = CompareTables({Was(kT1, "Один")}, {ScanRow(1, kT2, "Один")});
    QCOMPARE(Described(moved.changes), QStringList({"moved: Один " + kT1 + " > " + kT2}));
  }

  void cellsOfAChannelThatStayed() {
    // For a channel whose name and transponder stay, each differing cell is a change of its own
    // with both texts, in table order, and none counts as added or gone.
    const TableChanges c =
        CompareTables({Was(kT1, "Бобёр HD", "DRE-Crypt"), Was(kT1, "Открытый", kFreeToAirText),
                       Was(kT1, "Звук"), Was(kT1, "Кадр")},
                      {ScanRow(1, kT1, "Бобёр HD", "rus", "MPEG-4", kFreeToAirText),
                       ScanRow(2, kT1, "Открытый", "rus", "MPEG-4", "BISS"),
                       ScanRow(3, kT1, "Звук", "rus eng"), ScanRow(4, kT1, "Кадр", "rus", "HEVC")});
    QCOMPARE(Described(c.changes), QStringList({"coding: Бобёр HD @" + kT1 + " DRE-Crypt > " + kFreeToAirText,
                                                "coding: Открытый @" + kT1 + " " + kFreeToAirText + " > BISS",
                                                "audio: Звук @" + kT1 + " rus > rus eng",
                                                "video: Кадр @" + kT1 + " MPEG-4 > HEVC"}));
    QVERIFY(c.added.empty() && c.gone.empty());
  }

  void newAndGoneThatAreNotMoves() {
    const TableChanges c = CompareTables({Was(kT1, "Ушедший"), Was(kT1, "Остался")},
                                         {ScanRow(1, kT1, "Остался"), ScanRow(2, kT2, "Новый")});
    // A name only in the saved table is gone and a name only in the scan is new; new changes are
    // listed before gone ones.
    QCOMPARE(Described(c.changes), QStringList({"new: Новый @" + kT2, "gone: Ушедший @" + kT1}));
    // Two empty tables give no changes.
    QCOMPARE(CompareTables({}, {}).changes.size(), size_t(0));
  }

  // Texts the record cannot hold: exact with the full texts; without them the
  // new table is read in record form, so a name the code page lacks is no change.
  void textsBeyondTheRecord_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("with full texts") << true;
    QTest::newRow("records alone") << false;
  }
  void textsBeyondTheRecord() {
    QFETCH(bool, full);
    // Greek, an emoji, a 200-character name and a Turkish name with an emoji. In both modes only
    // the move of the Turkish channel and the coding change of the emoji channel are reported.
    const QString greek = "Ελληνική Τηλεόραση", emoji = "Кино 🎬 HD", longName = QString(200, QChar(u'Я'));
    const TableChanges c =
        CompareTables({Was(kT1, greek, "Conax", full), Was(kT1, emoji, "Conax", full),
                       Was(kT1, longName, "Conax", full), Was(kT2, "Türk 😀", "Conax", full)},
                      {ScanRow(1, kT1, greek), ScanRow(2, kT1, emoji, "rus", "MPEG-4", kFreeToAirText),
                       ScanRow(3, kT1, longName), ScanRow(4, kT3, "Türk 😀")});
    const QStringList described = Described(c.changes);
    QCOMPARE(described.size(), 2);
    QVERIFY2(described[0].startsWith("moved: Türk 😀 "), qPrintable(described.join('|')));
    QVERIFY2(described[1].startsWith("coding: " + emoji), qPrintable(described.join('|')));
    // The change's target holds the scan's text as it stands, not its record form.
    QCOMPARE(c.changes[1].to, kFreeToAirText);  // the new table's own text
  }

  void typeKeysReadBack() {
    // Every change type's key reads back to the same type, and an unknown key gives no value.
    for (ChangeType t : {ChangeType::New, ChangeType::Gone, ChangeType::Moved, ChangeType::Coding,
                         ChangeType::Audio, ChangeType::Video, ChangeType::Transponder})
      QCOMPARE(ChangeTypeFromKey(ChangeTypeKey(t)), std::optional<ChangeType>(t));
    QVERIFY(!ChangeTypeFromKey("renamed"));
  }
};

QTEST_GUILESS_MAIN(TestTypedChanges)
#include "tst_typedchanges.moc"

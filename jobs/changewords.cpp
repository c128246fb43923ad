/*
 * Turns typed changes and change-log entries into Russian text for display. It produces a count
 * with its noun in the right grammatical form, a shortened transponder, a one-word label per type,
 * a phrase per change, a one-line summary per entry and a capped list of lines for its body.
 * ChangeSummaryText counts changes by type in kCounted's order. ChangeBodyText lists changes up to
 * kNotifiedLinesMax and adds a line for the rest. Both fall back to the new and gone counts of
 * entries without typed changes. ShortTransponder and TransponderRest split a transponder's text
 * at what TransponderHead returns.
 */
#include "jobs/changewords.h"

#include <QStringList>

namespace tevrin {
namespace {

const QString kArrow = QStringLiteral(" → ");

// Each type has its word in the three number forms that CountedWords chooses among.
// ChangeSummaryText writes an older entry's counts into slots 0 and 1, so New and Gone must stay
// first in kCounted.
struct Counted {
  ChangeType type;
  const char16_t *one, *few, *many;
};
// The summary's order and words.
constexpr Counted kCounted[] = {
    {ChangeType::New, u"новый", u"новых", u"новых"},
    {ChangeType::Gone, u"ушел", u"ушли", u"ушли"},
    {ChangeType::Moved, u"переехал", u"переехали", u"переехали"},
    {ChangeType::Coding, u"сменил кодировку", u"сменили кодировку", u"сменили кодировку"},
    {ChangeType::Audio, u"сменил аудио", u"сменили аудио", u"сменили аудио"},
    {ChangeType::Video, u"сменил видео", u"сменили видео", u"сменили видео"},
    {ChangeType::Transponder, u"транспондер изменился", u"транспондера изменились",
     u"транспондеров изменились"},
};

// The transponder's text after its head: what changed on it.
QString TransponderRest(const QString& transponder) {
  const QString head = TransponderHead(transponder);
  // When the text does not start with the head, the whole text is kept. Leading dots and spaces
  // are stripped in both cases.
  QString rest = transponder.startsWith(head) ? transponder.mid(head.size()) : transponder;
  while (!rest.isEmpty() && (rest.front() == u'.' || rest.front().isSpace())) rest.remove(0, 1);
  return rest;
}

// The change with what it happened to: «Бобёр HD: кодировка DRE-Crypt →
// идет открыто», «транспондер 11766 L изменился: …», «Кино ТВ ушел на …».
QString ChangeSentence(const TypedChange& c) {
  // A transponder change has no channel name, so it opens with the head of its old transponder.
  // Coding, audio and video changes put a colon after the name; the other types put a space.
  switch (c.type) {
    case ChangeType::Transponder:
      return QStringLiteral("транспондер ") + TransponderHead(c.from) + QLatin1Char(' ') + ChangeWords(c);
    case ChangeType::Coding:
    case ChangeType::Audio:
    case ChangeType::Video: return c.name + QStringLiteral(": ") + ChangeWords(c);
    default: return c.name + QLatin1Char(' ') + ChangeWords(c);
  }
}

}  // namespace

QString CountedWords(int count, const QString& one, const QString& few, const QString& many) {
  // Endings 11 to 14 take the "many" form before the last digit is looked at. So 21 takes "one", 3
  // takes "few", and 12 and 112 take "many".
  const int lastTwo = count % 100, last = count % 10;
  const QString& word = (lastTwo >= 11 && lastTwo <= 14) ? many
                        : last == 1                      ? one
                        : (last >= 2 && last <= 4)       ? few
                                                         : many;
  return QString::number(count) + QLatin1Char(' ') + word;
}

QString ShortTransponder(const QString& transponder) {
  const QString head = TransponderHead(transponder);
  // The ellipsis is added only when the head is shorter than the trimmed text. A transponder that
  // is just its head shows no ellipsis.
  return head.size() < transponder.trimmed().size() ? head + QChar(u'…') : head;
}

QString ChangeTypeWord(ChangeType type) {
  switch (type) {
    case ChangeType::New: return QStringLiteral("Новый");
    case ChangeType::Gone: return QStringLiteral("Ушел");
    case ChangeType::Moved: return QStringLiteral("Переехал");
    case ChangeType::Coding: return QStringLiteral("Кодировка");
    case ChangeType::Audio: return QStringLiteral("Аудио");
    case ChangeType::Video: return QStringLiteral("Видео");
    case ChangeType::Transponder: return QStringLiteral("Транспондер");
  }
  // This is reached only for a value outside the enumeration.
  return {};
}

QString ChangeWords(const TypedChange& c) {
  switch (c.type) {
    case ChangeType::New:
      // New and Gone name the other satellite when the change records one; otherwise they name the
      // transponder.
      if (!c.fromSatellite.isEmpty()) return QStringLiteral("пришел с ") + c.fromSatellite;
      return QStringLiteral("появился на ") + ShortTransponder(c.transponder);
    case ChangeType::Gone:
      if (!c.toSatellite.isEmpty()) return QStringLiteral("ушел на ") + c.toSatellite;
      return QStringLiteral("ушел с ") + ShortTransponder(c.transponder);
    case ChangeType::Moved:
      return QStringLiteral("переехал с %1 на %2").arg(ShortTransponder(c.from), ShortTransponder(c.to));
    case ChangeType::Coding: return QStringLiteral("кодировка ") + c.from + kArrow + c.to;
    case ChangeType::Audio: return QStringLiteral("аудио ") + c.from + kArrow + c.to;
    case ChangeType::Video: return QStringLiteral("видео ") + c.from + kArrow + c.to;
    case ChangeType::Transponder:
      return QStringLiteral("изменился: %1%2%3 (%4)")
          .arg(TransponderRest(c.from), kArrow, TransponderRest(c.to),
               CountedWords(c.channels, QStringLiteral("канал"), QStringLiteral("канала"),
                            QStringLiteral("каналов")));
  }
  return {};
}

QString ChangeLine(const QString& satellite, const TypedChange& c) {
  return satellite + QStringLiteral(": ") + ChangeSentence(c);
}

QString ChangeSummaryText(const ChangeEntry& entry) {
  // For typed changes, each one is counted in the slot of its type. Types with a zero count are
  // left out. For example, two new and one moved give "сат: 2 новых, 1 переехал".
  int counts[std::size(kCounted)] = {};
  if (entry.changes.empty()) {  // an older entry: its whole counts
    counts[0] = entry.newCount;
    counts[1] = entry.goneCount;
  } else {
    for (const TypedChange& c : entry.changes)
      for (size_t i = 0; i < std::size(kCounted); ++i)
        if (kCounted[i].type == c.type) ++counts[i];
  }
  QStringList parts;
  for (size_t i = 0; i < std::size(kCounted); ++i)
    if (counts[i] > 0)
      parts << CountedWords(counts[i], QString::fromUtf16(kCounted[i].one),
                            QString::fromUtf16(kCounted[i].few), QString::fromUtf16(kCounted[i].many));
  return entry.satellite + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString ChangeBodyText(const ChangeEntry& entry) {
  const std::vector<TypedChange> changes = entry.typedChanges();
  QStringList lines;
  for (const TypedChange& c : changes) {
    // The cap stops the listing, and the lines left out are counted below.
    if (lines.size() == kNotifiedLinesMax) break;
    switch (c.type) {
      case ChangeType::New:
        lines << QStringLiteral("+ ") + c.name +
                     (c.fromSatellite.isEmpty() ? QString() : QStringLiteral(" (с %1)").arg(c.fromSatellite));
        break;
      case ChangeType::Gone:
        lines << QStringLiteral("− ") + c.name +
                     (c.toSatellite.isEmpty() ? QString() : QStringLiteral(" (на %1)").arg(c.toSatellite));
        break;
      case ChangeType::Moved:
        lines << QStringLiteral("→ ") + c.name + QStringLiteral(": ") + ShortTransponder(c.from) + kArrow +
                     ShortTransponder(c.to);
        break;
      default: lines << ChangeSentence(c); break;
    }
  }
  // The counts are whole even when an older entry's lists were cut.
  const int total =
      entry.changes.empty() ? entry.newCount + entry.goneCount : static_cast<int>(changes.size());
  // An older entry with 700 new channels has only 500 in its list. The remainder is still counted
  // from 700, not from 500.
  const int rest = total - static_cast<int>(lines.size());
  if (rest > 0) lines << QStringLiteral("и ещё %1").arg(rest);
  return lines.join(QLatin1Char('\n'));
}

QString SaveSourceWord(const QString& sourceKey) {
  // Maps the stored source keys to words. An empty or unknown key, as in older entries, gives an
  // empty string.
  if (sourceKey == QLatin1String("window")) return QStringLiteral("окно");
  if (sourceKey == QLatin1String("cli")) return QStringLiteral("командная строка");
  if (sourceKey == QLatin1String("watch")) return QStringLiteral("наблюдение");
  return {};
}

}  // namespace tevrin

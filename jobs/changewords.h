#pragma once
#include "jobs/changelog.h"

#include <QString>

namespace tevrin {

// The history's changes in Russian words, one rule for the notification, the
// command line and the window.

// «1 новый», «2 новых», «21 новый»; the forms of one, of a few and of many.
QString CountedWords(int count, const QString& one, const QString& few, const QString& many);

// A transponder kept short: its head, then "…" when there is more.
QString ShortTransponder(const QString& transponder);

// The type as the history window's filter and column name it: «Новый»,
// «Ушел», «Переехал», «Кодировка», «Аудио», «Видео», «Транспондер».
QString ChangeTypeWord(ChangeType type);

// What happened, after the channel's name: «переехал с 12210 L… на 11025 V…»,
// «кодировка DRE-Crypt → идет открыто», «ушел на Amos 4.0°W».
QString ChangeWords(const TypedChange& change);

// «Hot Bird 13.0°E: Дом кино International переехал с 12210 L… на 11025 V…».
QString ChangeLine(const QString& satellite, const TypedChange& change);

// The notification. Summary: counts by type with their plural forms,
// «Hot Bird 13.0°E: 1 новый, 1 ушел, 1 переехал, 1 сменил кодировку» (a count
// of 0 left out). Body: up to kNotifiedLinesMax lines «+ name», «− name»,
// «− name (на Amos 4.0°W)», «+ name (с Hot Bird 13.0°E)», «→ name: from → to»,
// then «и ещё N».
QString ChangeSummaryText(const ChangeEntry& entry);
QString ChangeBodyText(const ChangeEntry& entry);
constexpr int kNotifiedLinesMax = 5;

QString SaveSourceWord(const QString& sourceKey);  // «окно», «командная строка», «наблюдение»

}  // namespace tevrin

#pragma once
#include "table/tableactions.h"

#include <QDate>
#include <QString>

#include <vector>

namespace tevrin {

// The table's buttons as the window takes them: the action, then its message
// box through the message service.

// "Сохранить": true when the table was written (the window then disables the
// button). The overwrite question is asked through the service.
bool SaveTableCommand(const QString& groupCaption, const ChannelTable& table, const QDate& today);

// "Сравнить": marks the differences and reports the count, or why it could not.
void CompareCommand(const QString& groupCaption, ChannelTable& table, std::vector<SavedRecord>& previous);

// "Экспорт": writes exsport.csv and names it.
void ExportCommand(const ChannelTable& table);

}  // namespace tevrin

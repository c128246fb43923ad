/*
 * Writes channel rows to a file as semicolon-separated UTF-8 lines, each ending in CR LF. The
 * transponder text is split at dots and line breaks, and chosen pieces are joined into the first
 * three fields. Errors from the whole-file writer are rethrown with the native path added.
 */
#include "table/csvexport.h"

#include "base/errors.h"
#include "base/savefile.h"

#include <QDir>

namespace tevrin {

QStringList TransponderPieces(const QString& transponder) {
  QStringList pieces;
  const qsizetype n = transponder.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = transponder[i];
    // Every dot, CR or LF ends a piece, and empty pieces are kept, so "a..b" gives "a", "" and
    // "b".
    if (c != u'.' && c != u'\r' && c != u'\n') continue;
    pieces.append(transponder.mid(start, i - start));
    if (c == u'\r' && i + 1 < n && transponder[i + 1] == u'\n') ++i;  // CR LF is one break
    start = i + 1;
  }
  // The text after the last break becomes a piece only if it is non-empty, so "a.b." gives two
  // pieces.
  if (start < n) pieces.append(transponder.mid(start));
  return pieces;
}

QByteArray ExportLine(const ChannelRow& row) {
  const QStringList p = TransponderPieces(row.transponder());
  // value() returns an empty string for a missing index, so a short transponder text leaves those
  // fields empty.
  const auto piece = [&p](int k) { return p.value(k); };
  const QChar sep = u';';
  const QString line = piece(0) + piece(1) + piece(2) + sep + piece(3) + piece(4) + sep + piece(8) + sep +
                       row.name() + sep + row.coding() + sep + row.audio() + sep + row.video();
  QByteArray bytes = line.toUtf8();
  bytes.append("\r\n");
  return bytes;
}

void ExportTable(const std::vector<ChannelRow>& rows, const QString& path) {
  try {
    WriteFileWhole(path, [&rows](QIODevice& file) {
      for (const ChannelRow& row : rows) {
        const QByteArray line = ExportLine(row);
        // A short write makes the callback return false to the writer.
        if (file.write(line) != line.size()) return false;
      }
      return true;
    });
  } catch (const TevrinError& e) {
    throw TevrinError(QStringLiteral("Не удалось записать файл экспорта %1: %2")
                          .arg(QDir::toNativeSeparators(path), e.message()));
  }
}

}  // namespace tevrin

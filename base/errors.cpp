/*
 * Builds the texts of the general error display: a final full stop, the list index message, and a
 * short Russian reason for common errno values.
 */
#include "base/errors.h"

#include <cerrno>
#include <exception>
#include <system_error>

namespace tevrin {

QString ErrorDisplayText(const QString& message) {
  // '.' is U+002E. "Unable to write to /x" ends in 'x' and gains a dot; "(busy)" ends in ')' and
  // stays as it is; an empty message becomes ".".
  if (message.isEmpty() || message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

QString ListIndexErrorText(int index) { return QStringLiteral("List index out of bounds (%1)").arg(index); }

QString SystemErrorText(int error) {
  switch (error) {
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EROFS: return QStringLiteral("файловая система только для чтения");
    case ENOTDIR: return QStringLiteral("это не каталог");
    case EISDIR: return QStringLiteral("это каталог");
    case EACCES:
    case EPERM: return QStringLiteral("нет доступа");
    case ENOENT: return QStringLiteral("не найден");
    case EFBIG: return QStringLiteral("файл слишком большой");
    case EDQUOT: return QStringLiteral("превышена дисковая квота");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    // Any other code gets the C library's text through the generic category, decoded from the
    // local 8-bit encoding.
    default: return QString::fromLocal8Bit(std::error_code(error, std::generic_category()).message());
  }
}

QString ErrorDisplayText(const std::exception& error) {
  // A TevrinError keeps its QString, so that text is used directly instead of being decoded from
  // what().
  const auto* own = dynamic_cast<const TevrinError*>(&error);
  return ErrorDisplayText(own ? own->message() : QString::fromUtf8(error.what()));
}

}  // namespace tevrin

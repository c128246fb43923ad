#include "base/errors.h"

#include <exception>

namespace tevrin {

QString ErrorDisplayText(const QString& message) {
  if (message.isEmpty() || message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

QString ListIndexErrorText(int index) { return QStringLiteral("List index out of bounds (%1)").arg(index); }

QString ErrorDisplayText(const std::exception& error) {
  const auto* own = dynamic_cast<const TevrinError*>(&error);
  return ErrorDisplayText(own ? own->message() : QString::fromUtf8(error.what()));
}

}  // namespace tevrin

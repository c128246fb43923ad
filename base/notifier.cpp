/*
 * Sends one notification over the session bus in two blocking calls. GetCapabilities comes first
 * to learn whether bodies are read as markup, then Notify, with the body escaped when they are.
 * Each failure returns a one-line Russian reason and stops there, so Notify is never sent without
 * a capability reply.
 */
#include "base/notifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace tevrin {
namespace {

const QString kNotificationInterface = QStringLiteral("org.freedesktop.Notifications");

// Whitespace and line breaks in the service's message collapse to single spaces; when the message
// is empty, the D-Bus error name stands in.
QString ErrorText(const QDBusMessage& reply) {
  const QString text = reply.errorMessage().simplified();
  return QStringLiteral("служба уведомлений: ") + (text.isEmpty() ? reply.errorName() : text);
}

}  // namespace

QString ShowDesktopNotification(const QString& summary, const QString& body, int timeoutMs) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a connection no call is tried; the bus's own reason, when there is one, is added in
  // parentheses.
  if (!bus.isConnected()) {
    const QString why = bus.lastError().message().simplified();
    return QStringLiteral("нет сеансовой шины D-Bus") +
           (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
  }

  const QDBusMessage capabilities =
      bus.call(QDBusMessage::createMethodCall(kNotificationService, kNotificationPath, kNotificationInterface,
                                              QStringLiteral("GetCapabilities")),
               QDBus::Block, timeoutMs);
  // An error reply or a timeout ends the call here, before Notify is sent.
  if (capabilities.type() != QDBusMessage::ReplyMessage) return ErrorText(capabilities);
  // A service with "body-markup" reads the body as a small subset of HTML:
  // a channel named "AT&T <HD>" must show as it is written.
  const bool markup =
      capabilities.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));

  QDBusMessage notify = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath,
                                                       kNotificationInterface, QStringLiteral("Notify"));
  // The desktop-entry hint names the application's desktop file for the service.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.tevrin.tevrin")}};
  // Notify's arguments in order are: application name, replaces id 0 for a new notification, icon
  // name, summary, body, no actions, hints, and expire timeout -1 for the server's default.
  notify << QStringLiteral("Tevrin") << 0U << QStringLiteral("tevrin") << summary
         << (markup ? body.toHtmlEscaped() : body) << QStringList() << hints << -1;
  const QDBusMessage reply = bus.call(notify, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return ErrorText(reply);
  // Empty text means the service accepted the notification.
  return {};
}

}  // namespace tevrin

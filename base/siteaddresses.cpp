/*
 * Gives each base address from its environment variable when that is set, and the build's default
 * otherwise.
 */
#include "base/siteaddresses.h"

#include <QByteArray>
#include <QtGlobal>

namespace tevrin {
namespace {
QString FromEnvironment(const char* variable, const char* fallback) {
  // A variable that is set but empty still wins over the default.
  QString url =
      qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(fallback);
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}
}  // namespace

QString ChartSiteUrl() { return FromEnvironment("TEVRIN_CHART_URL", TEVRIN_DEFAULT_CHART_URL); }
QString MakerSiteUrl() { return FromEnvironment("TEVRIN_SITE_URL", TEVRIN_DEFAULT_SITE_URL); }

}  // namespace tevrin

#pragma once
#include <QString>

namespace tevrin {

// Base addresses: the build's default, overridden by the environment variables
// TEVRIN_CHART_URL and TEVRIN_SITE_URL. No trailing slash.
QString ChartSiteUrl();
QString MakerSiteUrl();

}  // namespace tevrin

/*
 * Gives the banner page's address on the maker's site and the script that styles the top document
 * the banner is shown in.
 */
#include "web/banner.h"

#include "base/siteaddresses.h"

namespace tevrin {

QString BannerPageUrl() { return MakerSiteUrl() + QStringLiteral("/reklama.html"); }

QString StyleBannerScript() {
  // Each step runs in its own try, so an error or a missing body skips only that step. A step
  // counts unless it returns false, and the script returns that count, from 0 to 5.
  return QStringLiteral(R"JS((function () {
  var steps = [
    function (d) { if (!("bgColor" in d)) return false; d.bgColor = "#acdde9"; },
    function (d) { d.body.style.overflowY = "hidden"; },
    function (d) { d.body.style.overflowX = "hidden"; },
    function (d) { if (d.body) { d.body.style.borderStyle = "none"; return true; } return false; },
    function (d) { if (d.body) { d.body.style.borderColor = "#6495ED"; return true; } return false; }
  ];
  var applied = 0;
  for (var i = 0; i < steps.length; ++i) {
    try {
      var d = window.top.document;
      if (d && steps[i](d) !== false) ++applied;
    } catch (e) {
    }
  }
  return applied;
})())JS");
}

}  // namespace tevrin

/*
 * Shows the banner pane only when a page has loaded (loaded_) and the window leaves it room
 * (room_), and forwards the site link's pointer and click events as signals.
 */
#include "app/gui/bannerpart.h"

#include "app/gui/accessiblecontrols.h"
#include "base/siteaddresses.h"
#include "scan/bundledsite.h"
#include "ui_TMainF.h"
#include "web/banner.h"
#include "web/gui/bannerview.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace tevrin {

BannerPart::BannerPart(Ui::TMainF& ui) : ui_(ui), banner_(std::make_unique<BannerView>(ui.sPanel1)) {
  // Watched only for Enter and Leave, which become linkEntered and linkLeft.
  ui_.LabelURL->installEventFilter(this);
  connect(ui_.LabelURL, &SiteLink::activated, this, &BannerPart::linkClicked);
  ui_.sPanel1->setAccessibleName(QStringLiteral("Баннер"));
  // The web engine gives a reader no text of the page; the pane says so.
  ui_.sPanel1->setAccessibleDescription(QStringLiteral(
      "Баннер сайта. Его текст программе чтения с экрана недоступен; сайт открывается по ссылке"));
}

BannerPart::~BannerPart() = default;

void BannerPart::navigateToBanner() {
  EnsureBundledMakerSite([] { QCoreApplication::processEvents(); });
  banner_->navigate(QUrl(BannerPageUrl()));
  // The page widget gets its accessible name only when the view has one.
  if (QWidget* page = banner_->view()) page->setAccessibleName(QStringLiteral("Страница баннера"));
}

void BannerPart::hidePane() {
  loaded_ = false;
  ui_.sPanel1->hide();
}

void BannerPart::showPane() {
  loaded_ = true;
  ui_.sPanel1->setVisible(!room_.isEmpty());
}

void BannerPart::setRoom(const QRect& room) {
  room_ = room;
  // An empty room keeps the last geometry and only hides the pane.
  if (!room.isEmpty()) ui_.sPanel1->setGeometry(room);
  ui_.sPanel1->setVisible(loaded_ && !room.isEmpty());
}
void BannerPart::stylePage() { banner_->styleBannerPage(); }

void BannerPart::underlineLink(bool underlined) { ui_.LabelURL->showUnderline(underlined); }

// The bundled site is started first, so the browser finds it; it stays up a
// while after the tool has closed.
void BannerPart::openSite() {
  EnsureBundledMakerSite();
  QDesktopServices::openUrl(QUrl(MakerSiteUrl()));
}

bool BannerPart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.LabelURL) {
    switch (event->type()) {
      case QEvent::Enter: emit linkEntered(); break;
      case QEvent::Leave: emit linkLeft(); break;
      default: break;
    }
  }
  // The filter never consumes an event.
  return QObject::eventFilter(watched, event);
}

}  // namespace tevrin

#include "app/gui/bannerpart.h"

#include "base/siteaddresses.h"
#include "scan/bundledsite.h"
#include "ui_TMainF.h"
#include "web/banner.h"
#include "web/gui/bannerview.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace tevrin {

BannerPart::BannerPart(Ui::TMainF& ui) : ui_(ui), banner_(std::make_unique<BannerView>(ui.sPanel1)) {
  ui_.LabelURL->installEventFilter(this);
}

BannerPart::~BannerPart() = default;

void BannerPart::navigateToBanner() {
  EnsureBundledMakerSite([] { QCoreApplication::processEvents(); });
  banner_->navigate(QUrl(BannerPageUrl()));
}

void BannerPart::hidePane() { ui_.sPanel1->hide(); }
void BannerPart::showPane() { ui_.sPanel1->show(); }
void BannerPart::stylePage() { banner_->styleBannerPage(); }

// The link's only styles: underlined under the pointer, plain otherwise.
void BannerPart::underlineLink(bool underlined) {
  QFont font = ui_.LabelURL->font();
  font.setUnderline(underlined);
  font.setBold(false);
  font.setItalic(false);
  ui_.LabelURL->setFont(font);
}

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
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) emit linkClicked();
        break;
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tevrin

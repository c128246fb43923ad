#pragma once
#include <QObject>
#include <QRect>

#include <memory>

class QLabel;
class QWidget;
namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

class BannerView;

// The maker's banner pane and the site link under the logo. The pane is
// hidden while a page loads and when it fails, shown when the page has come.
class BannerPart : public QObject {
  Q_OBJECT
 public:
  explicit BannerPart(Ui::TMainF& ui);
  ~BannerPart() override;

  BannerView& view() const { return *banner_; }

  void navigateToBanner();  // the bundled site is started first when it is ours
  void hidePane();
  void showPane();
  // Where the pane may go; an empty room hides even a loaded page until the
  // window is wide enough again.
  void setRoom(const QRect& room);
  void stylePage();

  void underlineLink(bool underlined);  // under the pointer
  void openSite();                      // in the desktop's browser

 signals:
  // The link under the pointer, away from it, clicked.
  void linkEntered();
  void linkLeft();
  void linkClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Ui::TMainF& ui_;
  std::unique_ptr<BannerView> banner_;
  QRect room_;
  bool loaded_ = false;  // a page is in the pane
};

}  // namespace tevrin

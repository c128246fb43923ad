#include "app/gui/mainlayout.h"

#include "ui_TMainF.h"

#include <algorithm>
#include <array>

namespace tevrin {
namespace {

constexpr int kLeftBoxWidth = 169;
constexpr int kPanelHeight = 92;
constexpr int kBannerWidth = 362;
constexpr int kNarrowestBanner = 120;  // narrower, the page is more cut than shown
constexpr int kButtonsEnd = 250;       // the panel's buttons and their line end here

// The left column below «Триколор», top to bottom; at the designed height of
// 416 these are its lengths. The link sits on the logo's bottom edge.
enum Piece {
  GapAboveLogo,
  Logo,
  GapAboveLine,
  Line,
  GapAboveBar,
  Bar,
  GapAboveScan,
  Scan,
  GapBelowScan,
  kPieces
};
constexpr std::array<int, kPieces> kDesigned = {4, 51, 6, 9, 24, 15, 6, 36, 8};
constexpr int kLinkHeight = 13;
constexpr int kSmallestLogo = 24;  // below it only the link is left

struct GiveWay {
  Piece piece;
  int smallest;
};
// What gives way first when the window is lower than designed, and how far:
// the room above the progress bar, the logo down to the link, the other gaps,
// then the scan group itself; the line goes last.
constexpr GiveWay kGiveWay[] = {
    {GapAboveBar, 2},  {Logo, kLinkHeight}, {GapAboveLine, 1}, {GapAboveLogo, 1}, {Line, 3},
    {GapBelowScan, 2}, {GapAboveScan, 2},   {Bar, 6},          {Scan, 22},        {Line, 0}};

void ArrangeLeftColumn(Ui::TMainF& ui, int height) {
  const int top = ui.CheckBoxTri->geometry().bottom() + 1;
  std::array<int, kPieces> length = kDesigned;
  int designed = 0;
  for (int piece : kDesigned) designed += piece;
  const int room = height - top;
  if (room >= designed) {
    // Taller: the scan group keeps its distance to the bottom edge.
    length[GapAboveLine] += room - designed;
  } else {
    int missing = designed - room;
    for (const GiveWay& step : kGiveWay) {
      const int taken = std::min(missing, std::max(0, length[step.piece] - step.smallest));
      length[step.piece] -= taken;
      missing -= taken;
    }
  }
  std::array<int, kPieces> at{};
  for (int piece = 0, y = top; piece < kPieces; y += length[piece], ++piece) at[piece] = y;

  ui.Image1->setGeometry(-7, at[Logo], 163, length[Logo]);
  ui.Image1->setVisible(length[Logo] >= kSmallestLogo);
  ui.LabelURL->setGeometry(38, at[Logo] + length[Logo] - kLinkHeight, 147, kLinkHeight);
  ui.Bevel4->setGeometry(10, at[Line], 153, length[Line]);
  ui.Bevel4->setVisible(length[Line] > 0);
  ui.ProgressBarReadCash->setGeometry(11, at[Bar], 152, length[Bar]);
  ui.BitBtnGo->setGeometry(12, at[Scan], 153, length[Scan]);
  const int icon = std::min(32, length[Scan] - 4);
  ui.BitBtnGo->setIconSize(QSize(icon, icon));
}

}  // namespace

BannerRoom ArrangeMainWindow(Ui::TMainF& ui, QSize client) {
  const int w = client.width();
  const int h = client.height();
  ui.GroupBox1->setGeometry(0, 0, kLeftBoxWidth, h);
  ArrangeLeftColumn(ui, h);

  const int tw = std::max(0, w - kLeftBoxWidth);
  ui.GroupBoxTabl->setGeometry(kLeftBoxWidth, 0, tw, h);
  ui.ListViewNew->setGeometry(2, 15, std::max(0, tw - 4), std::max(0, h - 15 - kPanelHeight - 2));
  const int pw = std::max(0, tw - 4);
  ui.Panel1->setGeometry(2, h - kPanelHeight - 2, pw, kPanelHeight);

  // The banner keeps the right edge and gives way to the buttons.
  const int bannerWidth = std::min(kBannerWidth, pw - kButtonsEnd);
  BannerRoom room;
  if (bannerWidth >= kNarrowestBanner) room.bounds = QRect(pw - bannerWidth, 0, bannerWidth, kPanelHeight);
  const QRect line = ui.Bevel3->geometry();
  const int lineRoom = room.bounds.isEmpty() ? 68 : room.bounds.left() - line.left();
  ui.Bevel3->setGeometry(line.left(), line.top(), std::clamp(lineRoom, 2, 68), line.height());
  return room;
}

}  // namespace tevrin

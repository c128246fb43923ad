/*
 * Checks the SVG pictures in the image resource and the turning badge animation by reading pixels
 * back. Each pixel is sorted into a coarse hue, and a table of pictures gives for each one its
 * size, fixed points that must show a given hue and the least share of the picture each hue must
 * fill. One test compares the resource's file list with the table, another renders every entry and
 * checks it against its probes and shares. The badge tests check the frame images, that the frame
 * steps only while active and events run, and that the badge is drawn centred.
 */
#include "app/gui/pictures.h"
#include "scan/gui/badgeanimation.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>
#include <QtTest>

#include <vector>

using namespace tevrin;

namespace {

// HueName indexes its array by this enum's value, so the two lists must keep the same order and
// length.
enum class Hue { Clear, White, Dark, Red, Yellow, Green, Cyan, Blue, Other };

const char* HueName(Hue h) {
  static const char* names[] = {"clear", "white", "dark", "red", "yellow", "green", "cyan", "blue", "other"};
  return names[static_cast<int>(h)];
}

// Coarse colour class of a pixel, enough to tell the drawn shapes apart.
Hue Classify(QRgb px) {
  // Mostly transparent pixels count as clear before any colour is judged.
  if (qAlpha(px) < 64) return Hue::Clear;
  // qUnpremultiply divides the colour channels by alpha, so a half-transparent edge is judged by
  // its own colour rather than a darkened one.
  const QColor c = QColor::fromRgb(qUnpremultiply(px));
  const int h = c.hsvHue(), s = c.hsvSaturation(), v = c.value();
  // Dark and low-saturation pixels are caught first; a grey has saturation near zero, so the hue
  // ranges below are only reached by coloured pixels.
  if (v < 100) return Hue::Dark;
  if (s < 50) return v > 200 ? Hue::White : Hue::Other;
  // The ranges leave gaps (15–40, 70–80, 160–170, 260–340) that fall through to Other, so a probe
  // on orange or purple never matches a named hue.
  if (h < 15 || h >= 340) return Hue::Red;
  if (h >= 40 && h < 70) return Hue::Yellow;
  if (h >= 80 && h < 160) return Hue::Green;
  if (h >= 170 && h < 200) return Hue::Cyan;
  if (h >= 200 && h < 260) return Hue::Blue;
  return Hue::Other;
}

// Drawn as the window draws it.
QImage Render(const QString& path, QSize size) { return SvgPixmap(path, size).toImage(); }

// Counts the pixels of the whole image that classify as the given hue.
int Count(const QImage& img, Hue hue) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += Classify(img.pixel(x, y)) == hue;
  return n;
}

// A point of the rendered picture that must classify as the given hue.
struct Probe {
  QPoint at;
  Hue hue;
};
struct Share {
  Hue hue;
  int minPercent;  // of all pixels of the picture
};
// One resource file by name, the size it is declared and drawn at, and its checks; either list may
// be empty.
struct Picture {
  const char* name;
  QSize size;
  std::vector<Probe> probes;
  std::vector<Share> shares;
};

const std::vector<Picture>& Pictures() {
  using H = Hue;
  // Built once on first call; the order does not matter, since the resource check sorts both
  // lists.
  static const std::vector<Picture> pictures = {
      {"tv.svg",
       {12, 12},
       {{{0, 0}, H::Clear}, {{11, 0}, H::Clear}, {{0, 11}, H::Clear}, {{6, 7}, H::Cyan}, {{5, 6}, H::Cyan}},
       {{H::Cyan, 25}, {H::Dark, 20}}},
      {"free.svg",
       {12, 12},
       {{{0, 0}, H::Clear}, {{11, 11}, H::Clear}, {{6, 6}, H::Green}},
       {{H::Green, 40}}},
      {"paid.svg",
       {12, 12},
       {{{0, 0}, H::Clear}, {{11, 11}, H::Clear}, {{2, 6}, H::Red}},
       {{H::Red, 35}, {H::White, 5}}},
      {"flag_rus.svg", {18, 12}, {{{9, 1}, H::White}, {{9, 6}, H::Blue}, {{9, 10}, H::Red}}, {}},
      {"flag_ukr.svg", {18, 12}, {{{9, 2}, H::Blue}, {{9, 9}, H::Yellow}}, {{H::Blue, 45}, {H::Yellow, 45}}},
      {"flag_bel.svg",
       {18, 12},
       {{{12, 3}, H::Red}, {{12, 10}, H::Green}, {{1, 6}, H::Red}, {{0, 4}, H::White}},
       {{H::Red, 45}, {H::Green, 20}, {H::White, 5}}},
      {"btn_scan.svg",
       {32, 32},
       {{{0, 0}, H::Clear}, {{31, 0}, H::Clear}, {{0, 31}, H::Clear}},
       {{H::Dark, 10}}},
      {"btn_export.svg",
       {32, 32},
       {{{31, 31}, H::Clear}, {{0, 31}, H::Clear}, {{16, 26}, H::White}},
       {{H::Green, 15}, {H::White, 15}}},
      {"btn_save.svg",
       {32, 32},
       {{{0, 0}, H::Clear}, {{31, 0}, H::Clear}, {{16, 8}, H::Green}},
       {{H::Green, 15}}},
      {"btn_compare.svg",
       {32, 32},
       {{{0, 0}, H::Clear}, {{31, 31}, H::Clear}, {{3, 20}, H::Yellow}},
       {{H::Yellow, 8}}},
      {"logo.svg", {300, 75}, {{{0, 0}, H::Clear}, {{299, 74}, H::Clear}}, {{H::Blue, 30}}},
      {"check.svg", {12, 12}, {{{0, 0}, H::Clear}, {{11, 11}, H::Clear}}, {{H::Blue, 10}}},
      {"combo_arrow.svg",
       {7, 4},
       {{{3, 0}, H::Dark}, {{0, 3}, H::Clear}, {{6, 3}, H::Clear}},
       {{H::Dark, 30}}},
      {"app_icon.svg",
       {64, 64},
       {{{0, 0}, H::Clear}, {{63, 63}, H::Clear}, {{50, 15}, H::Blue}},
       {{H::Blue, 20}}},
  };
  return pictures;
}

}  // namespace

class TstGuiArt : public QObject {
  Q_OBJECT
 private slots:
  // The pictures live in the static window library, whose resource object the
  // linker keeps only when it is named.
  void initTestCase() { Q_INIT_RESOURCE(images); }

  void resourceHoldsEveryPicture() {
    QStringList expected;
    for (const Picture& pic : Pictures()) expected << QString::fromLatin1(pic.name);
    QStringList present = QDir(":/images").entryList(QDir::Files);
    expected.sort();
    present.sort();
    // An exact comparison: a file in the resource that the table lacks fails just as a missing one
    // does.
    QCOMPARE(present, expected);
  }

  void picturesRenderAsDrawn() {
    for (const Picture& pic : Pictures()) {
      const QString path = QStringLiteral(":/images/") + QString::fromLatin1(pic.name);
      QSvgRenderer r(path);
      QVERIFY2(r.isValid(), pic.name);
      // The SVG's own declared size must equal the table's, so the pictures are drawn without
      // scaling.
      QCOMPARE(r.defaultSize(), pic.size);
      QCOMPARE(SvgPixmap(path, pic.size).size(), pic.size);
      // The icon must hold exactly one size, the one it was made for.
      QCOMPARE(SvgIcon(path, pic.size).availableSizes(), QList<QSize>{pic.size});

      const QImage img = Render(path, pic.size);
      for (const Probe& probe : pic.probes) {
        const Hue got = Classify(img.pixel(probe.at));
        QVERIFY2(got == probe.hue, qPrintable(QStringLiteral("%1 at (%2,%3): %4, expected %5")
                                                  .arg(pic.name)
                                                  .arg(probe.at.x())
                                                  .arg(probe.at.y())
                                                  .arg(HueName(got), HueName(probe.hue))));
      }
      const int all = pic.size.width() * pic.size.height();
      for (const Share& share : pic.shares) {
        // Integer division truncates: on a 12x12 picture, 36 green pixels give 100*36/144 = 25
        // percent.
        const int percent = 100 * Count(img, share.hue) / all;
        QVERIFY2(percent >= share.minPercent, qPrintable(QStringLiteral("%1: %2% %3, expected at least %4%")
                                                             .arg(pic.name)
                                                             .arg(percent)
                                                             .arg(HueName(share.hue))
                                                             .arg(share.minPercent)));
      }
    }
  }

  void missingPictureDrawsNothing() {
    QVERIFY(SvgPixmap(QStringLiteral(":/images/none.svg"), QSize(12, 12)).isNull());
    QVERIFY(SvgIcon(QStringLiteral(":/images/none.svg"), QSize(12, 12)).isNull());
    // A valid picture with an empty size also yields a null pixmap.
    QVERIFY(SvgPixmap(QStringLiteral(":/images/tv.svg"), QSize()).isNull());
  }

  void badgeFramesFormATurningClip() {
    QCOMPARE(BadgeAnimation::kFrameCount, 13);
    for (int k = 0; k < BadgeAnimation::kFrameCount; ++k) {
      const QImage f = BadgeAnimation::frame(k);
      QCOMPARE(f.size(), QSize(60, 39));
      QCOMPARE(Classify(f.pixel(0, 0)), Hue::Clear);
      QCOMPARE(Classify(f.pixel(59, 38)), Hue::Clear);
      // Each frame must differ from the next, including the last from frame 0, as the clip wraps
      // around.
      QVERIFY2(f != BadgeAnimation::frame((k + 1) % BadgeAnimation::kFrameCount),
               qPrintable(QString::number(k)));
    }
    // Indices outside 0..kFrameCount-1 give a null image on both sides.
    QVERIFY(BadgeAnimation::frame(-1).isNull());
    QVERIFY(BadgeAnimation::frame(BadgeAnimation::kFrameCount).isNull());

    // Face on, the badge fills most of the frame in blue; half a turn later
    // the back shows, darker, and a quarter turn shows it nearly edge-on.
    const QImage front = BadgeAnimation::frame(0), back = BadgeAnimation::frame(6);
    // More than a third of the 60x39 frame, that is over 780 of 2340 pixels, must be blue.
    QVERIFY(Count(front, Hue::Blue) > 60 * 39 / 3);
    // Frame 3 of 13 is about a quarter turn, where the badge is thin and the clear area more than
    // doubles.
    QVERIFY(Count(BadgeAnimation::frame(3), Hue::Clear) > 2 * Count(front, Hue::Clear));
    // Gray is weighted by alpha, so transparent pixels add nothing and only the visible badge
    // counts.
    auto brightness = [](const QImage& img) {
      qint64 sum = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += qGray(img.pixel(x, y)) * qAlpha(img.pixel(x, y));
      return sum;
    };
    QVERIFY(brightness(back) < brightness(front));
  }

  void badgeStepsOnlyWhileActive() {
    BadgeAnimation anim;
    anim.resize(164, 39);
    anim.show();
    QVERIFY(!anim.isActive());
    // Waiting runs the event loop, so an inactive badge staying at frame 0 shows no timer is
    // running.
    QTest::qWait(3 * BadgeAnimation::kFrameIntervalMs);
    QCOMPARE(anim.currentFrame(), 0);

    // The timer only fires while events are processed: a busy GUI thread
    // keeps the badge still.
    anim.setActive(true);
    QVERIFY(anim.isActive());
    // msleep blocks the thread without processing events, so an active timer cannot fire either.
    QThread::msleep(3 * BadgeAnimation::kFrameIntervalMs);
    QCOMPARE(anim.currentFrame(), 0);

    // sawLast latches once the last frame is seen; the wait ends only when the frame is back at 0
    // after that, proving a full wrap within ten seconds.
    bool sawLast = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
          sawLast = sawLast || anim.currentFrame() == BadgeAnimation::kFrameCount - 1;
          return sawLast && anim.currentFrame() == 0;
        },
        10000));

    // The stop is made away from frame 0, so a frozen frame is told apart from a reset one.
    QVERIFY(QTest::qWaitFor([&] { return anim.currentFrame() != 0; }, 5000));
    anim.setActive(false);
    QVERIFY(!anim.isActive());
    const int stoppedAt = anim.currentFrame();
    QTest::qWait(3 * BadgeAnimation::kFrameIntervalMs);
    QCOMPARE(anim.currentFrame(), stoppedAt);

    anim.setActive(true);
    // Turning the badge on again restarts from frame 0, not from where it stopped.
    QCOMPARE(anim.currentFrame(), 0);
  }

  void badgeIsDrawnCentredOnAClearBackground() {
    BadgeAnimation anim;
    anim.resize(164, 39);
    QImage img(anim.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    anim.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(Classify(img.pixel(5, 19)), Hue::Clear);
    QCOMPARE(Classify(img.pixel(158, 19)), Hue::Clear);
    // The widget is 164 wide with centre 82, so a centred 60-wide badge spans x 52 to 112: 62 and
    // 102 fall on it, 5 and 158 outside, on the middle row 19 of 39.
    QCOMPARE(Classify(img.pixel(82 - 20, 19)), Hue::Blue);
    QCOMPARE(Classify(img.pixel(82 + 20, 19)), Hue::Blue);
  }
};

QTEST_MAIN(TstGuiArt)
#include "tst_gui_art.moc"

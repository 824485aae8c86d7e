// LcdScreen drawn for real under the X server: each screen is rendered to an image (kept as a
// PNG under artifacts/ in the build tree to look at) and checked for its texts, its panel
// colours and its blinking.
#include "panel/ui/screen/lcd_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <functional>
#include <set>
#include <string>

#include "panel/ui/panel_root.h"
#include "panel/ui/screen/lcd_painter.h"
#include "panel/ui/shell_bridge/ptt_binding.h"
#include "shell/ptt/ptt_catalog.h"
#include "support/fakes/manual_time.h"
#include "support/program/widget_artifact.h"

namespace kestrel::panel {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "lcd_screen_test";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

const TunedChannel kPh1{.freq = "", .freq_khz = 460500, .label = "PH1 COMM"};
const TunedChannel kSecure{.freq = "462.125",
                           .freq_khz = 462125,
                           .label = "PH4 FCSO",
                           .secure = true,
                           .authorized = false};

// Bands of the 168 x 108 LCD: top line, body and foot (inside the 7/8 px padding).
const QRect kTopBand(8, 7, 152, 12);
const QRect kBodyBand(8, 19, 152, 70);
const QRect kFootBand(8, 89, 152, 12);

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (test(image.pixelColor(x, y))) ++count;
    }
  }
  return count;
}

// Lit text, small type at its reduced opacity included; the panel and text at the 12 % of a
// blink's dim half stay far below.
bool isLit(QColor c) {
  return c.red() > 110 && c.green() > 60 && c.blue() < 90;
}

// The full amber of large text, which the offline panel's dim amber never reaches.
bool isBright(QColor c) {
  return c.red() > 200 && c.green() > 120 && c.blue() < 110;
}

// Mean of one channel over an area.
double mean(const QImage& image, const QRect& area, int (QColor::*channel)() const) {
  double sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) sum += (image.pixelColor(x, y).*channel)();
  }
  return sum / (area.width() * area.height());
}

// Every label the LCD's hints can carry for a catalog binding: the shell's catalog and the
// panel's own, each also with the mark of a key heard only over X11 windows.
std::set<std::string> catalogLabels() {
  std::set<std::string> labels;
  for (const auto& entry : shell::ptt_catalog()) labels.insert(entry.label);
  for (const auto& entry : DEFAULT_PTT_CATALOG) labels.insert(entry.label);
  for (const std::string& label : std::set<std::string>(labels)) labels.insert(label + "/X11");
  return labels;
}

// The LCD painted straight into an image, not blinking.
QImage paintedLcd(const RenderedScreen& screen) {
  QImage image(LcdScreen::kPlace.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintLcd(painter, image.size(), screen, {}, 1);
  return image;
}

class LcdScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { app(); }

  // Renders `state` at the current manual time and keeps the picture as artifacts/lcd_<name>.png
  // (and a 4x enlargement beside it).
  QImage draw(const std::string& name, const ScreenState& state, bool reducedMotion = true) {
    LcdScreen lcd(LcdScreen::Options{.clock = &time, .reducedMotion = reducedMotion});
    lcd.setState(state);
    return drawWidget(name, lcd);
  }

  QImage drawWidget(const std::string& name, LcdScreen& lcd) {
    return kestrel::testing::saveWidgetArtifact(lcd, KESTREL_ARTIFACT_DIR,
                                                "lcd_" + QString::fromStdString(name), 4);
  }

  testing::ManualTime time;
};

TEST_F(LcdScreenTest, SitsAtTheScreenHotspotOfTheRadio) {
  PanelRoot root;
  root.resize(240, 620);
  ASSERT_NE(root.lcd(), nullptr);
  EXPECT_EQ(QRect(root.lcd()->mapTo(&root, QPoint(0, 0)), root.lcd()->size()),
            QRect(26, 174, 168, 108));
}

TEST_F(LcdScreenTest, IdleShowsTopLineBodyAndFootInAmberOverADarkPanel) {
  const QImage image = draw("idle", IdleScreen{kPh1, "unit 12", "T"});
  ASSERT_EQ(image.size(), QSize(168, 108));
  EXPECT_GT(countPixels(image, kTopBand, isLit), 15);
  EXPECT_GT(countPixels(image, kBodyBand, isLit), 300);
  EXPECT_GT(countPixels(image, kFootBand, isLit), 40);
  // The panel itself is dark and opaque inside its rounded corners.
  EXPECT_LT(mean(image, QRect(2, 40, 4, 20), &QColor::red), 40);
  EXPECT_EQ(image.pixelColor(84, 54).alpha(), 255);
  EXPECT_LT(image.pixelColor(0, 0).alpha(), 255);
}

TEST_F(LcdScreenTest, DifferentStatesDrawDifferentWords) {
  const QImage rx = draw("rx", RxScreen{kPh1, "adam 12", false});
  const QImage tx = draw("tx", TxScreen{kPh1, 12, false, "T"});
  EXPECT_NE(rx, tx);
  // The body's main line, "RX" or "TX", differs while the top line (the channel) is alike.
  EXPECT_NE(rx.copy(kBodyBand), tx.copy(kBodyBand));
  EXPECT_EQ(rx.copy(kTopBand), tx.copy(kTopBand));
}

TEST_F(LcdScreenTest, PanelModifiersColourThePanel) {
  const QRect background(60, 30, 48, 4);  // above the body's text, below the top line
  const QImage normal = draw("denied", DeniedScreen{kPh1, "busy"});
  const QImage emergency = draw("emergency", EmergencyScreen{kPh1, true, "unit 12"});
  const QImage offline = draw("offline", OfflineScreen{460125});

  // Emergency: a warmer, redder background; offline: a darker one.
  EXPECT_GT(mean(emergency, background, &QColor::red), mean(normal, background, &QColor::red) + 5);
  EXPECT_LT(mean(offline, background, &QColor::red), mean(normal, background, &QColor::red));

  // Offline text is the dim amber, never the lit one, and carries no glow.
  EXPECT_EQ(countPixels(offline, offline.rect(), isBright), 0);
  EXPECT_GT(countPixels(offline, kBodyBand,
                        [](QColor c) { return c.red() > 100 && c.red() < 160 && c.blue() < 40; }),
            100);
}

TEST_F(LcdScreenTest, SecureFlagAndMenuSelection) {
  const QImage idle = draw("idle_secure", IdleScreen{kSecure, "unit 12", "T"});
  // The lock and "NO ACCESS" at the right of the top line.
  EXPECT_GT(countPixels(idle, QRect(100, 7, 60, 12), isLit), 15);

  const QImage menu = draw("menu", MenuScreen{{.volumePct = 80,
                                               .device = "default",
                                               .pttBind = "T",
                                               .presetLabel = "PH1 COMM",
                                               .selected = "ptt"}});
  // The selected row is an amber band; the others are amber text on the dark panel.
  int fullestRow = 0;
  int fullestCount = 0;
  for (int y = kBodyBand.top(); y < kBodyBand.bottom(); ++y) {
    const int count = countPixels(menu, QRect(8, y, 152, 1), isLit);
    if (count > fullestCount) {
      fullestCount = count;
      fullestRow = y;
    }
  }
  EXPECT_GT(fullestCount, 90);
  // Four rows of 15 px centred in the body: the third one is selected.
  const int rowsTop = kBodyBand.top() + (70 - 60) / 2;
  EXPECT_GE(fullestRow, rowsTop + 30);
  EXPECT_LT(fullestRow, rowsTop + 45);
}

TEST_F(LcdScreenTest, FlashingBodyAndWarningFootBlinkUnlessMotionIsReduced) {
  const ScreenState blocked = BlockedScreen{"no_channel"};
  const ScreenState warning = TxScreen{kPh1, 41, false, "T"};
  for (bool reduced : {false, true}) {
    LcdScreen flashing(LcdScreen::Options{.clock = &time, .reducedMotion = reduced});
    LcdScreen warned(LcdScreen::Options{.clock = &time, .reducedMotion = reduced});
    flashing.setState(blocked);
    warned.setState(warning);
    const std::string suffix = reduced ? "_reduced" : "";
    const QImage bodyOn = drawWidget("blocked_on" + suffix, flashing);
    const QImage footOn = drawWidget("tot_on" + suffix, warned);
    time.advance(300);  // into the dim half of the 450 ms period
    const QImage bodyDim = drawWidget("blocked_dim" + suffix, flashing);
    const QImage footDim = drawWidget("tot_dim" + suffix, warned);
    time.advance(200);  // 500 ms: lit again
    const QImage bodyAgain = drawWidget("blocked_again" + suffix, flashing);

    const int lit = countPixels(bodyOn, kBodyBand, isLit);
    EXPECT_GT(lit, 150);
    EXPECT_GT(countPixels(footOn, kFootBand, isLit), 20);
    if (reduced) {
      EXPECT_EQ(bodyDim, bodyOn);
      EXPECT_EQ(footDim, footOn);
    } else {
      EXPECT_EQ(countPixels(bodyDim, kBodyBand, isLit), 0);
      EXPECT_EQ(countPixels(footDim, kFootBand, isLit), 0);
      // Only the part that blinks changes: the warning's body (clear of the foot's glow) stays.
      const QRect bodyClearOfFoot(8, 19, 152, 62);
      EXPECT_EQ(footDim.copy(bodyClearOfFoot), footOn.copy(bodyClearOfFoot));
      EXPECT_EQ(bodyAgain, bodyOn);
    }
  }
}

TEST_F(LcdScreenTest, EveryTalkHintFitsTheFootWholeForEveryCatalogBindingInEveryMode) {
  const QFontMetricsF metrics(lcdFootFont());
  const qreal width = lcdLineWidth(LcdScreen::kPlace.size());
  ASSERT_EQ(width, 152);
  for (const std::string& label : catalogLabels()) {
    for (const TalkMode mode : {TalkMode::Toggle, TalkMode::Hold, TalkMode::TapOrHold}) {
      for (const ScreenState& state : {ScreenState(IdleScreen{kPh1, "unit 12", label, mode}),
                                       ScreenState(TxScreen{kPh1, 12, false, label, mode})}) {
        const RenderedScreen screen = renderScreen(state);
        const QString shown = shownFoot(screen, width);
        const QString full = QString::fromStdString(screen.foot).toUpper();
        const std::string name = std::string(screenKind(state)) + ", " + talk_mode_name(mode) +
                                 ", " + label + ": " + shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << name;
        // The full wording stays wherever it fits.
        if (metrics.horizontalAdvance(full) <= width) {
          EXPECT_EQ(shown, full) << name;
        }
      }
    }
  }
  // The hints the LCD used to cut, and one that always fitted.
  EXPECT_EQ(shownFoot(renderScreen(IdleScreen{kPh1, "U1", "F13/X11"}), width), "F13/X11 TO TALK");
  EXPECT_EQ(shownFoot(renderScreen(TxScreen{kPh1, 1, false, "F14"}), width), "PRESS F14 TO STOP");
  EXPECT_EQ(shownFoot(renderScreen(IdleScreen{kPh1, "U1", "T/X11"}), width), "PRESS T/X11 TO TALK");
}

TEST_F(LcdScreenTest, TheFootDrawsTheWordingThatFitsAndHoldModeReadsHold) {
  RenderedScreen tooLong = renderScreen(IdleScreen{kPh1, "unit 12", "F13/X11"});
  RenderedScreen fitting = tooLong;
  fitting.foot = "F13/X11 TO TALK";
  fitting.footShorter.clear();
  EXPECT_EQ(paintedLcd(tooLong), paintedLcd(fitting));

  // Kept as artifacts to look at: hold mode idle and on the air with a long label.
  const QImage idle = draw("idle_hold", IdleScreen{kPh1, "unit 12", "MOUSE4/X11", TalkMode::Hold});
  const QImage tx = draw("tx_hold", TxScreen{kPh1, 12, false, "MOUSE4/X11", TalkMode::Hold});
  draw("idle_tap_or_hold", IdleScreen{kPh1, "unit 12", "F13/X11", TalkMode::TapOrHold});
  EXPECT_GT(countPixels(idle, kFootBand, isLit), 40);
  EXPECT_GT(countPixels(tx, kFootBand, isLit), 40);
}

}  // namespace
}  // namespace kestrel::panel

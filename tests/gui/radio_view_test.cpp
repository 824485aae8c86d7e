// The radio as the user sees and operates it, drawn and driven for real under the X server:
// screenshots of the whole overlay in its main states (kept as PNGs under artifacts/), the
// controls' presses reaching the controller's handlers, the drag seam, and the hit rect the
// faceplate reports on its way out of view and back.
#include "panel/ui/faceplate/radio_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "panel/platform/qt/qt_timers.h"
#include "panel/ui/controls/buttons/emergency_button.h"
#include "panel/ui/controls/buttons/nav_cluster.h"
#include "panel/ui/controls/buttons/ptt_key.h"
#include "panel/ui/controls/face_button.h"
#include "panel/ui/controls/keypad/keypad.h"
#include "panel/ui/controls/knobs/knobs.h"
#include "panel/ui/panel_root.h"
#include "support/fakes/fake_command_channel.h"
#include "support/fakes/manual_time.h"
#include "support/program/qt_wait.h"
#include "support/program/widget_artifact.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::waitFor;

// Created on the first call and shared by the tests that follow, since Qt allows one application
// object at a time. argc and argv are static because QApplication keeps referring to them for as
// long as it lives.
QApplication& app() {
  static int argc = 1;
  static char name[] = "radio_view_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: widgets Qt keeps for itself would outlive the statics they need.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

// The text and the number name the same frequency, "460.500" and 460500 kHz, so a screen may draw
// from either and still agree.
const TunedChannel kPh1{.freq = "460.500", .freq_khz = 460500, .label = "PH1 COMM"};

// The common starting point, returned by value so that a test can change its own copy. micLive is
// on because the lamp check expects the amber MIC lamp in this state.
RadioViewModel idle() {
  RadioViewModel m;
  m.screen = IdleScreen{kPh1, "UNIT 12", "T"};
  m.micLive = true;
  return m;
}

// Stands in for the window's drag and only counts the requests. The point it is given is ignored:
// the tests ask whether a drag began, not where.
struct DragRecorder : WindowDragger {
  void startDrag(int, int) override { ++drags; }
  int drags = 0;
};

// The area is read in the image's own pixels. QRect's bottom() and right() are the last row and
// column inside it, hence `<=`, and a true test adds 1 to the count.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += test(image.pixelColor(x, y));
  }
  return count;
}

// The three lamp tests cannot overlap: red needs green below 110, amber needs green above 120, and
// the green test needs red below 120. Loosening one of these limits could let one lamp pass for
// another.
bool isRed(QColor c) {
  return c.red() > 200 && c.green() < 110 && c.blue() < 110;
}
bool isGreen(QColor c) {
  return c.green() > 160 && c.red() < 120 && c.blue() < 170;
}
bool isAmber(QColor c) {
  return c.red() > 200 && c.green() > 120 && c.green() < 210 && c.blue() < 90;
}
// The orange glow, also where the chassis' dark drop shadow lies over it.
bool isOrange(QColor c) {
  // The test compares channels with each other because a shadow darkens them together and leaves
  // their ratio. A dim (60, 25, 10) still passes: 60 is at least 50 and more than twice 25, and 25
  // is above 10. The alpha floor drops pixels that are nearly see-through.
  return c.alpha() > 20 && c.red() >= 50 && c.red() > 2 * c.green() && c.green() > c.blue();
}

const QRect kLamps(24, 520, 172, 16);
// Covers x 26 to 193 and y 174 to 281. Its middle, (110, 228), is the point the tests use to press
// on the screen.
const QRect kLcd(26, 174, 168, 108);

// A real view on screen whose handlers write what they receive into `calls`, in order and as text.
// Tests change `model`, show it, send pointer or key events and compare the list. GoogleTest
// builds a new fixture for each test, so no call, time or model carries over.
class RadioViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed points in these tests are coordinates within this 240 by 620 frame, so another
    // size would move the parts away from under them.
    view.resize(240, 620);
    view.setHandlers({
        .onEntryChange =
            [this](const std::string& digits) {
              // Apart from recording, this handler puts the typed digits back into the model and
              // shows it again, so the next key finds the entry so far: 4, then 46, then 461. The
              // other handlers leave the model alone.
              calls.push_back("entry " + digits);
              model.entry = digits;
              view.show(model);
            },
        .onTune = [this](const std::string& f) { calls.push_back("tune " + f); },
        .onEntryInvalid = [this] { calls.push_back("invalid"); },
        .onPttToggle = [this] { calls.push_back("ptt"); },
        .onEmergencyActivate = [this] { calls.push_back("emergency on"); },
        .onEmergencyCancel = [this] { calls.push_back("emergency off"); },
        .onVolumeChange = [this](double v) { calls.push_back("volume " + std::to_string(v)); },
        .onPresetSelect = [this](int i) { calls.push_back("preset " + std::to_string(i)); },
        .onNavUp = [this] { calls.push_back("up"); },
        .onNavDown = [this] { calls.push_back("down"); },
        .onNavLeft = [this] { calls.push_back("left"); },
        .onNavRight = [this] { calls.push_back("right"); },
        .onNavSelect = [this] { calls.push_back("select"); },
        .onMenuToggle = [this] { calls.push_back("menu"); },
        .onNavBack = [this] { calls.push_back("back"); },
        .onScreenClick = [this] { calls.push_back("screen"); },
    });
    // RadioView's own show takes a model and hides QWidget's show of the same name, which is why
    // the call that puts the window on screen has to name the base class.
    view.show(model);
    // Shown, as the overlay is: input reaches only widgets on screen.
    view.QWidget::show();
    // The X server maps a window some time after show returns. If it never does, the fatal failure
    // here makes GoogleTest skip the test's body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }

  // The whole overlay as the window would show it, kept as artifacts/radio_<name>.png.
  QImage shot(const std::string& name, const RadioViewModel& m) {
    // The view goes on showing `m` after the picture is taken, so later clicks in the same test
    // act on this state.
    view.show(m);
    return kestrel::testing::saveWidgetArtifact(view, KESTREL_ARTIFACT_DIR,
                                                "radio_" + QString::fromStdString(name), 2);
  }

  // mapTo climbs through the parents in between, so this works for nested controls such as a key
  // inside the keypad, as long as the view is an ancestor.
  QPoint centreOf(QWidget* w) { return w->mapTo(&view, w->rect().center()); }

  // Pointer events as the window delivers them: to the widget under the pointer.
  QWidget* under(QPoint at) {
    // childAt gives null where no child covers the point, and the view itself then takes the
    // event.
    QWidget* target = view.childAt(at);
    return target ? target : &view;
  }
  // QTest hands the event straight to a widget, so nothing grabs the pointer as a real press
  // would. The pressed widget is remembered here, and moveTo and release go on sending to it even
  // when the point has left it.
  void press(QPoint at) {
    QWidget* target = under(at);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&view, at));
    grabbed = target;
  }
  void moveTo(QPoint at) {
    QWidget* target = grabbed ? grabbed.data() : under(at);
    // No button causes the move, yet the left one is listed as held: that pair is how Qt describes
    // a move during a press, and it sets this event apart from the hover in cursorAt.
    QMouseEvent move(QEvent::MouseMove, QPointF(target->mapFrom(&view, at)),
                     QPointF(view.mapToGlobal(at)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
  }
  void release(QPoint at) {
    // The remembered widget is read before it is cleared. Without the clearing, the next move
    // would still go to the old control.
    QWidget* target = grabbed ? grabbed.data() : under(at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&view, at));
    grabbed = nullptr;
  }
  void click(QPoint at) {
    press(at);
    release(at);
  }
  // A press and a move at `at`: whether the window was dragged.
  bool drags(QPoint at) {
    // The difference is taken from the count before the press, so drags made earlier in the test
    // do not matter. The release ends the gesture and leaves the next press a fresh start.
    const int before = dragger.drags;
    press(at);
    moveTo(at + QPoint(6, 6));
    release(at + QPoint(6, 6));
    return dragger.drags > before;
  }
  // The pointer's shape as it rests at `at`, after it got there by a move.
  Qt::CursorShape cursorAt(QPoint at) {
    // A shape may depend on where in the widget the pointer is, so the hover is delivered before
    // the cursor is read. For a widget with no cursor of its own, cursor() gives its parent's.
    QWidget* target = under(at);
    QMouseEvent hover(QEvent::MouseMove, QPointF(target->mapFrom(&view, at)),
                      QPointF(view.mapToGlobal(at)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &hover);
    return target->cursor().shape();
  }

  // A QPointer turns null by itself if the pressed widget is deleted during the gesture, and
  // moveTo and release then fall back to the widget under the point.
  QPointer<QWidget> grabbed;

  // Members are built in the order they are declared, so this line has to stay above the view.
  QApplication& application = app();  // before any widget
  // Serves the view as both its timers and its clock, so a test passes 1.5 s of holding by calling
  // advance rather than by waiting. It and the dragger are declared before the view, which holds
  // pointers to them, and so they outlive it.
  testing::ManualTime time;
  DragRecorder dragger;
  std::vector<HitRect> hitRects;
  // quitApp records the request and does not call the function it is given, so the test process
  // keeps running. With reducedMotion the radio hides and returns in one step.
  RadioView view{{
      .setHitRect = [this](const HitRect& r) { hitRects.push_back(r); },
      .quitApp = [this](std::function<void(bool)>) { calls.push_back("quit"); },
      .dragger = &dragger,
      .reducedMotion = true,
      .timers = &time,
      .clock = &time,
  }};
  RadioViewModel model = idle();
  std::vector<std::string> calls;
};

TEST_F(RadioViewTest, ScreenshotsOfTheMainStates) {
  const QImage idleShot = shot("idle", idle());

  RadioViewModel rx = idle();
  // Both the screen and the flag are set, because the view takes them as separate fields: the
  // screen for the LCD, the flags for parts such as the lamps.
  rx.screen = RxScreen{kPh1, "DEMO-3", false};
  rx.rxActive = true;
  const QImage rxShot = shot("rx", rx);

  RadioViewModel tx = idle();
  tx.screen = TxScreen{kPh1, 42, false, "T"};
  tx.txActive = true;
  tx.ptt = true;
  const QImage txShot = shot("tx_tot", tx);

  RadioViewModel emergency = idle();
  emergency.screen = EmergencyScreen{kPh1, true, "UNIT 12"};
  emergency.emergencyActive = emergency.emergencyLamp = true;
  const QImage emergencyShot = shot("emergency", emergency);

  // Built from a blank model and not from idle(), so micLive is not switched on, and the last lamp
  // check can expect no amber at all.
  RadioViewModel offline;
  offline.screen = OfflineScreen{460500};
  const QImage offlineShot = shot("offline", offline);

  RadioViewModel menu = idle();
  menu.screen = MenuScreen{{80, "DEFAULT", "T", "PH1 COMM", "volume"}};
  shot("menu", menu);

  // Lamps: each lit in its own colour only in its own state.
  EXPECT_EQ(countPixels(idleShot, kLamps, isRed), 0);
  EXPECT_EQ(countPixels(idleShot, kLamps, isGreen), 0);
  EXPECT_GT(countPixels(idleShot, kLamps, isAmber), 6) << "MIC lit while the microphone is live";
  EXPECT_GT(countPixels(txShot, kLamps, isRed), 6);
  EXPECT_GT(countPixels(rxShot, kLamps, isGreen), 6);
  EXPECT_EQ(countPixels(offlineShot, kLamps, isAmber), 0);

  // Outside the radio's outline the overlay is see-through.
  for (QPoint p : {QPoint(200, 30), QPoint(120, 20), QPoint(3, 3), QPoint(239, 10)}) {
    EXPECT_EQ(idleShot.pixelColor(p).alpha(), 0) << p.x() << "," << p.y();
  }
  // The counterpart of the see-through points: a point on the body must be fully opaque, otherwise
  // an empty picture would pass the alpha checks above.
  EXPECT_EQ(idleShot.pixelColor(110, 300).alpha(), 255);
}

TEST_F(RadioViewTest, EmergencyGlowsRoundTheChassisAndNowhereElse) {
  // The two models differ in a single flag, so a difference between the pictures can come from
  // nothing else in the model.
  RadioViewModel calm = idle();
  RadioViewModel alarmed = idle();
  alarmed.emergencyLamp = true;  // the faceplate's flag alone, the screen unchanged
  const QImage before = shot("glow_off", calm);
  const QImage after = shot("glow_on", alarmed);
  // The copies are compared pixel by pixel, so even a faint tint of the glow over the LCD fails.
  EXPECT_EQ(before.copy(kLcd), after.copy(kLcd));
  // Inside the chassis' rounded corners nothing changes.
  EXPECT_EQ(before.copy(QRect(16, 80, 188, 490)), after.copy(QRect(16, 80, 188, 490)));
  // Checked without the alarm first, to show that the orange comes from the flag. The radio's
  // outline is 220 wide, so x 221 lies right beside it and x 226 a little further out.
  EXPECT_FALSE(isOrange(before.pixelColor(226, 300)));
  EXPECT_TRUE(isOrange(after.pixelColor(226, 300)));
  EXPECT_TRUE(isOrange(after.pixelColor(221, 300)));
}

TEST_F(RadioViewTest, KeypadClicksTuneTheTypedFrequency) {
  // Six digits give six entry calls, each with the whole entry so far. The '#' adds no entry call:
  // it sends the digits as typed, 461125, without a decimal point.
  for (char c : std::string("461125#")) {
    click(centreOf(view.keypad()->key(c)));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"entry 4", "entry 46", "entry 461", "entry 4611",
                                             "entry 46112", "entry 461125", "tune 461125"}));
}

TEST_F(RadioViewTest, ControlsActOnThePressAndNeverDragTheWindow) {
  struct Case {
    QWidget* control;
    std::string call;
  };
  // The star key comes last and reports an entry without digits, which the recorder writes as
  // "entry " with nothing after it.
  const std::vector<Case> cases = {
      {view.ptt(), "ptt"},
      {view.nav()->button("Up"), "up"},
      {view.nav()->button("Down"), "down"},
      {view.nav()->button("Left"), "left"},
      {view.nav()->button("Right"), "right"},
      {view.nav()->button("Select"), "select"},
      {view.nav()->button("Left function"), "menu"},
      {view.nav()->button("Right function"), "back"},
      {view.keypad()->key('*'), "entry "},
  };
  for (const Case& c : cases) {
    calls.clear();
    const QPoint at = centreOf(c.control);
    // The list is compared between press and release, which proves that the press alone fires. The
    // release then comes 30 pixels off, after a move that would have dragged the window had the
    // body taken the press.
    press(at);
    EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.call << " fires on the press";
    moveTo(at + QPoint(30, 30));
    release(at + QPoint(30, 30));
    EXPECT_EQ(calls.size(), 1u) << c.call << ": the release does nothing";
  }
  EXPECT_EQ(dragger.drags, 0);

  // The body drags: a press on the chassis, then a move; a press alone does not.
  click(QPoint(110, 160));
  EXPECT_EQ(dragger.drags, 0);
  // The counter is a running total: three places on the body bring it to 3, and the press beside
  // the antenna must leave it there.
  for (QPoint body : {QPoint(110, 160), QPoint(20, 4), QPoint(20, 55)}) {
    press(body);
    moveTo(body + QPoint(5, 5));
    release(body + QPoint(5, 5));
  }
  EXPECT_EQ(dragger.drags, 3) << "chassis, antenna tip and collar all drag";
  // Beside the antenna there is no radio: nothing to drag.
  press(QPoint(120, 20));
  moveTo(QPoint(125, 25));
  release(QPoint(125, 25));
  EXPECT_EQ(dragger.drags, 3);
}

TEST_F(RadioViewTest, EveryPartOfTheBodyDragsAndShowsTheHandAndNothingElseDoes) {
  struct Place {
    const char* what;
    QPoint at;
  };
  // Each place is tested for the drag and for the open hand, so that the pointer's shape keeps its
  // promise. Lamps, labels and screws are drawn on the body and must not swallow the press.
  for (const Place& p :
       {Place{"speaker grille", {110, 152}}, Place{"LED row", {40, 528}},
        Place{"lit lamp's label", {112, 528}}, Place{"microphone port", {110, 542}},
        Place{"name plate", {140, 562}}, Place{"beside the QUIT button", {100, 555}},
        Place{"right grip", {215, 300}}, Place{"lower left screw", {11, 537}},
        Place{"antenna whip", {20, 30}}}) {
    EXPECT_TRUE(drags(p.at)) << p.what;
    EXPECT_EQ(cursorAt(p.at), Qt::OpenHandCursor) << p.what;
  }
  // The gaps between controls belong to neither side: a finger that just misses a key should not
  // move the window, so the pointer stays an arrow there.
  for (const Place& p :
       {Place{"LCD", {110, 228}}, Place{"between two keys", {80, 360}},
        Place{"between pad and function button", {60, 311}}, Place{"between the knobs", {144, 90}},
        Place{"beside the antenna", {120, 20}}}) {
    EXPECT_FALSE(drags(p.at)) << p.what;
    EXPECT_EQ(cursorAt(p.at), Qt::ArrowCursor) << p.what;
  }
  EXPECT_EQ(cursorAt(centreOf(view.keypad()->key('5'))), Qt::PointingHandCursor);
  EXPECT_EQ(cursorAt(centreOf(view.keypad()->quitButton())), Qt::PointingHandCursor);
}

// The screen keeps its presses (it never drags), yet a click on it still reaches the controller:
// it opens the approval page of the code it shows.
TEST_F(RadioViewTest, AClickOnTheScreenReachesTheControllerAndNothingElseDoes) {
  click(QPoint(110, 228));
  EXPECT_EQ(calls, std::vector<std::string>{"screen"});
  calls.clear();
  // The release goes to the widget that took the press, but its point lies 14 pixels above the
  // LCD's top edge at y 174. The screen therefore has to check where a release falls, not just
  // that one came.
  press(QPoint(110, 228));
  release(QPoint(110, 160));
  click(QPoint(110, 160));
  EXPECT_TRUE(calls.empty()) << "a press carried off the screen, or a click on the body";
  EXPECT_EQ(dragger.drags, 0);
}

TEST_F(RadioViewTest, AnAssistivePressIsATap) {
  // An ASSERT that fails in here leaves the lambda and not the test, so the checks after the call
  // still run and may fail as well.
  auto pressThroughAccessibility = [](QWidget* control, const QString& action) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    ASSERT_TRUE(button->actionInterface()->actionNames().contains(action));
    button->actionInterface()->doAction(action);
  };
  EmergencyButton* emergency = view.emergency();
  pressThroughAccessibility(emergency, QAccessibleActionInterface::pressAction());
  EXPECT_EQ(calls, std::vector<std::string>{"emergency on"}) << "at once, as a tap";
  EXPECT_EQ(emergency->progress(), 0) << "no hold left running";
  // Well past the 1.5 s of a hold, and the short real wait lets display frames run. A hold started
  // by mistake would decide now and add a second call.
  time.advance(2000);
  QTest::qWait(50);
  EXPECT_EQ(calls.size(), 1u);

  calls.clear();
  model.emergencyActive = true;
  view.show(model);
  pressThroughAccessibility(emergency, QAccessibleActionInterface::toggleAction());
  time.advance(2000);
  QTest::qWait(50);
  EXPECT_TRUE(calls.empty()) << "a tap never cancels: that takes the full hold";
  EXPECT_TRUE(emergency->active()) << "the button reports the model's state, not its own";

  // Back to inactive for an ordinary tap, which would be lost if the assistive press had left the
  // button thinking it was still held or already used.
  model.emergencyActive = false;
  view.show(model);
  click(centreOf(emergency));
  EXPECT_EQ(calls, std::vector<std::string>{"emergency on"}) << "the next real tap still counts";

  calls.clear();
  // The recorder leaves model.ptt false, so a key that checked itself on the press would be caught
  // by the isChecked test below.
  pressThroughAccessibility(view.ptt(), QAccessibleActionInterface::toggleAction());
  pressThroughAccessibility(view.keypad()->key('7'), QAccessibleActionInterface::pressAction());
  EXPECT_EQ(calls, (std::vector<std::string>{"ptt", "entry 7"}));
  EXPECT_FALSE(view.ptt()->isChecked()) << "the PTT key shows the floor, not the press";
}

TEST_F(RadioViewTest, ArmedQuitGlowsRoundItsRingAndRoundButtonsShowRoundFocus) {
  // Both pictures use the same model, so the difference between them is the arming itself.
  const QImage calm = shot("quit_calm", model);
  click(centreOf(view.keypad()->quitButton()));
  const QImage armed = shot("quit_armed_glow", model);
  // QUIT's face spans (24, 542) to (80, 568).
  EXPECT_TRUE(isRed(armed.pixelColor(23, 555))) << "the 1 px ring just outside the edge";
  EXPECT_TRUE(isRed(armed.pixelColor(52, 541)));
  // Red less the mean of green and blue. A grey of any brightness gives 0 and (90, 30, 30) gives
  // 60, so a lighter or darker body does not pass for glow.
  auto redness = [](const QImage& image, QPoint p) {
    const QColor c = image.pixelColor(p);
    return c.red() - (c.green() + c.blue()) / 2;
  };
  // The glow fades out over the body past the button's widget: no hard edge 2 px out.
  for (int out : {3, 5, 7}) {
    // The same pixel is compared with its calm self, since the body has a colour of its own. The
    // margin of 3 keeps rounding from counting as glow.
    EXPECT_GT(redness(armed, {24 - out, 555}), redness(calm, {24 - out, 555}) + 3) << out;
    EXPECT_GT(redness(armed, {52, 568 + out}), redness(calm, {52, 568 + out}) + 3) << out;
  }
  // Four pixels out against seven: the glow must weaken with distance and not lie there as a flat
  // band.
  EXPECT_GT(redness(armed, {20, 555}), redness(armed, {17, 555}));
  EXPECT_EQ(armed.copy(kLcd), calm.copy(kLcd));

  // The navigation row spreads across its hotspot: function buttons at its two ends.
  const QRect left = view.nav()->button("Left function")->geometry().translated(view.nav()->pos());
  const QRect right =
      view.nav()->button("Right function")->geometry().translated(view.nav()->pos());
  // The button's widget is larger than its drawn face by kMargin on a side, so the margin is taken
  // off to find the face. QRect's right() is the last column inside, hence the + 1; the row ends
  // at 194, level with the LCD's right edge.
  EXPECT_EQ(left.left() + FaceButton::kMargin, 26);
  EXPECT_EQ(right.right() + 1 - FaceButton::kMargin, 26 + 168);

  // Keyboard focus round the Select button and the emergency cap follows their circles.
  view.activateWindow();
  // A widget gets the keyboard focus only in an active window, and activation comes from the
  // window system some time after the request.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  FaceButton* select = view.nav()->button("Select");
  EmergencyButton* emergency = view.emergency();
  struct Round {
    QWidget* control;
    QRectF face;  // in the view's coordinates
    const char* name;
  };
  for (const Round& r :
       {Round{select, select->face().translated(select->mapTo(&view, QPoint())), "select"},
        Round{emergency, emergency->capRect().translated(emergency->mapTo(&view, QPoint())),
              "emergency"}}) {
    r.control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(r.control->hasFocus());
    // Taken as a pair with the same model, with and without focus, so whatever else is on the
    // view, the armed QUIT included, cancels out in the comparison.
    const QImage focused = shot(std::string("focus_") + r.name, model);
    r.control->clearFocus();
    const QImage plain = shot("unfocused", model);
    const QPointF c = r.face.center();
    const qreal ring = r.face.width() / 2 + 1.5;  // the outline's middle, 1 px outside
    // Rounds down because a pixel covers the span from its own number to the next: 10.7 lies in
    // pixel 10, while toPoint would give 11.
    auto pixel = [](QPointF p) { return QPoint(int(std::floor(p.x())), int(std::floor(p.y()))); };
    for (QPointF onRing : {c + QPointF(-ring, 0), c + QPointF(0, -ring), c + QPointF(ring, 0)}) {
      EXPECT_NE(focused.pixel(pixel(onRing)), plain.pixel(pixel(onRing))) << r.name;
    }
    // Where a square outline would turn its corner there is none.
    const QPoint corner = pixel(r.face.topLeft() + QPointF(-1.5, -1.5));
    // The corner of the face's bounding square is about 1.41 radii from its centre, well clear of
    // a round outline but right where a square one would pass.
    EXPECT_EQ(focused.pixel(corner), plain.pixel(corner)) << r.name;
  }
}

TEST_F(RadioViewTest, DisabledRulesFollowTheScreen) {
  // The two screens are opposites: without a microphone the PTT key is off and the emergency
  // button stays on, and offline it is the other way round.
  RadioViewModel nomic = idle();
  nomic.screen = NoMicScreen{kPh1, "UNIT 12"};
  nomic.micLive = false;
  view.show(nomic);
  // Qt can pass a mouse event on to the parent when the widget under it is disabled, so the body
  // behind the key could take this gesture for a drag.
  press(centreOf(view.ptt()));
  moveTo(centreOf(view.ptt()) + QPoint(0, 20));
  release(centreOf(view.ptt()) + QPoint(0, 20));
  EXPECT_TRUE(calls.empty()) << "the PTT key is disabled without a microphone";
  EXPECT_EQ(dragger.drags, 0) << "a press on a disabled control does not drag either";
  EXPECT_TRUE(view.emergency()->isEnabled());

  RadioViewModel offline;
  offline.screen = OfflineScreen{};
  view.show(offline);
  EXPECT_FALSE(view.emergency()->isEnabled());
  EXPECT_TRUE(view.ptt()->isEnabled());
  EXPECT_TRUE(view.keypad()->key('1')->isEnabled());
  EXPECT_TRUE(view.knobs()->volumeKnob()->isEnabled());
}

TEST_F(RadioViewTest, SpaceHeldOnThePttKeyTogglesOnce) {
  view.ptt()->setFocus(Qt::TabFocusReason);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, {}, " ", false);
  QApplication::sendEvent(view.ptt(), &down);
  // Under X a held key arrives as pairs of release and press, both marked as auto-repeat. A key
  // that ignored the mark would toggle six times here instead of once.
  for (int i = 0; i < 5; ++i) {
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Space, {}, " ", true);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Space, {}, " ", true);
    QApplication::sendEvent(view.ptt(), &repeatUp);
    QApplication::sendEvent(view.ptt(), &repeatDown);
  }
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, {}, " ", false);
  QApplication::sendEvent(view.ptt(), &up);
  EXPECT_EQ(calls, std::vector<std::string>{"ptt"});
}

TEST_F(RadioViewTest, KnobsTurnByWheelKeysAndDrag) {
  Knob* volume = view.knobs()->volumeKnob();
  Knob* channel = view.knobs()->channelKnob();
  // Index 3 is the last of four channels, so one step up has to wrap to 0.
  model.presetIndex = 3;
  view.show(model);
  QWheelEvent up(QPointF(volume->capCentre()), volume->mapToGlobal(volume->capCentre()), {},
                 QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(volume, &up);
  QApplication::sendEvent(channel, &up);
  QTest::keyClick(volume, Qt::Key_Home);
  QTest::keyClick(channel, Qt::Key_Left);
  // The recorders do not feed these proposals back, so they count from the unchanged model: volume
  // 0.8 plus a step of 0.05 is 0.85, and channel 3 gives 0 for one up and 2 for one down.
  EXPECT_EQ(calls, (std::vector<std::string>{"volume " + std::to_string(0.85), "preset 0",
                                             "volume " + std::to_string(0.0), "preset 2"}));

  // A drag from the right of the cap down round to below it: a quarter turn clockwise.
  calls.clear();
  const QPoint c = volume->capCentre().toPoint();
  const QPoint onView = volume->mapTo(&view, c);
  press(onView + QPoint(15, 0));
  // The model stays at 0.8 during the drag, so the knob has to add up the turning by itself. This
  // first 45 degrees makes 0.8 + 45/270, about 0.967; the next 45 would make 1.133 and stops at 1.
  moveTo(onView + QPoint(11, 11));
  moveTo(onView + QPoint(0, 15));
  release(onView + QPoint(0, 15));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "volume " + std::to_string(1.0)) << "0.8 + 90/270, clamped";
  EXPECT_EQ(dragger.drags, 0);
}

TEST_F(RadioViewTest, EmergencyHoldThroughTheButton) {
  EmergencyButton* button = view.emergency();
  const QPoint at = centreOf(button);
  press(at);
  // Far less than the 1.5 s of a hold, so the release settles it as a tap, which is enough to
  // switch the emergency on.
  time.advance(200);
  release(at);
  EXPECT_EQ(calls, std::vector<std::string>{"emergency on"});
  EXPECT_EQ(button->accessibleName(), "Emergency");

  calls.clear();
  model.emergencyActive = true;
  view.show(model);
  EXPECT_EQ(button->accessibleName(), "Cancel emergency (hold)");
  press(at);
  // The manual clock is now past 1.5 s, but the button notices on a display frame, and those come
  // in real time. Hence the wait that follows.
  time.advance(1600);
  ASSERT_TRUE(waitFor([&] { return !calls.empty(); }, 2000)) << "the display frames complete it";
  EXPECT_EQ(calls, std::vector<std::string>{"emergency off"});
  EXPECT_DOUBLE_EQ(button->progress(), 1.0);
  // The hold was already decided while the button was down, so letting go must not add a tap.
  release(at);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(RadioViewTest, AnEmergencyHoldGoesAwayUndecidedWhenTheButtonIsLeft) {
  EmergencyButton* button = view.emergency();
  const QPoint at = centreOf(button);
  QKeyEvent spaceDown(QEvent::KeyPress, Qt::Key_Space, {}, " ");
  QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, {}, " ");
  // The event is sent by hand, so the case does not depend on which widget or window has the focus
  // at that moment.
  auto loseFocus = [&] {
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(button, &out);
  };
  // `leave` interrupts the hold and `undo` makes the button usable again for the release and for
  // the next case.
  struct Abort {
    const char* how;
    bool byKeyboard;
    std::function<void()> leave, undo;
  };
  const std::vector<Abort> aborts = {
      {"focus lost", false, [&] { loseFocus(); }, [] {}},
      {"hidden", false, [&] { button->hide(); }, [&] { button->show(); }},
      {"disabled", false, [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); }},
      {"keyboard hold, focus lost", true, [&] { loseFocus(); }, [] {}},
  };
  // Both meanings of a hold are covered: switching the emergency on when inactive and cancelling
  // it when active.
  for (bool active : {false, true}) {
    model.emergencyActive = active;
    view.show(model);
    for (const Abort& a : aborts) {
      if (a.byKeyboard) {
        QApplication::sendEvent(button, &spaceDown);
      } else {
        press(at);
      }
      // 1000 of 1500 ms is about 0.67, safely above the 0.5 waited for and still short of the
      // decision.
      time.advance(1000);
      // The display's next frame shows the hold's progress.
      EXPECT_TRUE(waitFor([&] { return button->progress() > 0.5; }, 2000)) << a.how;
      a.leave();
      EXPECT_EQ(button->progress(), 0) << a.how;
      // With the first second this makes 2 s, so a hold that had merely been hidden, not dropped,
      // would decide during the wait below.
      time.advance(1000);
      QTest::qWait(40);
      // Undone before the release, so that the release reaches a visible, enabled button, where a
      // leftover press could still count as a tap. `calls` is not cleared between the cases: it
      // has to stay empty throughout.
      a.undo();
      if (a.byKeyboard) {
        QApplication::sendEvent(button, &spaceUp);
      } else {
        release(at);
      }
      EXPECT_TRUE(calls.empty()) << a.how << (active ? ", active" : ", inactive");
    }
  }

  // Held from the keyboard to the end, the hold decides at 1.5 s as from the pointer.
  model.emergencyActive = false;
  view.show(model);
  QApplication::sendEvent(button, &spaceDown);
  time.advance(1600);
  ASSERT_TRUE(waitFor([&] { return !calls.empty(); }, 2000));
  QApplication::sendEvent(button, &spaceUp);
  EXPECT_EQ(calls, std::vector<std::string>{"emergency on"});
}

// A knob on its own, its owner taking each proposal as the controller does.
struct KnobUnderTest {
  explicit KnobUnderTest(Knob::Kind kind) : knob(kind, nullptr) {
    knob.setVolume(0.8);
    knob.setChannels(labels, 1);
    // Unlike the fixture's recorder, this one gives the value back to the knob, so the next step
    // counts from the new value. The channel callback does the same.
    knob.onVolumeChange = [this](double v) {
      calls.push_back("volume " + std::to_string(v));
      knob.setVolume(v);
    };
    knob.onPresetSelect = [this](int i) {
      calls.push_back("preset " + std::to_string(i));
      knob.setChannels(labels, i);
    };
    knob.show();
  }
  // Pointer events at `deg` degrees round the cap's centre (0 to the right, clockwise).
  QPoint around(double deg) const {
    const double rad = deg * 3.14159265358979323846 / 180;
    // Far out, so that whole pixels put the angle within a degree.
    return (knob.capCentre() + QPointF(40 * std::cos(rad), 40 * std::sin(rad))).toPoint();
  }
  // Sent straight to the knob with the left button held, so the point may lie outside the widget,
  // as it can in a real drag.
  void turnTo(double deg) {
    QMouseEvent move(QEvent::MouseMove, QPointF(around(deg)),
                     QPointF(knob.mapToGlobal(around(deg))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&knob, &move);
  }

  // The labels and the call list are declared before the knob because its callbacks use both, and
  // so they are still there when it is destroyed.
  std::vector<std::string> labels{"PH1 COMM", "PH2 TAC", "PH3 OSHP", "PH4 EMS"};
  std::vector<std::string> calls;
  Knob knob;
};

TEST_F(RadioViewTest, TheChannelKnobDraggedSelectsOnlyWhenTheChannelChanges) {
  KnobUnderTest channel(Knob::Kind::Channel);
  QTest::mousePress(&channel.knob, Qt::LeftButton, {}, channel.around(0));
  // Up to 89 degrees the moves give one change and 95 gives the second; on the way back 60 and 31
  // still round to one step, 20 to none. -20 also rounds to none, so twelve moves make four calls.
  // The steps count from the channel at the press, though the owner sets a new one on the way.
  for (double deg : {10, 20, 29, 35, 50, 80, 89, 95, 60, 31, 20, -20}) channel.turnTo(deg);
  QTest::mouseRelease(&channel.knob, Qt::LeftButton, {}, channel.around(-20));
  // round(turned / 60) steps from channel 1: 0 up to 29 degrees, 1 from 30, 2 from 90.
  EXPECT_EQ(channel.calls,
            (std::vector<std::string>{"preset 2", "preset 3", "preset 2", "preset 1"}));
  EXPECT_EQ(channel.knob.channel(), 1);
}

TEST_F(RadioViewTest, HeldArrowKeysKeepTurningBothKnobs) {
  KnobUnderTest volume(Knob::Kind::Volume);
  KnobUnderTest channel(Knob::Kind::Channel);
  // One real press and three repeats, and here the repeats must count, where the PTT key ignores
  // them. The channel goes from 1 to 0, wraps to 3 and continues to 2 and 1.
  for (bool repeat : {false, true, true, true}) {
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, {}, QString(), repeat);
    QApplication::sendEvent(&volume.knob, &up);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, {}, QString(), repeat);
    QApplication::sendEvent(&channel.knob, &left);
  }
  EXPECT_EQ(volume.calls.size(), 4u);
  EXPECT_DOUBLE_EQ(volume.knob.volume(), 1.0) << "0.8 in four steps of 0.05";
  EXPECT_EQ(channel.calls,
            (std::vector<std::string>{"preset 0", "preset 3", "preset 2", "preset 1"}));
}

TEST_F(RadioViewTest, QuitArmsThenQuitsOnADeliberateSecondPress) {
  FaceButton* quit = view.keypad()->quitButton();
  click(centreOf(quit));
  EXPECT_EQ(quit->accessibleName(), "Confirm quit, closes the radio");
  // Too soon after the first press, as in a double click: this one neither quits nor disarms. The
  // click 900 ms later, a full second after the first, is accepted as meant.
  time.advance(100);
  click(centreOf(quit));
  EXPECT_TRUE(calls.empty());
  shot("quit_armed", model);
  time.advance(900);
  click(centreOf(quit));
  EXPECT_EQ(calls, std::vector<std::string>{"quit"});
}

TEST_F(RadioViewTest, AssistiveTechnologyMeetsNamedControls) {
  // Qt keeps the interface in a cache of its own, so the tests do not delete it and may read it
  // again after the model has changed.
  auto describe = [](QObject* o) { return QAccessible::queryAccessibleInterface(o); };
  QAccessibleInterface* volume = describe(view.knobs()->volumeKnob());
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->role(), QAccessible::Slider);
  EXPECT_EQ(volume->text(QAccessible::Name), "Volume");
  ASSERT_NE(volume->valueInterface(), nullptr);
  // The model's 0.8 is offered as a percentage, 80 of 100.
  EXPECT_EQ(volume->valueInterface()->currentValue().toInt(), 80);
  EXPECT_EQ(volume->valueInterface()->maximumValue().toInt(), 100);

  model.presetIndex = 2;
  view.show(model);
  QAccessibleInterface* channel = describe(view.knobs()->channelKnob());
  EXPECT_EQ(channel->role(), QAccessible::SpinBox);
  EXPECT_EQ(channel->text(QAccessible::Name), "Channel");
  // The model counts presets from 0 but the user hears them from 1, so index 2 reads as 3 of 4.
  EXPECT_EQ(channel->valueInterface()->currentValue().toInt(), 3);
  EXPECT_EQ(channel->valueInterface()->maximumValue().toInt(), 4);
  EXPECT_EQ(channel->text(QAccessible::Value), "PH3 OSHP");

  for (auto [group, name] :
       {std::pair<QWidget*, QString>{view.keypad(), "Keypad"}, {view.nav(), "Navigation"}}) {
    EXPECT_EQ(describe(group)->role(), QAccessible::Grouping);
    EXPECT_EQ(describe(group)->text(QAccessible::Name), name);
  }
  QAccessibleInterface* send = describe(view.keypad()->key('#'));
  EXPECT_EQ(send->role(), QAccessible::Button);
  EXPECT_EQ(send->text(QAccessible::Name), "# SEND");

  QAccessibleInterface* ptt = describe(view.ptt());
  EXPECT_EQ(ptt->text(QAccessible::Name), "Transmit (toggle)");
  EXPECT_EQ(ptt->role(), QAccessible::Button) << "a key, not a box to tick";
  EXPECT_FALSE(ptt->state().pressed);
  model.ptt = true;
  view.show(model);
  EXPECT_TRUE(ptt->state().pressed) << "the floor request reads as pressed";
}

// The real panel root, in a window of the overlay's size, reporting through the shell bridge.
TEST(FaceplateHitRect, ReportsTheOutlineAndFollowsTheSlide) {
  // No fixture here, so the application has to be created by hand before PanelRoot, which is a
  // widget.
  app();
  // Real timers, because the slide itself is under test; the checks below therefore wait in real
  // time.
  QtTimers timers;
  testing::FakeCommandChannel shell(timers);
  PanelRoot root;
  root.setShell([&] { return &shell; });
  root.resize(240, 620);
  root.show();
  // Reads the whole list of calls to the shell again each time it is used, so it can serve as the
  // condition of a wait. The last element is the latest report.
  auto sent = [&] {
    std::vector<std::vector<int>> rects;
    for (const auto& i : shell.invocations) {
      if (i.command == "set_hit_rect") {
        rects.push_back({i.args["x"].get<int>(), i.args["y"].get<int>(), i.args["width"].get<int>(),
                         i.args["height"].get<int>()});
      }
    }
    return rects;
  };
  ASSERT_TRUE(waitFor([&] { return !sent().empty(); }));
  EXPECT_EQ(sent().front(), (std::vector<int>{0, 2, 220, 582}));

  RadioViewModel hidden = idle();
  hidden.hidden = true;
  root.view()->show(hidden);
  EXPECT_EQ(sent().back(), (std::vector<int>{0, 620, 220, 582})) << "at once, before the slide";
  // At rest the outline starts at y 2, and the slide moves it by 620, so the report at its end
  // says 622. The 620 before it was the window's lower edge, sent without waiting for the slide.
  ASSERT_TRUE(waitFor([&] { return sent().back()[1] == 622; }, 3000));
  EXPECT_EQ(root.view()->faceplate()->slideOffset(), 620);

  root.view()->show(idle());
  const size_t before = sent().size();
  ASSERT_TRUE(waitFor([&] { return sent().back()[1] == 2; }, 3000));
  // The wait ends with the first report at y 2, so a report from somewhere along the slide would
  // raise the count by more than one.
  EXPECT_EQ(sent().size(), before + 1) << "nothing in between: the radio came back in one report";
}

// A work area shorter than the radio: the panel root in a window of 528 points (1080 pixels
// at 200 %, less the margin) draws the whole radio smaller, reports the smaller outline,
// and a click where EMER and QUIT are drawn lands on them.
TEST(ScaledRadio, DrawsReportsAndTakesClicksAtTheSmallerSize) {
  app();
  QtTimers timers;
  testing::FakeCommandChannel shell(timers);
  PanelRoot root;
  root.setShell([&] { return &shell; });
  // About 0.852. The full width of 240 becomes 204.4, hence the window of 204 by 528.
  const double k = 528.0 / 620;
  root.resize(204, 528);
  root.setRadioScale(k);
  root.show();
  auto lastSent = [&]() -> std::vector<int> {
    for (auto i = shell.invocations.rbegin(); i != shell.invocations.rend(); ++i) {
      if (i->command == "set_hit_rect") {
        return {i->args["x"].get<int>(), i->args["y"].get<int>(), i->args["width"].get<int>(),
                i->args["height"].get<int>()};
      }
    }
    return {};
  };
  const HitRect scaled = scaleHitRect({0, 2, 220, 582}, k);
  ASSERT_TRUE(waitFor([&] { return !lastSent().empty(); }));
  EXPECT_EQ(lastSent(), (std::vector<int>{scaled.x, scaled.y, scaled.width, scaled.height}));
  // 584 times the scale is about 497.3, so the lower edge is rounded up: the rectangle covers the
  // last row that is partly drawn.
  EXPECT_EQ(scaled.y + scaled.height, 498) << "584 points of radio drawn in 498";
  EXPECT_TRUE(root.radioOutline().boundingRect().bottom() <= 528);

  // Where the drawing has the radio's body, and nothing beside or below it.
  QImage picture =
      kestrel::testing::saveWidgetArtifact(root, KESTREL_ARTIFACT_DIR, "radio_scaled", 2);
  EXPECT_GT(qAlpha(picture.pixel(100, 300)), 200) << "the chassis, drawn smaller";
  // Below and beside it only the drop shadow's faint edge, never the body.
  EXPECT_LT(qAlpha(picture.pixel(100, 510)), 100) << "below the smaller radio";
  // At full size this point and the one above would lie on the radio, 195 being less than 220 and
  // 510 less than 584, so they show that the drawing really shrank.
  EXPECT_LT(qAlpha(picture.pixel(195, 300)), 100) << "beside the smaller radio";

  // The mouse events go to the widget that covers the root at this point and not to the buttons
  // themselves, so they reach EMER and QUIT only if the scaled radio maps them back correctly.
  QWidget* target = root.childAt(QPoint(10, 10));
  ASSERT_NE(target, nullptr);
  // Takes a box in the radio's full-size coordinates, scales its centre to where it is drawn in
  // the root, and converts that to the receiving widget's own coordinates.
  auto at = [&](const layout::Box& box) {
    return target->mapFrom(&root, QPoint(static_cast<int>((box.x + box.width / 2) * k),
                                         static_cast<int>((box.y + box.height / 2) * k)));
  };
  auto* emergency = root.view()->findChild<EmergencyButton*>();
  ASSERT_NE(emergency, nullptr);
  QTest::mousePress(target, Qt::LeftButton, {}, at(layout::HS_EMERGENCY));
  EXPECT_TRUE(emergency->isDown()) << "the press on EMER as drawn reached EMER";
  QTest::mouseRelease(target, Qt::LeftButton, {}, at(layout::HS_EMERGENCY));

  auto* keypad = root.view()->findChild<Keypad*>();
  ASSERT_NE(keypad, nullptr);
  bool armed = false;
  // Connected before the click, since the signal tells of a change and would be missed afterwards.
  QObject::connect(keypad, &Keypad::quitArmedChanged, [&](bool on) { armed = on; });
  QTest::mouseClick(target, Qt::LeftButton, {}, at(layout::QUIT_BUTTON));
  EXPECT_TRUE(armed) << "the click on QUIT as drawn armed QUIT";

  // Hidden, the smaller radio's rectangle lies below the smaller window, as at full size.
  RadioViewModel hidden = idle();
  hidden.hidden = true;
  root.view()->show(hidden);
  // Checked without a wait: the rectangle has to leave the window as soon as the hidden model is
  // shown.
  EXPECT_GE(lastSent()[1], 528);

  // Room again: the radio is drawn straight into the window at full size once more.
  root.view()->show(idle());
  root.setRadioScale(1);
  root.resize(240, 620);
  ASSERT_TRUE(waitFor([&] { return lastSent() == std::vector<int>{0, 2, 220, 582}; }, 3000));
  EXPECT_EQ(root.view()->parentWidget(), &root);
}

TEST_F(RadioViewTest, ReducedMotionSendsOneRectangleEachWay) {
  // The first report has to be in before the radio is hidden, or the list below would not begin
  // with the rectangle at rest.
  ASSERT_TRUE(waitFor([&] { return !hitRects.empty(); }));
  model.hidden = true;
  view.show(model);
  model.hidden = false;
  view.show(model);
  // No waits in between, and 622 follows directly: without motion the radio reports its final
  // place at once, with no 620 first as in the sliding case.
  EXPECT_EQ(hitRects,
            (std::vector<HitRect>{{0, 2, 220, 582}, {0, 622, 220, 582}, {0, 2, 220, 582}}));
}

}  // namespace
}  // namespace kestrel::panel

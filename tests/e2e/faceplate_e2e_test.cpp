// The radio operated as a user operates it: a unit assembled as the program assembles it, in
// its overlay-sized window under the X server, clicked and dragged with xdotool (real pointer
// input through the X server) against the real development CAD server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <string>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/virtual_backend.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/radio/pairing/device_token.h"
#include "panel/ui/controls/buttons/emergency_button.h"
#include "panel/ui/controls/buttons/ptt_key.h"
#include "panel/ui/controls/face_button.h"
#include "panel/ui/controls/keypad/keypad.h"
#include "panel/ui/faceplate/radio_view.h"
#include "panel/ui/panel_root.h"
#include "panel/ui/radio_assembly.h"
#include "support/fakes/fake_command_channel.h"
#include "support/fakes/memory_key_value_store.h"
#include "support/program/cad_sim_process.h"
#include "support/program/qt_wait.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::runLoopFor;
using kestrel::testing::waitFor;

QApplication& app() {
  static int argc = 1;
  static char name[] = "faceplate_e2e_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: widgets Qt keeps for itself would outlive the statics they need.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

bool xdotool(const QStringList& args) {
  return QProcess::execute("xdotool", args) == 0;
}

class FaceplateE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    if (QProcess::execute("xdotool", {"version"}) != 0) GTEST_SKIP() << "needs xdotool";
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(tokens.setItem(std::string(DEVICE_TOKEN_KEY), "e2e-token"));

    root.setShell([this] { return &shell; });
    root.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    root.setAttribute(Qt::WA_TranslucentBackground);
    root.resize(240, 620);
    root.move(300, 200);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    radio = std::make_unique<RadioAssembly>(RadioAssemblyOptions{
        .bridge = &root.shellBridge(),
        .audio = &audio,
        .tokenStore = &tokens,
        .cadOrigin = sim.origin(),
        .updateHost = sim.origin(),
    });
    RadioController& controller = radio->controller();
    root.view()->setHandlers(RadioViewHandlers::of(controller));
    controller.onViewChange = [this](const RadioViewModel& model) { root.view()->show(model); };
    controller.start();
    ASSERT_TRUE(waitFor([&] { return kind() == "idle"; }, 15000)) << "screen " << kind();
  }

  void TearDown() override {
    root.view()->setHandlers({});
    radio.reset();
  }

  std::string_view kind() const { return screenKind(radio->controller().view().screen); }
  const RadioViewModel& model() const { return radio->controller().view(); }

  QPoint onScreen(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

  // Moves the pointer and waits until the X server has it there (xdotool's own --sync waits
  // its full timeout when the pointer is already in place).
  void pointerTo(QPoint global) {
    ASSERT_TRUE(xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())}));
    ASSERT_TRUE(waitFor([&] { return QCursor::pos() == global; }, 3000));
  }

  void clickAt(QPoint global) {
    pointerTo(global);
    ASSERT_TRUE(xdotool({"click", "1"}));
    // The click reaches us through the X server: let the loop take it in.
    runLoopFor(60);
  }

  QApplication& application = app();
  kestrel::testing::CadSimProcess sim{{"--unit", "e2e-token=E2E-1"}};
  engine::VirtualBackend device{{.realtime = true}};
  engine::AudioEngine audio{{.backend = &device}};
  testing::MemoryKeyValueStore tokens;
  QtTimers shellTimers;
  testing::FakeCommandChannel shell{shellTimers};
  PanelRoot root;
  std::unique_ptr<RadioAssembly> radio;
};

TEST_F(FaceplateE2eTest, TypedFrequencyIsTunedAtTheServer) {
  for (char c : std::string("461125#")) clickAt(onScreen(root.view()->keypad()->key(c)));
  ASSERT_TRUE(waitFor(
      [&] {
        const auto* idle = std::get_if<IdleScreen>(&model().screen);
        return idle && idle->tuned.freq_khz == 461125;
      },
      5000))
      << "screen " << kind();
  EXPECT_EQ(model().entry, "");
}

TEST_F(FaceplateE2eTest, PttKeyRequestsAndReleasesTheFloor) {
  clickAt(onScreen(root.view()->ptt()));
  ASSERT_TRUE(waitFor([&] { return kind() == "tx"; }, 5000)) << "granted: screen " << kind();
  EXPECT_TRUE(root.view()->ptt()->active());
  // What the X server shows (without a compositor the see-through parts show black).
  runLoopFor(100);
  QDir().mkpath(KESTREL_ARTIFACT_DIR);
  root.screen()
      ->grabWindow(0, root.x(), root.y(), root.width(), root.height())
      .save(QStringLiteral(KESTREL_ARTIFACT_DIR "/e2e_tx_on_screen.png"));
  clickAt(onScreen(root.view()->ptt()));
  EXPECT_FALSE(model().ptt) << "the key goes dark at the second press";
  ASSERT_TRUE(waitFor([&] { return kind() == "idle"; }, 5000)) << "screen " << kind();
}

TEST_F(FaceplateE2eTest, DraggingTheChassisMovesTheWindow) {
  const QPoint start = root.pos();
  const QPoint grip = root.mapToGlobal(QPoint(110, 150));  // the speaker grille's row
  pointerTo(grip);
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  runLoopFor(60);
  for (int step = 1; step <= 6; ++step) {
    pointerTo(grip + QPoint(10 * step, 5 * step));
  }
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(waitFor([&] { return root.pos() == start + QPoint(60, 30); }, 3000))
      << "window at " << root.pos().x() << "," << root.pos().y();
  // A click on a key afterwards is a key press, not a drag.
  clickAt(onScreen(root.view()->keypad()->key('7')));
  EXPECT_EQ(model().entry, "7");
  EXPECT_EQ(root.pos(), start + QPoint(60, 30));
}

TEST_F(FaceplateE2eTest, TwoDeliberateQuitPressesAskTheShellToQuit) {
  FaceButton* quit = root.view()->keypad()->quitButton();
  clickAt(onScreen(quit));
  EXPECT_TRUE(root.view()->keypad()->quitArmed());
  runLoopFor(1000);
  clickAt(onScreen(quit));
  ASSERT_TRUE(waitFor([&] {
    for (const auto& i : shell.invocations) {
      if (i.command == "quit_app") return true;
    }
    return false;
  }));
}

}  // namespace
}  // namespace kestrel::panel

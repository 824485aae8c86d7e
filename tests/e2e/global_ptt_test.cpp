// Global push-to-talk end to end: a radio unit assembled as the program assembles it, on the
// shell's in-process channel with the PTT commands and service over the real X11 tap,
// against the development CAD server. Keys come from xdotool while another client's window
// has the focus, as they would while a game runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMetaObject>
#include <algorithm>
#include <thread>

#include "shell/main/in_process_channel.h"
#include "shell/platform/x11/x11_event_tap.h"
#include "shell/ptt/ptt_commands.h"
#include "shell/ptt/ptt_service.h"
#include "support/cad_sim_process.h"
#include "support/radio_unit.h"
// Xlib last.
#include "support/x11_rig.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::xdotool;
using testing::RadioUnit;

class GlobalPtt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.running());
    ASSERT_TRUE(game_.ok());
    shell::register_ptt_commands(channel_->commands(), ptt_);
    shell::start_ptt_service(
        ptt_, {.spawner = {.start =
                               [this](const std::string&, std::function<void()> body) {
                                 threads_.emplace_back(std::move(body));
                                 return Result<void>{};
                               }},
               .events = channel_,
               .tap = shell::make_x11_event_tap(server_.name()),
               .wait = {}});
    unit_.start();
    ASSERT_TRUE(unit_.waitFor("idle", 15000)) << "the unit shows " << unit_.kind();
    ASSERT_TRUE(kestrel::testing::waitFor([&] { return ptt_.tap_run_loop.load() != nullptr; }));
  }
  void TearDown() override {
    shell::stop_event_tap(ptt_);
    if (shell::PttQueue* queue = ptt_.queue.load()) queue->close();
    for (auto& thread : threads_) thread.join();
  }

  bool hasShown(size_t from, const std::string& kind) const {
    auto kinds = unit_.kindsSince(from);
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  }

  kestrel::testing::CadSimProcess sim_{{"--auto-approve"}};
  kestrel::testing::PrivateXServer server_;
  kestrel::testing::FocusedWindow game_{server_.name()};
  std::shared_ptr<shell::InProcessChannel> channel_ =
      std::make_shared<shell::InProcessChannel>([](std::function<void()> task) {
        return QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                         Qt::QueuedConnection);
      });
  shell::PttState ptt_;
  std::vector<std::thread> threads_;
  RadioUnit unit_{sim_.origin(), {.realtime = true}, channel_.get()};
};

TEST_F(GlobalPtt, TheBoundKeyPressedInAnotherApplicationStartsAndStopsATransmission) {
  ASSERT_TRUE(xdotool("key t", server_.name()));
  // "tx" shows once the server granted the floor on "tx_start".
  ASSERT_TRUE(unit_.waitFor("tx")) << "the unit shows " << unit_.kind();
  ASSERT_TRUE(xdotool("key t", server_.name()));
  // "tx_stop" ends the transmission; the server's "tx_end" brings the unit back to idle.
  EXPECT_TRUE(unit_.waitFor("idle")) << "the unit shows " << unit_.kind();
}

TEST_F(GlobalPtt, RightShiftHidesTheRadioAndSwitchesGlobalPttOffUntilItComesBack) {
  ASSERT_TRUE(xdotool("key Shift_R", server_.name()));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return unit_.controller().view().hidden; }));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return !ptt_.enabled.load(); }));
  const size_t from = unit_.screens().size();
  ASSERT_TRUE(xdotool("key t key Shift_R", server_.name()));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return !unit_.controller().view().hidden; }));
  ASSERT_TRUE(kestrel::testing::waitFor([&] { return ptt_.enabled.load(); }));
  EXPECT_FALSE(hasShown(from, "tx")) << "the key pressed while hidden keyed the radio";
  ASSERT_TRUE(xdotool("key t", server_.name()));
  EXPECT_TRUE(unit_.waitFor("tx")) << "the unit shows " << unit_.kind();
}

}  // namespace
}  // namespace kestrel::panel

// Push-to-talk on a real sway, headless, with XWayland: while a native Wayland window has
// the focus, the X server hears nothing, and a sway key binding that calls the radio's
// session-bus method keys the radio at the development server. sway refuses to run as
// root, so under root (CI) the test runs itself again as an unprivileged user it creates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <QMetaObject>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/desktop/desktop_ptt.h"
#include "shell/main/in_process_channel.h"
#include "shell/platform/linux/dbus_remote_control.h"
#include "shell/platform/x11/x11_event_tap.h"
#include "shell/ptt/ptt_commands.h"
#include "shell/ptt/ptt_service.h"
#include "support/cad_sim_process.h"
#include "support/private_session_bus.h"
#include "support/radio_unit.h"

namespace kestrel::panel {
namespace {

using kestrel::testing::ChildProcess;
using kestrel::testing::PrivateSessionBus;
using kestrel::testing::waitFor;
using testing::RadioUnit;

constexpr const char* kTestUser = "kestrel-desktop-test";
constexpr const char* kAsUserVariable = "KESTREL_SWAY_TEST_AS_USER";

std::string output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Runs this test again as the unprivileged user, creating it first; its exit status.
int runAsUnprivilegedUser(const std::string& testName) {
  if (!getpwnam(kTestUser)) {
    const std::string add =
        std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kTestUser +
        " >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) return -1;
  }
  const passwd* user = getpwnam(kTestUser);
  if (!user) return -1;
  const std::string self = std::filesystem::canonical("/proc/self/exe");
  const std::string command = "env " + std::string(kAsUserVariable) +
                              "=1 setpriv --reuid=" + std::to_string(user->pw_uid) +
                              " --regid=" + std::to_string(user->pw_gid) + " --clear-groups -- '" +
                              self + "' --gtest_filter='" + testName + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SwayPtt : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kestrel-sway-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    runtime_ = dir;
    chmod(runtime_.c_str(), 0700);
  }
  void TearDown() override {
    remote_.reset();
    unit_.reset();
    if (started_) {
      shell::stop_event_tap(ptt_);
      if (shell::PttQueue* queue = ptt_.queue.load()) queue->close();
      for (auto& thread : threads_) thread.join();
    }
    foot_.reset();
    sway_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
  }

  std::vector<std::string> swayEnv(const std::string& waylandDisplay = {}) const {
    return {"XDG_RUNTIME_DIR=" + runtime_,
            "HOME=" + runtime_,
            bus_->env(),
            "WLR_BACKENDS=headless",
            "WLR_RENDERER=pixman",
            "WLR_LIBINPUT_NO_DEVICES=1",
            "WAYLAND_DISPLAY=" + waylandDisplay,
            "DISPLAY="};
  }
  // A command line run against this sway: its socket, its Wayland display, its bus.
  std::string inSway(const std::string& command) const {
    return "env XDG_RUNTIME_DIR='" + runtime_ + "' WAYLAND_DISPLAY='" + wayland_ + "' SWAYSOCK='" +
           swaysock_ + "' " + command;
  }

  void startSway() {
    const std::string config = runtime_ + "/config";
    std::ofstream(config) << "xwayland force\n"
                          << "output HEADLESS-1 resolution 1920x1080\n"
                          << "exec sh -c 'echo \"$DISPLAY\" > " << runtime_ << "/display'\n"
                          << "bindsym --no-repeat F13 exec gdbus call --session --dest "
                          << shell::kRemoteControlService << " --object-path "
                          << shell::kRemoteControlPath << " --method "
                          << shell::kRemoteControlInterface << ".PttPress\n";
    sway_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"sway", "-c", config}, swayEnv());
    ASSERT_TRUE(sway_->started());
    ASSERT_TRUE(waitFor(
        [&] {
          for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
            const std::string name = entry.path().filename();
            if (name.rfind("sway-ipc.", 0) == 0) swaysock_ = entry.path();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
              wayland_ = name;
            }
          }
          return !swaysock_.empty() && !wayland_.empty() &&
                 !readFile(runtime_ + "/display").empty();
        },
        20000))
        << "sway did not come up";
    display_ = readFile(runtime_ + "/display");
  }

  // foot, a native Wayland terminal, focused as the user's own window would be.
  void focusNativeWindow() {
    foot_ = std::make_unique<ChildProcess>(std::vector<std::string>{"foot", "--app-id=native-app"},
                                           swayEnv(wayland_));
    ASSERT_TRUE(waitFor(
        [&] {
          return output(inSway("swaymsg -t get_tree")).find("\"app_id\": \"native-app\"") !=
                     std::string::npos &&
                 output(inSway("swaymsg -t get_tree -r | grep -A40 '\"focused\": true' | head -60"))
                         .find("native-app") != std::string::npos;
        },
        20000))
        << "the native window did not get the focus";
  }

  void startRadio() {
    shell::register_ptt_commands(channel_->commands(), ptt_);
    shell::start_ptt_service(
        ptt_, {.spawner = {.start =
                               [this](const std::string&, std::function<void()> body) {
                                 threads_.emplace_back(std::move(body));
                                 return Result<void>{};
                               }},
               .events = channel_,
               .tap = shell::make_x11_event_tap(display_),
               .wait = {}});
    started_ = true;
    remote_ = shell::make_dbus_remote_control(bus_->address());
    ASSERT_TRUE(remote_->start(shell::remote_control_actions(ptt_, app_, {})));
    unit_ = std::make_unique<RadioUnit>(
        sim_->origin(), engine::VirtualDeviceOptions{.realtime = true}, channel_.get());
    unit_->start();
    ASSERT_TRUE(unit_->waitFor("idle", 15000)) << "the unit shows " << unit_->kind();
    ASSERT_TRUE(waitFor([&] { return ptt_.tap_run_loop.load() != nullptr; }, 10000))
        << "the X11 tap did not start on XWayland";
  }

  bool typeKey(const std::string& key) {
    return std::system(inSway("wtype -k " + key).c_str()) == 0;
  }

  std::string runtime_, swaysock_, wayland_, display_;
  // Made in the run as the unprivileged user only.
  std::unique_ptr<kestrel::testing::CadSimProcess> sim_;
  std::unique_ptr<PrivateSessionBus> bus_;
  std::unique_ptr<ChildProcess> sway_, foot_;
  std::shared_ptr<shell::InProcessChannel> channel_ =
      std::make_shared<shell::InProcessChannel>([](std::function<void()> task) {
        return QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                         Qt::QueuedConnection);
      });
  shell::PttState ptt_;
  shell::AppHandle app_;
  std::vector<std::thread> threads_;
  bool started_ = false;
  std::unique_ptr<shell::RemoteControl> remote_;
  std::unique_ptr<RadioUnit> unit_;
};

TEST_F(SwayPtt, ABindingCallingTheBusKeysTheRadioWhileANativeWindowHasTheFocus) {
  if (getuid() == 0) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(runAsUnprivilegedUser("SwayPtt." + name), 0)
        << "the run as " << kTestUser << " failed (its output is above)";
    return;
  }
  sim_ = std::make_unique<kestrel::testing::CadSimProcess>(QStringList{"--auto-approve"});
  bus_ = std::make_unique<PrivateSessionBus>();
  ASSERT_TRUE(sim_->running());
  ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon did not start";
  startSway();
  focusNativeWindow();
  startRadio();

  // T goes to the native window: XWayland hears nothing of it.
  ASSERT_TRUE(typeKey("t"));
  unit_->waitFor("tx", 1000);
  EXPECT_EQ(unit_->kind(), "idle") << "the X server heard a key of a native window";

  ASSERT_TRUE(typeKey("F13"));
  ASSERT_TRUE(unit_->waitFor("tx")) << "the unit shows " << unit_->kind();
  ASSERT_TRUE(typeKey("F13"));
  EXPECT_TRUE(unit_->waitFor("idle")) << "the unit shows " << unit_->kind();
}

}  // namespace
}  // namespace kestrel::panel

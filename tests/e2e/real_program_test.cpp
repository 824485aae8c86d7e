// kestrel-radio itself, as a user meets it: the program built for a development CAD server on a
// fixed loopback port, run with that server inside a private network namespace (where the
// fixed port collides with nobody), on a desktop of its own (Xvfb and openbox), with a private
// sound server (null sink and source) and a session bus holding an unlocked keyring, as a
// logged-in desktop has. It is typed on with xdotool; what it did is read at the server, from
// the sound server's sink and from the X server's pixels. in_private_network.sh and
// with_secret_service.sh put the test there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "panel/ui/faceplate/faceplate_layout.h"
#include "support/audio/pulse_daemon.h"
#include "support/desktops/x_session.h"
#include "support/program/cad_sim_process.h"
#include "support/program/qt_wait.h"
// Xlib last.
#include "support/desktops/x_probe.h"

namespace kestrel::testing {
namespace {

namespace layout = panel::layout;
using nlohmann::json;

constexpr const char* kDemoUnit = "DEMO-3";
constexpr const char* kDemoChannel = "460.500";  // PH1 COMM, where the demo unit talks

// The centre of a keypad key, in the radio window's coordinates.
QPoint keyCentre(char key) {
  const std::string order = "123456789*0#";
  const auto index = static_cast<int>(order.find(key));
  return QPoint(static_cast<int>(layout::HS_KEYPAD.x) + (index % 3) * 60 + 26,
                static_cast<int>(layout::HS_KEYPAD.y) + (index / 3) * 46 + 19);
}

QPoint centre(const layout::Box& box) {
  return QPoint(static_cast<int>(box.x + box.width / 2), static_cast<int>(box.y + box.height / 2));
}

// The program and everything around it, started once for all the cases: the first start
// pairs the unit, which every case needs.
class Rig {
 public:
  Rig() {
    if (!session.ok() || !x.ok()) {
      failure = "Xvfb did not start";
      return;
    }
    if (!waitFor([&] { return x.windowManagerReady(); }, 10000)) {
      failure = "openbox did not start";
      return;
    }
    if (!pulse.error().empty()) {
      failure = pulse.error();
      return;
    }
    if (!sim.running()) {
      failure = "kestrel-cad-sim did not start on its fixed port: " + sim.startFailure();
    }
  }
  ~Rig() { stopProgram(); }

  // Starts the program and waits for its window; false (with `failure`) when it never shows.
  bool startProgram() {
    program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // the private bus
    env.insert("DISPLAY", QString::fromStdString(session.display()));
    env.insert("PULSE_SERVER", QString::fromStdString(pulse.server()));
    // What a screen reader's desktop sets: Qt then serves the accessibility bus.
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    program->setProcessEnvironment(env);
    program->start(KESTREL_RADIO_E2E_BINARY, {});
    if (!program->waitForStarted(5000)) {
      failure = "the program did not start";
      return false;
    }
    const bool shown = waitFor(
        [&] {
          radio = x.overlayOf(program->processId());
          return radio != None && x.viewable(radio);
        },
        20000);
    if (!shown) failure = "the program never showed its window: " + errors();
    return shown;
  }

  void stopProgram() {
    if (!program || program->state() == QProcess::NotRunning) return;
    program->terminate();
    if (!program->waitForFinished(5000)) program->kill();
    program->waitForFinished(5000);
  }

  // Ends the program as the end of a session does (SIGTERM); how long that took, or -1 when
  // it did not end it (it is then killed).
  qint64 quitProgram() {
    QElapsedTimer quitting;
    quitting.start();
    program->terminate();
    if (program->waitForFinished(10000)) return quitting.elapsed();
    program->kill();
    program->waitForFinished(5000);
    return -1;
  }

  // Everything the program wrote to standard error so far.
  std::string errors() {
    if (program) errorText += program->readAllStandardError().toStdString();
    return errorText;
  }

  json state() {
    const auto [status, body] = sim.request("GET", "/sim/state");
    return status == 200 ? json::parse(body.toStdString(), nullptr, false) : json();
  }
  // The units the server knows, other than its own demo unit.
  std::vector<json> ourUnits() {
    std::vector<json> units;
    const json s = state();
    if (!s.is_object()) return units;
    for (const json& unit : s["units"]) {
      if (unit["callsign"] != kDemoUnit) units.push_back(unit);
    }
    return units;
  }
  // Our one unit's field, or null while it is not (or not alone) on the air.
  json unitField(const char* name) {
    const auto units = ourUnits();
    return units.size() == 1 ? units[0][name] : json();
  }
  bool onChannel(const char* freq) { return unitField("channel") == freq; }
  bool talking() { return unitField("talking") == true; }
  bool demoTalksOn(const char* freq) {
    const json s = state();
    if (!s.is_object()) return false;
    for (const json& channel : s["channels"]) {
      if (channel["freq"] == freq && channel["talker"] == kDemoUnit) return true;
    }
    return false;
  }

  bool xdotool(const QStringList& args) { return session.run("xdotool", args); }
  // A click as a hand makes it, at `at` in the radio window: the pointer arrives, rests a
  // moment (the window opens to the mouse only under it), then presses.
  bool click(QPoint at) {
    const auto [left, top] = x.position(radio);
    if (!xdotool({"mousemove", QString::number(left + at.x()), QString::number(top + at.y())})) {
      return false;
    }
    QThread::msleep(150);
    return xdotool({"click", "1"});
  }
  bool typeOnKeypad(const std::string& keys) {
    for (char key : keys) {
      if (!click(keyCentre(key))) return false;
      QThread::msleep(50);
    }
    return true;
  }

  // The radio's window as the X server shows it, kept beside the test for a person to see.
  void screenshot(const QString& name) {
    const auto [left, top] = x.position(radio);
    XImage* image = XGetImage(x.get(), x.root(), left, top, 240, 620, AllPlanes, ZPixmap);
    if (!image) return;
    QImage png(240, 620, QImage::Format_RGB32);
    for (int row = 0; row < 620; ++row) {
      for (int column = 0; column < 240; ++column) {
        png.setPixel(column, row, static_cast<QRgb>(XGetPixel(image, column, row)));
      }
    }
    XDestroyImage(image);
    QDir().mkpath(KESTREL_ARTIFACT_DIR);
    png.save(QString(KESTREL_ARTIFACT_DIR) + "/real-program-" + name + ".png");
  }

  // `seconds` of what the sound server's sink plays, through its monitor: mono samples in
  // [-1, 1].
  std::vector<float> recordSink(double seconds) {
    QProcess parec;
    parec.start("parec", {"--server=" + QString::fromStdString(pulse.server()),
                          QString("--device=%1.monitor").arg(PulseDaemon::kSink), "--raw",
                          "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=20"});
    QByteArray bytes;
    const auto wanted = static_cast<qsizetype>(seconds * 48000) * 2;
    waitFor(
        [&] {
          bytes += parec.readAllStandardOutput();
          return bytes.size() >= wanted || parec.state() == QProcess::NotRunning;
        },
        static_cast<int>(seconds * 1000) + 5000);
    parec.kill();
    parec.waitForFinished(3000);
    std::vector<float> samples;
    for (qsizetype i = 0; i + 1 < std::min(bytes.size(), wanted); i += 2) {
      const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                               (static_cast<uint8_t>(bytes[i + 1]) << 8));
      samples.push_back(static_cast<float>(sample) / 32768.0f);
    }
    return samples;
  }

  // What a screen reader reads of the program through the accessibility bus, depth first
  // (atspi_tree.py is the client); null when it could not be read.
  json accessibleTree() {
    QProcess client;
    client.start("/usr/bin/python3",
                 {KESTREL_ATSPI_TREE_SCRIPT, QString::number(program->processId())});
    if (!client.waitForFinished(30000)) client.kill();
    return json::parse(client.readAllStandardOutput().toStdString(), nullptr, false);
  }

  // What the LCD says, as a screen reader hears it; empty when it could not be read.
  std::string lcdWords() {
    const json tree = accessibleTree();
    if (!tree.is_array()) return {};
    for (const json& object : tree) {
      if (object["name"] == "LCD") return object.value("description", "");
    }
    return {};
  }

  // Chooses the talk mode as the README's line does, over the session bus.
  bool setTalkMode(const char* mode) {
    return QProcess::execute("busctl", {"--user", "set-property", "net.kestrelradio.overlay",
                                        "/net/kestrelradio/overlay", "net.kestrelradio.overlay",
                                        "TalkMode", "s", mode}) == 0;
  }

  XSession session{{}};
  XProbe x{session.display()};
  PulseDaemon pulse;
  CadSimProcess sim{{"--auto-approve", "--demo-talker", QString(kDemoUnit) + ":5"},
                    KESTREL_E2E_PORT};
  std::unique_ptr<QProcess> program;
  Window radio = None;
  std::string failure;
  std::string errorText;
};

class RealProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("KESTREL_PRIVATE_NETWORK") == nullptr ||
        std::getenv("KESTREL_PRIVATE_SECRET_SERVICE") == nullptr) {
      return;  // each case skips
    }
    qtApp();
    rig = new Rig();
    if (!rig->failure.empty() || !rig->startProgram()) return;
    // A first run pairs by itself (the server approves every code) and tunes the first preset.
    if (!waitFor([] { return rig->onChannel(kDemoChannel); }, 30000)) {
      rig->failure = "the program never paired and tuned PH1 COMM: " + rig->errors();
    }
  }
  static void TearDownTestSuite() {
    delete rig;
    rig = nullptr;
  }
  void SetUp() override {
    if (!rig) GTEST_SKIP() << "runs only inside in_private_network.sh and with_secret_service.sh";
    ASSERT_EQ(rig->failure, "");
    ASSERT_EQ(rig->program->state(), QProcess::Running) << rig->errors();
  }

  static Rig* rig;
};

Rig* RealProgram::rig = nullptr;

TEST_F(RealProgram, PairsOnceAndComesBackAsTheSameUnitAfterARestart) {
  const json unit = rig->ourUnits().at(0);
  rig->screenshot("paired");
  // The device token went to the keyring: a second start connects with it, pairing nothing.
  rig->stopProgram();
  ASSERT_TRUE(waitFor([] { return rig->ourUnits().empty(); }, 5000));
  ASSERT_TRUE(rig->startProgram()) << rig->failure;
  ASSERT_TRUE(waitFor([] { return rig->ourUnits().size() == 1; }, 15000)) << rig->errors();
  EXPECT_EQ(rig->ourUnits().at(0)["callsign"], unit["callsign"]) << "it paired again";
  EXPECT_EQ(rig->errors().find("[radio]"), std::string::npos) << rig->errors();
}

TEST_F(RealProgram, TheKeypadTunesAtTheServer) {
  ASSERT_TRUE(rig->typeOnKeypad("461125#"));
  EXPECT_TRUE(waitFor([] { return rig->onChannel("461.125"); }, 5000)) << rig->state().dump();
  rig->screenshot("tuned-461125");
}

TEST_F(RealProgram, ThePttKeyAndTheGlobalPttKeyKeyTheRadio) {
  // A channel of its own: the demo unit holds PH1 COMM's floor most of the time.
  ASSERT_TRUE(rig->typeOnKeypad("461125#"));
  ASSERT_TRUE(waitFor([] { return rig->onChannel("461.125"); }, 5000)) << rig->state().dump();

  const QPoint ptt = centre(layout::HS_PTT);
  ASSERT_TRUE(rig->click(ptt));
  EXPECT_TRUE(waitFor([] { return rig->talking(); }, 5000)) << "the PTT key did not key it";
  rig->screenshot("transmitting");
  ASSERT_TRUE(rig->click(ptt));
  EXPECT_TRUE(waitFor([] { return !rig->talking(); }, 5000)) << "the PTT key did not unkey it";

  // The global key, T, while another application has the keyboard.
  XProbe& x = rig->x;
  const Window game = XCreateSimpleWindow(x.get(), x.root(), 0, 0, 800, 600, 0, 0, 0x00ff00);
  XStoreName(x.get(), game, "stand-in game");
  XMapWindow(x.get(), game);
  XSync(x.get(), False);
  ASSERT_TRUE(waitFor([&] { return x.viewable(game); }, 5000));
  ASSERT_TRUE(rig->xdotool({"windowactivate", "--sync", QString::number(game)}));
  ASSERT_TRUE(waitFor([&] { return x.focus() == game; }, 5000));
  ASSERT_TRUE(rig->xdotool({"key", "t"}));
  EXPECT_TRUE(waitFor([] { return rig->talking(); }, 5000)) << "the global key did not key it";
  ASSERT_TRUE(rig->xdotool({"key", "t"}));
  EXPECT_TRUE(waitFor([] { return !rig->talking(); }, 5000)) << "the global key did not unkey it";
  XDestroyWindow(x.get(), game);
  XSync(x.get(), False);
}

TEST_F(RealProgram, TheDemoUnitsVoiceReachesTheSoundServersSink) {
  ASSERT_TRUE(rig->typeOnKeypad("460500#"));
  ASSERT_TRUE(waitFor([] { return rig->onChannel(kDemoChannel); }, 5000)) << rig->state().dump();
  // A transmission heard from its start: one that began before the tune is not announced here.
  ASSERT_TRUE(waitFor([] { return !rig->demoTalksOn(kDemoChannel); }, 10000));
  ASSERT_TRUE(waitFor([] { return rig->demoTalksOn(kDemoChannel); }, 10000))
      << "the demo unit never talked";
  QThread::msleep(300);  // through the jitter buffer and the player
  rig->screenshot("receiving");
  const std::vector<float> heard = rig->recordSink(1.5);
  ASSERT_GE(heard.size(), 48000u) << "nothing came from the sink's monitor";
  // Speech, not a cue's beep: loud 5 ms windows over much of the recording.
  int loud = 0, windows = 0;
  for (size_t i = 0; i + 240 <= heard.size(); i += 240, ++windows) {
    double sum = 0;
    for (size_t j = i; j < i + 240; ++j) sum += double(heard[j]) * heard[j];
    if (std::sqrt(sum / 240) > 0.01) ++loud;
  }
  EXPECT_GT(loud, windows / 4) << loud << " of " << windows << " windows carry sound";
}

// The objects named `name` in the tree, each with its position.
std::vector<size_t> named(const json& tree, const std::string& name) {
  std::vector<size_t> found;
  for (size_t i = 0; i < tree.size(); ++i) {
    if (tree[i]["name"] == name) found.push_back(i);
  }
  return found;
}

// The one object named `name`, or null (and a failure) when there is none or more than one.
json only(const json& tree, const std::string& name) {
  const auto found = named(tree, name);
  EXPECT_EQ(found.size(), 1u) << "objects named \"" << name << "\"";
  return found.size() == 1 ? tree[found[0]] : json();
}

// The names of every object below the one named `group`.
std::vector<std::string> namesWithin(const json& tree, const std::string& group) {
  std::vector<std::string> names;
  const auto found = named(tree, group);
  if (found.size() != 1) return names;
  const int depth = tree[found[0]]["depth"];
  for (size_t i = found[0] + 1; i < tree.size() && tree[i]["depth"] > depth; ++i) {
    names.push_back(tree[i]["name"]);
  }
  return names;
}

bool hasState(const json& object, const char* state) {
  return object.is_object() && std::find(object["states"].begin(), object["states"].end(), state) !=
                                   object["states"].end();
}

TEST_F(RealProgram, AScreenReaderReachesEveryControlByItsName) {
  ASSERT_TRUE(rig->typeOnKeypad("461125#"));  // the third of four presets
  ASSERT_TRUE(waitFor([] { return rig->onChannel("461.125"); }, 5000)) << rig->state().dump();
  QThread::msleep(200);
  json tree = rig->accessibleTree();
  ASSERT_TRUE(tree.is_array()) << "the accessibility bus did not answer";
  const std::string dump = tree.dump(1);

  struct Control {
    const char* name;
    const char* role;
  };
  const std::vector<Control> controls = {
      {"1", "push button"},
      {"2", "push button"},
      {"3", "push button"},
      {"4", "push button"},
      {"5", "push button"},
      {"6", "push button"},
      {"7", "push button"},
      {"8", "push button"},
      {"9", "push button"},
      {"* CLR", "push button"},
      {"0", "push button"},
      {"# SEND", "push button"},
      {"Quit the radio", "push button"},
      {"Left function", "push button"},
      {"Up", "push button"},
      {"Right", "push button"},
      {"Down", "push button"},
      {"Left", "push button"},
      {"Select", "push button"},
      {"Right function", "push button"},
      {"Transmit (toggle)", "push button"},
      {"Emergency", "push button"},
      {"Volume", "slider"},
      {"Channel", "spin button"},
  };
  for (const Control& control : controls) {
    const json object = only(tree, control.name);
    if (!object.is_object()) continue;
    EXPECT_EQ(object["role"], control.role) << control.name;
    for (const char* state : {"enabled", "sensitive", "focusable", "showing", "visible"}) {
      EXPECT_TRUE(hasState(object, state)) << control.name << " is not " << state;
    }
  }
  EXPECT_THAT(namesWithin(tree, "Keypad"),
              ::testing::IsSupersetOf({"1", "2", "3", "4", "5", "6", "7", "8", "9", "* CLR", "0",
                                       "# SEND", "Quit the radio"}));
  EXPECT_THAT(namesWithin(tree, "Navigation"),
              ::testing::IsSupersetOf(
                  {"Left function", "Up", "Right", "Down", "Left", "Select", "Right function"}));

  // The knobs' values: the volume in per cent, the channel as the selected preset's place in
  // the list (a frequency typed on the keypad selects no preset: still the first).
  const json volume = only(tree, "Volume")["value"];
  EXPECT_EQ(volume["current"], 80.0) << volume.dump();
  EXPECT_EQ(volume["minimum"], 0.0) << volume.dump();
  EXPECT_EQ(volume["maximum"], 100.0) << volume.dump();
  const json channel = only(tree, "Channel")["value"];
  EXPECT_EQ(channel["current"], 1.0) << channel.dump();
  EXPECT_EQ(channel["minimum"], 1.0) << channel.dump();
  EXPECT_EQ(channel["maximum"], 4.0) << channel.dump();

  // PTT and EMER report what they stand for as their pressed state.
  EXPECT_FALSE(hasState(only(tree, "Transmit (toggle)"), "pressed"));
  EXPECT_FALSE(hasState(only(tree, "Emergency"), "pressed"));
  const QPoint ptt = centre(layout::HS_PTT);
  ASSERT_TRUE(rig->click(ptt));
  ASSERT_TRUE(waitFor([] { return rig->talking(); }, 5000));
  EXPECT_TRUE(hasState(only(rig->accessibleTree(), "Transmit (toggle)"), "pressed"));
  ASSERT_TRUE(rig->click(ptt));
  ASSERT_TRUE(waitFor([] { return !rig->talking(); }, 5000));
  EXPECT_FALSE(hasState(only(rig->accessibleTree(), "Transmit (toggle)"), "pressed"));

  // A tap raises the emergency; the button is then named for cancelling it, which a hold of
  // a second and a half does.
  const QPoint emergency(static_cast<int>(layout::HS_EMERGENCY.x) + 22,
                         static_cast<int>(layout::HS_EMERGENCY.y) + 22);
  ASSERT_TRUE(rig->click(emergency));
  ASSERT_TRUE(waitFor([] { return rig->unitField("emergency") == true; }, 5000));
  tree = rig->accessibleTree();
  EXPECT_TRUE(named(tree, "Emergency").empty());
  EXPECT_TRUE(hasState(only(tree, "Cancel emergency (hold)"), "pressed"));
  ASSERT_TRUE(rig->xdotool({"mousedown", "1"}));
  QThread::msleep(1800);
  ASSERT_TRUE(rig->xdotool({"mouseup", "1"}));
  ASSERT_TRUE(waitFor([] { return rig->unitField("emergency") == false; }, 5000));
  EXPECT_FALSE(hasState(only(rig->accessibleTree(), "Emergency"), "pressed"));
  if (HasFailure()) std::cerr << "what the screen reader saw first:\n" << dump << "\n";
}

// The talk mode chosen over the session bus reaches the LCD: its hint changes at once, and reads
// as it always did once the mode is back to toggle.
TEST_F(RealProgram, TheTalkModeChosenOverTheBusChangesTheLcdsHint) {
  ASSERT_TRUE(rig->typeOnKeypad("461125#"));  // nobody talks there: the idle screen
  ASSERT_TRUE(waitFor([] { return rig->onChannel("461.125"); }, 5000)) << rig->state().dump();
  const auto says = [](const char* hint) {
    return waitFor([hint] { return rig->lcdWords().ends_with(hint); }, 10000);
  };
  ASSERT_TRUE(says("PRESS T TO TALK")) << rig->lcdWords();
  ASSERT_TRUE(rig->setTalkMode("hold"));
  EXPECT_TRUE(says("HOLD T TO TALK")) << rig->lcdWords();
  rig->screenshot("hold-mode");
  ASSERT_TRUE(rig->setTalkMode("tap-or-hold"));
  EXPECT_TRUE(says("TAP/HOLD T TO TALK")) << rig->lcdWords();
  ASSERT_TRUE(rig->setTalkMode("toggle"));
  EXPECT_TRUE(says("PRESS T TO TALK")) << rig->lcdWords();
}

// The desktop's sound server stopped (SIGSTOP) before the radio starts: it took connections
// and answers none. The radio shows, connects and tunes all the same, silent and receive-only,
// and ends on the session's request about as quickly as ever.
TEST_F(RealProgram, AStoppedSoundServerCostsTheRadioItsSoundNeverItsWindowItsLinkOrItsQuit) {
  const qint64 usualMs = rig->quitProgram();
  ASSERT_GE(usualMs, 0) << rig->errors();
  ASSERT_TRUE(waitFor([] { return rig->ourUnits().empty(); }, 5000));

  rig->pulse.pause();
  const bool shown = rig->startProgram();
  const bool tuned = shown && waitFor([] { return rig->onChannel(kDemoChannel); }, 15000);
  const qint64 stoppedMs = shown ? rig->quitProgram() : -1;
  rig->pulse.resume();
  EXPECT_TRUE(shown) << rig->failure;
  EXPECT_TRUE(tuned) << "it never reached the server and tuned: " << rig->errors();
  EXPECT_GE(stoppedMs, 0) << "SIGTERM did not end it";
  // A device opening stuck in the server is given a second before the program leaves it; the
  // rest is slack for a loaded machine.
  EXPECT_LT(stoppedMs, usualMs + 2500) << "an ordinary quit took " << usualMs << " ms";

  // As before, for whatever runs next.
  ASSERT_TRUE(rig->startProgram()) << rig->failure;
  ASSERT_TRUE(waitFor([] { return rig->onChannel(kDemoChannel); }, 15000)) << rig->errors();
}

}  // namespace
}  // namespace kestrel::testing

// RadioController: the radio panel's top-level object. Joins the link, pairing, audio and
// the shell's push-to-talk into the radio's behaviour, and derives on every change the one
// screen the LCD shows and the flags the faceplate shows.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/platform/timers.h"
#include "panel/radio/radio_types.h"
#include "panel/ui/controller/approval_pages.h"
#include "panel/ui/controller/radio_ports.h"
#include "panel/ui/controller/talk_gesture.h"
#include "panel/ui/controller/update_check.h"
#include "panel/ui/screen/screen_state.h"
#include "panel/ui/shell_bridge/mounted_subscription.h"
#include "panel/ui/shell_bridge/ptt_binding.h"
#include "panel/ui/shell_bridge/shell_bridge.h"

namespace kestrel::panel {

struct Preset {
  std::string label;
  int64_t freqKhz = 0;
};

inline const std::array<Preset, 4> PRESETS = {{
    {"PH1 COMM", 460500},
    {"ODNR TAC", 460125},
    {"PH3 OSHP", 461125},
    {"PH4 FCSO", 462125},
}};

inline constexpr double FLASH_MS = 1500;
inline constexpr double UPDATE_NOTICE_MS = 8000;
inline constexpr double TX_TIMER_MS = 200;
inline constexpr double DEFAULT_VOLUME = 0.8;
inline constexpr double MENU_VOLUME_STEP = 0.05;

// What the view is drawn from.
struct RadioViewModel {
  ScreenState screen;
  std::string entry;
  double volume = DEFAULT_VOLUME;
  int presetIndex = 0;
  bool ptt = false;
  bool emergencyActive = false;
  bool micLive = false;
  bool hidden = false;
  // The faceplate's lamps.
  bool txActive = false;
  bool rxActive = false;
  bool emergencyLamp = false;

  bool operator==(const RadioViewModel&) const = default;
};

struct RadioControllerOptions {
  Timers* timers = nullptr;
  MonotonicClock* clock = nullptr;
  ShellBridge* bridge = nullptr;
  CuesPort* cues = nullptr;
  TokenPort* tokens = nullptr;
  LinkFactory createLink;
  PairingFactory createPairing;
  CaptureFactory createCapture;
  PlayerFactory createPlayer;
  ProfileFetch fetchProfile;
  std::function<void(UpdateCompletion)> checkForUpdate;
  std::function<void()> installPendingUpdate;
  // The radio socket's address for a token.
  std::function<std::string(const std::string& token)> socketUrl;
};

class RadioController {
 public:
  explicit RadioController(RadioControllerOptions options);
  ~RadioController();
  RadioController(const RadioController&) = delete;
  RadioController& operator=(const RadioController&) = delete;

  // Starts every activity, in order. Each is undone when the controller is destroyed.
  void start();

  // Called with the new view model after every change.
  std::function<void(const RadioViewModel&)> onViewChange;
  const RadioViewModel& view() const { return view_; }

  // The first pointer press or key press anywhere in the panel.
  void onUserGesture();

  // The view's handlers.
  void onEntryChange(const std::string& digits);
  void onTune(const std::string& frequency);
  void onEntryInvalid();
  void onPttToggle();
  // The shell's global push-to-talk key, as the talk mode reads it.
  void onGlobalPttPress();
  void onGlobalPttRelease();
  void onEmergencyActivate();
  void onEmergencyCancel();
  // A click on the screen: while pairing shows a code, opens its approval page (again); while
  // the shown code is being replaced, the new code's page when it comes.
  void onScreenClick();
  void onVolumeChange(double value);
  void onPresetSelect(int index);
  void onNavUp() { moveMenu(-1); }
  void onNavDown() { moveMenu(+1); }
  void onNavLeft() { adjustMenu(-1); }
  void onNavRight() { adjustMenu(+1); }
  void onNavSelect();
  void onMenuToggle();
  void onNavBack();

 private:
  struct State;
  struct Applied;

  void settle();
  void settleSoon();
  void runEffects();
  void publish();
  ScreenState deriveScreen() const;
  std::optional<std::string> blockReason() const;
  std::string pttLabel() const;

  void startAudio();
  void runPairing();
  void runLink();
  void fetchCallsign();
  void loadCatalog();
  void checkUpdate();
  RadioLinkEvents linkEvents();

  void requestFloor();
  void releaseFloor();
  void endOverAfterTail();
  void endOverCutByDrop();
  void tunePreset(int index);
  void moveMenu(int delta);
  void adjustMenu(int delta);
  void restartTimer(std::optional<TimerId>& handle, bool running, double ms,
                    std::function<void()> fire);
  template <class Port>
  void retire(std::unique_ptr<Port> port);

  RadioControllerOptions opts_;
  std::unique_ptr<State> state_;
  std::unique_ptr<Applied> applied_;
  RadioViewModel view_;

  std::unique_ptr<LinkPort> link_;
  std::unique_ptr<PlayerPort> player_;
  std::unique_ptr<CapturePort> capture_;
  std::unique_ptr<PairingPort> pairing_;
  ApprovalPages approvalPages_;
  uint64_t linkGeneration_ = 0;
  bool txRequested_ = false;
  // The grant whose over was on the air when the link last dropped.
  std::optional<uint64_t> overCutByDrop_;
  bool panicPlayed_ = false;

  std::optional<TimerId> txTimer_, deniedTimer_, blockedTimer_, updateTimer_, tailTimer_;
  TalkGesture gesture_;
  double txStartedMs_ = 0;
  MountedSubscription pttSubscription_, toggleSubscription_, reachSubscription_,
      talkModeSubscription_;

  bool started_ = false;
  bool settling_ = false;
  bool dirty_ = false;
  bool settleScheduled_ = false;
  // Expires with the controller, so late completions can tell it has gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace kestrel::panel

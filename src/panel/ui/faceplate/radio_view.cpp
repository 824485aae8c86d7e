/*
 * Joins the controls to the controller in both directions. The constructor creates the widgets,
 * wires their callbacks and hands them to the faceplate. From then on input runs from a control's
 * callback through a lambda made by call() into whatever handlers_ holds at that moment, and state
 * comes back through show(), which pushes one whole view model into the widgets. Nothing here
 * keeps a copy of the model.
 */
#include "panel/ui/faceplate/radio_view.h"

#include <QResizeEvent>

#include "panel/ui/controls/buttons/emergency_button.h"
#include "panel/ui/controls/buttons/nav_cluster.h"
#include "panel/ui/controls/buttons/ptt_key.h"
#include "panel/ui/controls/keypad/keypad.h"
#include "panel/ui/controls/knobs/knobs.h"
#include "panel/ui/screen/lcd_screen.h"

namespace kestrel::panel {
namespace {

// The labels keep the order of PRESETS, so a label's position is the index that setPresets() takes
// as the selection.
std::vector<std::string> presetLabels() {
  std::vector<std::string> labels;
  for (const Preset& preset : PRESETS) labels.push_back(preset.label);
  return labels;
}

}  // namespace

// Each lambda captures the reference parameter by reference, which binds to the controller object
// itself, so the lambdas stay usable after this function returns.
RadioViewHandlers RadioViewHandlers::of(RadioController& c) {
  return {
      .onEntryChange = [&c](const std::string& digits) { c.onEntryChange(digits); },
      .onTune = [&c](const std::string& frequency) { c.onTune(frequency); },
      .onEntryInvalid = [&c] { c.onEntryInvalid(); },
      .onPttToggle = [&c] { c.onPttToggle(); },
      .onEmergencyActivate = [&c] { c.onEmergencyActivate(); },
      .onEmergencyCancel = [&c] { c.onEmergencyCancel(); },
      .onVolumeChange = [&c](double value) { c.onVolumeChange(value); },
      .onPresetSelect = [&c](int index) { c.onPresetSelect(index); },
      .onNavUp = [&c] { c.onNavUp(); },
      .onNavDown = [&c] { c.onNavDown(); },
      .onNavLeft = [&c] { c.onNavLeft(); },
      .onNavRight = [&c] { c.onNavRight(); },
      .onNavSelect = [&c] { c.onNavSelect(); },
      .onMenuToggle = [&c] { c.onMenuToggle(); },
      .onNavBack = [&c] { c.onNavBack(); },
      .onScreenClick = [&c] { c.onScreenClick(); },
  };
}

// Only the faceplate gets this view as its parent here; the other widgets start without one and
// are passed on in setElements() below. The two callbacks are moved out of options, so the body
// must not use them again.
RadioView::RadioView(Options options, QWidget* parent)
    : QWidget(parent),
      faceplate_(new Faceplate(
          {
              .setHitRect = std::move(options.setHitRect),
              .dragger = options.dragger,
              .reducedMotion = options.reducedMotion,
          },
          this)),
      lcd_(new LcdScreen(
          LcdScreen::Options{.clock = options.clock, .reducedMotion = options.reducedMotion})),
      keypad_(new Keypad({.timers = options.timers,
                          .clock = options.clock,
                          .quitApp = std::move(options.quitApp)})),
      knobs_(new Knobs),
      nav_(new NavCluster),
      ptt_(new PttKey),
      emergency_(new EmergencyButton({.clock = options.clock}, nullptr)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);

  // call() stores this view and a pointer to the handler member, not the handler itself. The
  // wiring can therefore come before setHandlers(), a later setHandlers() needs no rewiring, and
  // input with no handler set is ignored.
  keypad_->events = {
      .onChange = call(&RadioViewHandlers::onEntryChange),
      .onSubmit = call(&RadioViewHandlers::onTune),
      .onInvalid = call(&RadioViewHandlers::onEntryInvalid),
  };
  knobs_->volumeKnob()->onVolumeChange = call(&RadioViewHandlers::onVolumeChange);
  knobs_->channelKnob()->onPresetSelect = call(&RadioViewHandlers::onPresetSelect);
  // Selects index 0 until the first show() brings the model's own preset.
  knobs_->setPresets(presetLabels(), 0);
  ptt_->onToggle = call(&RadioViewHandlers::onPttToggle);
  emergency_->onActivate = call(&RadioViewHandlers::onEmergencyActivate);
  emergency_->onCancel = call(&RadioViewHandlers::onEmergencyCancel);
  nav_->onUp = call(&RadioViewHandlers::onNavUp);
  nav_->onDown = call(&RadioViewHandlers::onNavDown);
  nav_->onLeft = call(&RadioViewHandlers::onNavLeft);
  nav_->onRight = call(&RadioViewHandlers::onNavRight);
  nav_->onSelect = call(&RadioViewHandlers::onNavSelect);
  nav_->onAuxLeft = call(&RadioViewHandlers::onMenuToggle);
  nav_->onAuxRight = call(&RadioViewHandlers::onNavBack);
  faceplate_->onScreenClick = call(&RadioViewHandlers::onScreenClick);

  faceplate_->setElements({
      .screen = lcd_,
      .keypad = keypad_,
      .knobs = knobs_,
      .ptt = ptt_,
      .emergency = emergency_,
      .nav = nav_,
  });
  // Keyboard order follows the radio from the top down.
  setTabOrder(emergency_, knobs_->volumeKnob());
  // Each call places its second widget after its first, so the pairs form a chain and must be made
  // in this order.
  setTabOrder(knobs_->volumeKnob(), knobs_->channelKnob());
  setTabOrder(knobs_->channelKnob(), ptt_);
}

// The faceplate is a child widget, so the QWidget base destructor deletes it.
RadioView::~RadioView() = default;

// This overload hides QWidget::show() for calls made through a RadioView, so making the view
// visible takes setVisible(true).
void RadioView::show(const RadioViewModel& model) {
  lcd_->setState(model.screen);
  keypad_->setValue(model.entry);
  knobs_->setVolume(model.volume);
  knobs_->setPresets(presetLabels(), model.presetIndex);
  ptt_->setActive(model.ptt);
  // The enabled state depends on which screen the model holds: the no-microphone screen disables
  // PTT, and the offline screen disables the emergency button.
  ptt_->setEnabled(!std::holds_alternative<NoMicScreen>(model.screen));
  emergency_->setActive(model.emergencyActive);
  emergency_->setEnabled(!std::holds_alternative<OfflineScreen>(model.screen));
  // The faceplate's emergency flag comes from emergencyLamp, while the button above follows
  // emergencyActive, so the two can differ.
  faceplate_->setFlags({
      .hidden = model.hidden,
      .micLive = model.micLive,
      .txActive = model.txActive,
      .rxActive = model.rxActive,
      .emergencyActive = model.emergencyLamp,
  });
}

void RadioView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  faceplate_->fitPage(event->size());
}

}  // namespace kestrel::panel

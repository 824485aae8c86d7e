/*
 * Renders each ScreenState it is given, keeps the result and paints it with its blinking parts at
 * full or dimmed opacity. A new state is compared with the rendered screen it replaces, which
 * decides whether a blink starts over and whether the words are announced again. Each paint works
 * out the opacities from the clock and then arms a single-shot timer for the next switch; its
 * timeout only asks for another paint, so the blinking keeps itself going through painting.
 */
#include "panel/ui/screen/lcd_screen.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "panel/platform/reduced_motion.h"
#include "panel/platform/system_clocks.h"
#include "panel/ui/screen/lcd_blink.h"
#include "panel/ui/screen/lcd_painter.h"

namespace kestrel::panel {
namespace {

// Body and foot blink on different values of the one panelClass, so never together, and can share
// panelBlinkStartMs_.
bool blinksBody(const RenderedScreen& r) {
  return r.panelClass == PanelClass::Flashing;
}
bool blinksFoot(const RenderedScreen& r) {
  return r.panelClass == PanelClass::Warning;
}
bool blinksFlag(const RenderedScreen& r) {
  return r.flag.kind == LcdFlagKind::Emer;
}

// The screen's words in reading order, for assistive technology.
QString spokenText(const RenderedScreen& r) {
  QStringList parts{QString::fromStdString(r.tag)};
  if (r.flag.kind != LcdFlagKind::None) parts << QString::fromStdString(r.flag.text);
  if (const auto* line = std::get_if<MainLine>(&r.body)) {
    parts << QString::fromStdString(line->text);
  } else if (const auto* pair = std::get_if<MainWithSub>(&r.body)) {
    parts << QString::fromStdString(pair->main) << QString::fromStdString(pair->sub);
  } else if (const auto* rows = std::get_if<std::vector<MenuRow>>(&r.body)) {
    for (const MenuRow& row : *rows) {
      parts << QString::fromStdString(row.key + " " + row.value + (row.selected ? " <" : ""));
    }
  }
  parts << QString::fromStdString(r.foot);
  // A null QString equals an empty one, so blank parts drop out and leave no doubled comma in the
  // joined text.
  parts.removeAll(QString());
  return parts.join(", ").toUpper();
}

}  // namespace

LcdScreen::LcdScreen(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  if (!options_.clock) ownClock_ = std::make_unique<SteadyClock>();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAttribute(Qt::WA_TranslucentBackground);  // rounded corners show what lies behind
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName("LCD");
  resize(kPlace.size());
  blinkTimer_.setSingleShot(true);
  blinkTimer_.setTimerType(Qt::PreciseTimer);
  connect(&blinkTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  rendered_ = renderScreen(state_);
  reducedMotion_ = options_.reducedMotion.value_or(systemPrefersReducedMotion());
  announce();
}

LcdScreen::~LcdScreen() = default;

double LcdScreen::nowMs() const {
  return (options_.clock ? options_.clock : ownClock_.get())->nowMs();
}

void LcdScreen::setState(const ScreenState& state) {
  RenderedScreen next = renderScreen(state);
  state_ = state;
  const double now = nowMs();
  // A blink starts over when the modifier that calls for it arrives, not on every new state.
  if (next.panelClass != rendered_.panelClass) panelBlinkStartMs_ = now;
  // Both blink tests and the comparison below need the old screen, so they must come before
  // rendered_ is overwritten.
  if (blinksFlag(next) && !blinksFlag(rendered_)) flagBlinkStartMs_ = now;
  const bool changed = !(next == rendered_);
  rendered_ = std::move(next);
  reducedMotion_ = options_.reducedMotion.value_or(systemPrefersReducedMotion());
  if (changed) announce();
  update();
}

void LcdScreen::announce() {
  const QString text = spokenText(rendered_);
  // Screens can differ without differing in words, for example in panelClass alone; those are not
  // announced again.
  if (text == accessibleDescription()) return;
  // A status region: the new words are offered to the reader without taking focus.
  setAccessibleDescription(text);
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void LcdScreen::scheduleBlink(double now) {
  blinkTimer_.stop();
  if (reducedMotion_) return;
  double next = -1;
  auto consider = [&](bool blinking, double startMs, double periodMs) {
    if (!blinking) return;
    const double wait = msToNextBlink(now - startMs, periodMs);
    // The earliest switch wins, and -1 means nothing blinks. With the body started at 0, the flag
    // at 100 and now at 300, the waits are 150 and 50 ms, so 50 is kept.
    next = next < 0 ? wait : std::min(next, wait);
  };
  consider(blinksBody(rendered_), panelBlinkStartMs_, kPanelBlinkPeriodMs);
  consider(blinksFoot(rendered_), panelBlinkStartMs_, kPanelBlinkPeriodMs);
  consider(blinksFlag(rendered_), flagBlinkStartMs_, kEmerBlinkPeriodMs);
  // Rounded up, since waking before the switch would repaint the same opacity.
  if (next >= 0) blinkTimer_.start(std::max(1, static_cast<int>(std::ceil(next))));
}

void LcdScreen::paintEvent(QPaintEvent*) {
  // One reading serves both the opacities and the next wait. Opacity follows from elapsed time
  // rather than being toggled, so a late or extra paint does not shift the rhythm.
  const double now = nowMs();
  LcdBlinkOpacity blink;
  if (!reducedMotion_) {
    if (blinksBody(rendered_)) {
      blink.body = blinkOpacity(now - panelBlinkStartMs_, kPanelBlinkPeriodMs);
    }
    if (blinksFoot(rendered_)) {
      blink.foot = blinkOpacity(now - panelBlinkStartMs_, kPanelBlinkPeriodMs);
    }
    if (blinksFlag(rendered_)) {
      blink.flag = blinkOpacity(now - flagBlinkStartMs_, kEmerBlinkPeriodMs);
    }
  }
  QPainter painter(this);
  paintLcd(painter, size(), rendered_, blink, devicePixelRatioF());
  scheduleBlink(now);
}

}  // namespace kestrel::panel

#include "panel/ui/controls/control_accessibility.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <cmath>

#include "panel/ui/controls/emergency_button.h"
#include "panel/ui/controls/keypad.h"
#include "panel/ui/controls/knobs.h"
#include "panel/ui/controls/nav_cluster.h"
#include "panel/ui/controls/ptt_key.h"

namespace kestrel::panel {
namespace {

class KnobAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit KnobAccessible(Knob* knob)
      : QAccessibleWidget(knob, knob->kind() == Knob::Kind::Volume ? QAccessible::Slider
                                                                   : QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return volume() ? QString::number(currentValue().toInt()) : knob()->channelText();
    }
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override {
    if (volume())
      return static_cast<int>(std::lround(std::clamp(knob()->volume(), 0.0, 1.0) * 100));
    return knob()->channel() + 1;
  }
  // Values are the radio's to set: assistive technology turns the knob with its keys.
  void setCurrentValue(const QVariant&) override {}
  QVariant minimumValue() const override { return volume() ? 0 : 1; }
  QVariant maximumValue() const override {
    return volume() ? 100 : std::max(1, knob()->channelCount());
  }
  QVariant minimumStepSize() const override { return volume() ? 5 : 1; }

 private:
  Knob* knob() const { return static_cast<Knob*>(widget()); }
  bool volume() const { return knob()->kind() == Knob::Kind::Volume; }
};

// The PTT key and the emergency button are buttons that stand for something on or off (the
// floor request, the emergency) and say so as their pressed state. Qt serves a checkable button
// as a check box, which a screen reader reads as a box to tick, "checked".
class ToggleKeyAccessible : public QAccessibleWidget {
 public:
  explicit ToggleKeyAccessible(QAbstractButton* key)
      : QAccessibleWidget(key, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.pressed = key()->isChecked();
    return s;
  }

  // A press from assistive technology is a click, as on every other button.
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) {
      QAccessibleWidget::doAction(name);
    } else if (key()->isEnabled()) {
      key()->click();
    }
  }

 private:
  QAbstractButton* key() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String(Knob::staticMetaObject.className())) {
    return new KnobAccessible(static_cast<Knob*>(widget));
  }
  if (className == QLatin1String(PttKey::staticMetaObject.className()) ||
      className == QLatin1String(EmergencyButton::staticMetaObject.className())) {
    return new ToggleKeyAccessible(static_cast<QAbstractButton*>(widget));
  }
  if (className == QLatin1String(Keypad::staticMetaObject.className()) ||
      className == QLatin1String(NavCluster::staticMetaObject.className())) {
    return new QAccessibleWidget(widget, QAccessible::Grouping);
  }
  return nullptr;
}

}  // namespace

void announcePressedChange(QWidget* key) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.pressed = true;
  QAccessibleStateChangeEvent event(key, changed);
  QAccessible::updateAccessibility(&event);
}

void installControlAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(controlFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace kestrel::panel

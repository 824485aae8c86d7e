#include "panel/ui/controls/control_accessibility.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <cmath>

#include "panel/ui/controls/buttons/nav_cluster.h"
#include "panel/ui/controls/buttons/ptt_key.h"
#include "panel/ui/controls/face_button.h"
#include "panel/ui/controls/keypad/keypad.h"
#include "panel/ui/controls/knobs/knobs.h"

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

// A face button as a button: its name, its pressed state (for the PTT key and the emergency
// button, whether they are on), and one action. Qt's own button interface would
// animate a click, which a hold control sees as a press released only later, or toggle
// the checked state behind the control's back; here every action is a tap.
class FaceButtonAccessible : public QAccessibleWidget {
 public:
  explicit FaceButtonAccessible(FaceButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // A button that stands for something on or off (the floor request, the emergency) says
    // so as its pressed state: reported as checkable and checked, a screen reader would read
    // it as a box to tick.
    s.pressed = button()->isCheckable() ? button()->isChecked() : button()->isDown();
    return s;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (button()->isEnabled()) {
      names << pressAction();
      if (button()->isCheckable()) names << toggleAction();
    }
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    if (name == pressAction() || name == toggleAction()) {
      button()->tap();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  FaceButton* button() const { return static_cast<FaceButton*>(widget()); }
};

QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String(Knob::staticMetaObject.className())) {
    return new KnobAccessible(static_cast<Knob*>(widget));
  }
  if (className == QLatin1String(FaceButton::staticMetaObject.className())) {
    return new FaceButtonAccessible(static_cast<FaceButton*>(widget));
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

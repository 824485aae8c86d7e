#include "panel/ui/controls/control_accessibility.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <cmath>

#include "panel/ui/controls/keypad.h"
#include "panel/ui/controls/knobs.h"
#include "panel/ui/controls/nav_cluster.h"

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

QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String(Knob::staticMetaObject.className())) {
    return new KnobAccessible(static_cast<Knob*>(widget));
  }
  if (className == QLatin1String(Keypad::staticMetaObject.className()) ||
      className == QLatin1String(NavCluster::staticMetaObject.className())) {
    return new QAccessibleWidget(widget, QAccessible::Grouping);
  }
  return nullptr;
}

}  // namespace

void installControlAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(controlFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace kestrel::panel

// Knobs: the volume knob and the channel knob side by side. Each turns by dragging round its
// cap, by the wheel and by the arrow keys, and proposes its new value to the owner.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/ui/controls/knobs/knob_logic.h"

namespace kestrel::panel {

class Knob : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { Volume, Channel };
  // The column: a 44 px cap squashed to 86 % of its height, 2 px, then the label.
  static constexpr int kWidth = 44;
  static constexpr qreal kCapHeight = 44 * 0.86;

  Knob(Kind kind, QWidget* parent);

  Kind kind() const { return kind_; }
  void setVolume(double volume);
  void setChannels(std::vector<std::string> labels, int presetIndex);

  std::function<void(double)> onVolumeChange;
  std::function<void(int)> onPresetSelect;

  // For assistive technology: the value as it is announced.
  double volume() const { return volume_; }
  int channel() const;
  int channelCount() const { return static_cast<int>(labels_.size()); }
  QString channelText() const;
  // Where the pointer points, in degrees from straight up.
  double rotorDeg() const;
  // The cap's centre, in the knob's coordinates.
  QPointF capCentre() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void apply(double volume);
  void select(std::optional<int> index);
  void announceValue();
  QRectF capRect() const;

  Kind kind_;
  double volume_ = 0;
  std::vector<std::string> labels_;
  int presetIndex_ = 0;
  std::optional<KnobDrag> drag_;
  bool focusShown_ = false;
};

class Knobs : public QWidget {
  Q_OBJECT

 public:
  explicit Knobs(QWidget* parent = nullptr);

  void setVolume(double volume) { volume_->setVolume(volume); }
  void setPresets(std::vector<std::string> labels, int presetIndex) {
    channel_->setChannels(std::move(labels), presetIndex);
  }
  void setDisabled(bool disabled);

  Knob* volumeKnob() const { return volume_; }
  Knob* channelKnob() const { return channel_; }

 private:
  Knob* volume_;
  Knob* channel_;
};

}  // namespace kestrel::panel

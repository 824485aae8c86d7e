// NavCluster: the round pad with its four directions and select, between the two function
// buttons. Each button fires its callback on the press.
#pragma once

#include <QWidget>
#include <functional>

namespace kestrel::panel {

class FaceButton;

class NavCluster : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 168;
  static constexpr int kHeight = 46;
  static constexpr int kPadSize = 46;

  explicit NavCluster(QWidget* parent = nullptr);

  void setDisabled(bool disabled);

  std::function<void()> onUp, onRight, onDown, onLeft, onSelect, onAuxLeft, onAuxRight;

  FaceButton* button(const QString& accessibleName) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FaceButton* add(FaceButton* button, std::function<void()> NavCluster::*callback);
  QRectF padRect() const;

  std::vector<FaceButton*> buttons_;
};

}  // namespace kestrel::panel

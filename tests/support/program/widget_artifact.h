// Pictures a gui test keeps for people to look at after a run: a widget rendered onto a
// transparent image, saved as <dir>/<name>.png plus a pixel-exact enlargement <name>_xN.png.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace kestrel::testing {

inline QImage saveWidgetArtifact(QWidget& widget, const QString& dir, const QString& name,
                                 int enlargement) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image);
  QDir().mkpath(dir);
  const QString base = dir + "/" + name;
  image.save(base + ".png");
  image.scaled(image.size() * enlargement, Qt::IgnoreAspectRatio, Qt::FastTransformation)
      .save(base + "_x" + QString::number(enlargement) + ".png");
  return image;
}

}  // namespace kestrel::testing

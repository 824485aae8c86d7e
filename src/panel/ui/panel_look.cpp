/*
 * Builds the monospaced font from a family list, a style hint and absolute spacing.
 */
#include "panel/ui/panel_look.h"

#include <QFontDatabase>

namespace kestrel::panel::look {

QFont font(qreal pixelSize, qreal letterSpacing) {
  QFont f;
  f.setFamilies({"Geist Mono Variable",
                 QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), "Cascadia Mono",
                 "Segoe UI Mono", "Consolas", "Liberation Mono", "DejaVu Sans Mono"});
  f.setStyleHint(QFont::Monospace);
  // The cast truncates, so adding 0.5 rounds to nearest: 11.5 gives 12, 11.4 gives 11.
  f.setPixelSize(static_cast<int>(pixelSize + 0.5));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

}  // namespace kestrel::panel::look

#include "shell/main/tray.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "common/diagnostics.h"
#include "kestrel/build_config.h"
#include "shell/main/tray_menu.h"

namespace kestrel::shell {
namespace {

// Owns the menu (a top-level widget, so it cannot be a child of the application).
class Tray : public QObject {
 public:
  Tray(const AppHandle& app, std::function<void()> quit) : menu_(new QMenu) {
    for (const TrayMenuItem& item : tray_menu_items()) {
      if (!item.text) {
        menu_->addSeparator();
        continue;
      }
      QAction* action = menu_->addAction(QString::fromUtf8(item.text));
      action->setObjectName(QString::fromUtf8(item.id));
      const std::string id = item.id;
      connect(action, &QAction::triggered, this,
              [app, id, quit] { handle_tray_menu_event(app, id, quit); });
    }
    icon_.setObjectName("overlay-tray");
    icon_.setIcon(QApplication::windowIcon());  // empty when the application has none
    icon_.setToolTip(QString::fromUtf8(build::kProductName));
    icon_.setContextMenu(menu_.get());
    // A click opens the menu; the icon has no action of its own.
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](auto reason) {
      if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
    });
    icon_.show();
  }

 private:
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon icon_{this};
};

}  // namespace

Result<std::unique_ptr<QObject>> build_tray(const AppHandle& app, std::function<void()> quit) {
  if (!qApp) return fail("no application to hold the tray");
  // Desktops without a tray host are common on Linux; the icon appears by itself when one
  // starts, so its absence is told, not fatal.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    diag("tray", "no system tray on this desktop yet; the icon appears when one starts");
  }
  return std::unique_ptr<QObject>(std::make_unique<Tray>(app, std::move(quit)));
}

}  // namespace kestrel::shell

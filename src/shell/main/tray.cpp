#include "shell/main/tray.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <map>
#include <memory>

#include "common/diagnostics.h"
#include "kestrel/build_config.h"
#include "shell/main/tray_menu.h"

namespace kestrel::shell {
namespace {

struct TalkModeItem {
  TalkMode mode;
  const char* id;
  const char* text;
};

constexpr TalkModeItem kTalkModeItems[] = {
    {TalkMode::Toggle, "talk-toggle", "Toggle (press to start and stop)"},
    {TalkMode::Hold, "talk-hold", "Hold to talk"},
    {TalkMode::TapOrHold, "talk-tap-or-hold", "Tap to latch, hold to talk"},
};

// Owns the menu (a top-level widget, so it cannot be a child of the application).
class Tray : public QObject {
 public:
  Tray(const AppHandle& app, std::function<void()> quit, TrayPtt ptt) : menu_(new QMenu) {
    for (const TrayMenuItem& item : tray_menu_items()) {
      if (!item.text) {
        // The push-to-talk choices go after the Part's window items, before Quit.
        if (ptt.talkMode) addPttMenu(ptt);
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

  void setStatus(const std::string& status) {
    const QString name = QString::fromUtf8(build::kProductName);
    icon_.setToolTip(status.empty() ? name : name + "\n" + QString::fromStdString(status));
  }

 private:
  void addPttMenu(const TrayPtt& ptt) {
    QMenu* sub = menu_->addMenu(QStringLiteral("Push-to-talk"));
    sub->setObjectName("ptt");
    auto* group = new QActionGroup(sub);
    group->setExclusive(true);
    TalkModeSetting* setting = ptt.talkMode;
    std::map<TalkMode, QAction*> actions;
    for (const TalkModeItem& item : kTalkModeItems) {
      QAction* action = sub->addAction(QString::fromUtf8(item.text));
      action->setObjectName(QString::fromUtf8(item.id));
      action->setCheckable(true);
      action->setChecked(setting->mode() == item.mode);
      group->addAction(action);
      actions[item.mode] = action;
      const TalkMode mode = item.mode;
      connect(action, &QAction::triggered, this, [setting, mode] {
        if (auto kept = setting->set(mode); !kept) diag("tray", "talk mode not kept", kept.error());
      });
    }
    // The session bus may choose too: the checks follow whoever chose last.
    QPointer<QMenu> guard(sub);
    setting->onChanged([guard, actions](TalkMode mode) {
      if (!guard) return;
      if (auto found = actions.find(mode); found != actions.end()) found->second->setChecked(true);
    });
    if (ptt.setKey) {
      sub->addSeparator();
      QAction* setKey = sub->addAction(QStringLiteral("Set push-to-talk key…"));
      setKey->setObjectName("set-ptt-key");
      connect(setKey, &QAction::triggered, this, ptt.setKey);
    }
  }

  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon icon_{this};
};

}  // namespace

Result<std::unique_ptr<QObject>> build_tray(const AppHandle& app, std::function<void()> quit,
                                            TrayPtt ptt) {
  if (!qApp) return fail("no application to hold the tray");
  // Desktops without a tray host are common on Linux; the icon appears by itself when one
  // starts, so its absence is told, not fatal.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    diag("tray", "no system tray on this desktop yet; the icon appears when one starts");
  }
  return std::unique_ptr<QObject>(std::make_unique<Tray>(app, std::move(quit), std::move(ptt)));
}

void set_tray_status(QObject* tray, const std::string& status) {
  if (auto* ours = dynamic_cast<Tray*>(tray)) ours->setStatus(status);
}

}  // namespace kestrel::shell

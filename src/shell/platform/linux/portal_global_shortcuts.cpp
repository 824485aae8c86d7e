#include "shell/platform/linux/portal_global_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <set>

namespace kestrel::shell {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kRegistryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One entry of the portal's a(sa{sv}): an id and its properties.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

}  // namespace
}  // namespace kestrel::shell

Q_DECLARE_METATYPE(kestrel::shell::PortalShortcut)
Q_DECLARE_METATYPE(kestrel::shell::PortalShortcuts)

namespace kestrel::shell {
namespace {

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
  out.beginStructure();
  out << shortcut.id << shortcut.properties;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.properties;
  in.endStructure();
  return in;
}

// The portal's a(sa{sv}) as it arrives inside a variant or as a signal argument.
PortalShortcuts readShortcuts(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<PortalShortcuts>(value);
  return value.value<PortalShortcuts>();
}

// An object path or a string, whichever the portal's version sends.
QString pathText(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

class PortalGlobalShortcuts : public QObject, public DesktopShortcuts {
  Q_OBJECT

 public:
  PortalGlobalShortcuts(std::string appId, std::string busAddress)
      : appId_(QString::fromStdString(appId)), busAddress_(std::move(busAddress)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
  }
  // A connection to a bus given by its address (a test's) is left for the process's end:
  // Qt's D-Bus thread can crash when its last reference goes while that bus is going away.
  ~PortalGlobalShortcuts() override = default;

  void bind(std::vector<DesktopShortcut> shortcuts, DesktopShortcutEvents events) override {
    events_ = std::move(events);
    for (const DesktopShortcut& s : shortcuts) {
      QVariantMap properties{{"description", QString::fromStdString(s.description)}};
      if (!s.preferredTrigger.empty()) {
        properties["preferred_trigger"] = QString::fromStdString(s.preferredTrigger);
      }
      shortcuts_.append({QString::fromStdString(s.id), properties});
    }
    bus_ = openBus();
    if (!bus_.isConnected()) return unavailable("no session bus");
    for (const char* name : {"Activated", "Deactivated", "ShortcutsChanged"}) {
      bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, name, this,
                   SLOT(onPortalSignal(QDBusMessage)));
    }
    // A portal that leaves the bus (a crash, a restart) takes our session with it.
    bus_.connect("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "NameOwnerChanged", this, SLOT(onNameOwnerChanged(QDBusMessage)));
    registerApplication();
  }

  void rebind() override {
    if (!bus_.isConnected()) return;
    // Exactly one live session: a second one would deliver every signal twice.
    closeSession();
    createSession();
  }

 private Q_SLOTS:
  void onPortalSignal(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || sessionPath_.isEmpty()) return;
    if (pathText(args[0]) != sessionPath_) return;
    const std::string id = args[1].toString().toStdString();
    if (message.member() == "Activated") {
      if (events_.onActivated) events_.onActivated(id);
    } else if (message.member() == "Deactivated") {
      if (events_.onDeactivated) events_.onDeactivated(id);
    } else if (message.member() == "ShortcutsChanged") {
      reportBound(readShortcuts(args[1]));
    }
  }

  void onSessionClosed(const QDBusMessage& message) {
    if (message.path() != sessionPath_) return;
    forgetSession();
    unavailable("the desktop closed the shortcuts' session");
  }

  void onNameOwnerChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 3 || args[0].toString() != kPortalService) return;
    if (!args[2].toString().isEmpty() || sessionPath_.isEmpty()) return;
    forgetSession();
    unavailable("the desktop portal left the session bus");
  }

  void onRequestResponse(const QDBusMessage& message) {
    auto pending = responses_.find(message.path());
    if (pending == responses_.end()) return;
    auto then = std::move(pending->second);
    responses_.erase(pending);
    bus_.disconnect(kPortalService, message.path(), kRequestInterface, "Response", this,
                    SLOT(onRequestResponse(QDBusMessage)));
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2) return unavailable("the portal answered without a result");
    then(args[0].toUInt(), qdbus_cast<QVariantMap>(args[1]));
  }

 private:
  using Then = std::function<void(uint response, const QVariantMap& results)>;

  QDBusConnection openBus() {
    if (busAddress_.empty()) return QDBusConnection::sessionBus();
    static std::atomic<int> serial{0};
    connectionName_ = QStringLiteral("kestrel-portal-%1").arg(++serial);
    return QDBusConnection::connectToBus(QString::fromStdString(busAddress_), connectionName_);
  }

  // Tells a portal of version 1.19 or later which desktop entry we are, which it can't
  // learn from a program started outside a sandbox. It must come before any other portal
  // call; older portals do not know the method, which changes nothing.
  void registerApplication() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kRegistryInterface, "Register");
    call << appId_ << QVariantMap();
    whenAnswered(call, [this](const QDBusMessage&) { checkInterface(); });
  }

  void checkInterface() {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       "org.freedesktop.DBus.Properties", "Get");
    call << kShortcutsInterface << QStringLiteral("version");
    whenAnswered(call, [this](const QDBusMessage& reply) {
      if (reply.type() == QDBusMessage::ErrorMessage) {
        return unavailable("no GlobalShortcuts portal: " + reply.errorMessage().toStdString());
      }
      createSession();
    });
  }

  void createSession() {
    const QString token = nextToken();
    // Desktops that bind at session creation (KDE Plasma 5.27) read the shortcuts here;
    // the others ignore the option and bind them below.
    // A portal older than 1.19 cannot tell which application we are, and KDE Plasma then
    // files our shortcuts under the session's token: one that says who we are, the same on
    // every start, so the keys the user gives them are found again.
    const QVariantMap options{{"handle_token", token},
                              {"session_handle_token", QStringLiteral("kestrelradio")},
                              {"shortcuts", QVariant::fromValue(shortcuts_)}};
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kShortcutsInterface, "CreateSession");
    call << options;
    request(call, token, [this](uint response, const QVariantMap& results) {
      if (response != 0) return refused("session", response);
      sessionPath_ = pathText(results.value("session_handle"));
      if (sessionPath_.isEmpty()) return unavailable("the portal opened no session");
      bus_.connect(kPortalService, sessionPath_, kSessionInterface, "Closed", this,
                   SLOT(onSessionClosed(QDBusMessage)));
      const PortalShortcuts bound = readShortcuts(results.value("shortcuts"));
      if (coversAll(bound)) return reportBound(bound);
      bindShortcuts();
    });
  }

  void bindShortcuts() {
    const QString token = nextToken();
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kShortcutsInterface, "BindShortcuts");
    call << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariant::fromValue(shortcuts_)
         << QString() << QVariantMap{{"handle_token", token}};
    request(call, token, [this](uint response, const QVariantMap& results) {
      // GNOME answers 2 even when it bound the shortcuts, and says which in the results:
      // what came back decides, the code only when nothing did.
      const PortalShortcuts bound = readShortcuts(results.value("shortcuts"));
      if (response != 0 && bound.isEmpty()) return refused("shortcuts", response);
      reportBound(bound);
    });
  }

  // Calls a portal method that answers through a Request object's Response signal. The
  // signal is subscribed to before the call, at the path the token makes, so an answer
  // that comes at once is not missed.
  void request(const QDBusMessage& call, const QString& token, Then then) {
    QString sender = bus_.baseService().mid(1);
    sender.replace('.', '_');
    const QString path = kPortalPath + "/request/" + sender + "/" + token;
    responses_[path] = std::move(then);
    bus_.connect(kPortalService, path, kRequestInterface, "Response", this,
                 SLOT(onRequestResponse(QDBusMessage)));
    whenAnswered(call, [this, path](const QDBusMessage& reply) {
      if (reply.type() == QDBusMessage::ErrorMessage) {
        responses_.erase(path);
        return unavailable(reply.errorMessage().toStdString());
      }
      // A portal older than the handle_token convention names its own request path.
      const QString actual = reply.arguments().isEmpty() ? path : pathText(reply.arguments()[0]);
      if (actual == path || !responses_.count(path)) return;
      responses_[actual] = std::move(responses_[path]);
      responses_.erase(path);
      bus_.connect(kPortalService, actual, kRequestInterface, "Response", this,
                   SLOT(onRequestResponse(QDBusMessage)));
    });
  }

  void whenAnswered(const QDBusMessage& call, std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [then = std::move(then)](QDBusPendingCallWatcher* done) {
              done->deleteLater();
              then(done->reply());
            });
  }

  bool coversAll(const PortalShortcuts& bound) const {
    std::set<QString> ids;
    for (const PortalShortcut& s : bound) ids.insert(s.id);
    for (const PortalShortcut& s : shortcuts_) {
      if (!ids.count(s.id)) return false;
    }
    return true;
  }

  void reportBound(const PortalShortcuts& bound) {
    std::map<std::string, std::string> triggers;
    for (const PortalShortcut& s : bound) {
      triggers[s.id.toStdString()] =
          s.properties.value("trigger_description").toString().toStdString();
    }
    if (events_.onBound) events_.onBound(triggers);
  }

  void refused(const char* what, uint response) {
    unavailable(std::string("the desktop declined the ") + what +
                (response == 1 ? " (cancelled in its dialog)"
                               : " (response " + std::to_string(response) + ")"));
  }

  void unavailable(const std::string& reason) {
    if (events_.onUnavailable) events_.onUnavailable(reason);
  }

  void closeSession() {
    if (sessionPath_.isEmpty()) return;
    const QString path = sessionPath_;
    forgetSession();
    bus_.asyncCall(
        QDBusMessage::createMethodCall(kPortalService, path, kSessionInterface, "Close"));
  }

  // Whatever the old session delivered ends here: a held key's Deactivated won't come.
  void forgetSession() {
    bus_.disconnect(kPortalService, sessionPath_, kSessionInterface, "Closed", this,
                    SLOT(onSessionClosed(QDBusMessage)));
    sessionPath_.clear();
    if (events_.onClosed) events_.onClosed();
  }

  QString nextToken() { return QStringLiteral("kestrel%1").arg(++tokens_); }

  QString appId_;
  std::string busAddress_;
  QString connectionName_;
  QDBusConnection bus_{QString()};
  DesktopShortcutEvents events_;
  PortalShortcuts shortcuts_;
  QString sessionPath_;
  std::map<QString, Then> responses_;
  int tokens_ = 0;
};

}  // namespace

std::unique_ptr<DesktopShortcuts> make_portal_global_shortcuts(const std::string& appId,
                                                               const std::string& busAddress) {
  return std::make_unique<PortalGlobalShortcuts>(appId, busAddress);
}

}  // namespace kestrel::shell

#include "portal_global_shortcuts.moc"

#include "shell/platform/linux/dbus_remote_control.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <atomic>
#include <functional>
#include <map>

namespace kestrel::shell {
namespace {

constexpr const char* kIntrospection = R"(  <interface name="net.kestrelradio.overlay">
    <method name="PttPress"/>
    <method name="ToggleShortcut"/>
    <method name="Show"/>
    <method name="Hide"/>
  </interface>
)";

// The one object we put on the bus. Only the four methods above answer; everything else
// is refused, so nothing of the program is reachable by accident.
class RemoteObject : public QDBusVirtualObject {
 public:
  explicit RemoteObject(RemoteControlActions actions) : actions_(std::move(actions)) {}

  QString introspect(const QString&) const override { return QString::fromUtf8(kIntrospection); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (message.interface() != QLatin1String(kRemoteControlInterface)) return false;
    const std::map<QString, const std::function<void()>*> methods = {
        {"PttPress", &actions_.pttPress},
        {"ToggleShortcut", &actions_.toggleShortcut},
        {"Show", &actions_.show},
        {"Hide", &actions_.hide},
    };
    auto method = methods.find(message.member());
    if (method == methods.end()) {
      connection.send(
          message.createErrorReply(QDBusError::UnknownMethod, "no method " + message.member()));
      return true;
    }
    if (!message.signature().isEmpty()) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, "takes no arguments"));
      return true;
    }
    // A session bus is the user's own, but one can be opened to others by its
    // configuration: a caller running as someone else must not key this user's radio.
    const QDBusReply<uint> caller = connection.interface()->serviceUid(message.service());
    if (!caller.isValid() || caller.value() != ::getuid()) {
      connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                               "only the session's own user may call this"));
      return true;
    }
    if (*method->second) (*method->second)();
    connection.send(message.createReply());
    return true;
  }

 private:
  RemoteControlActions actions_;
};

class DbusRemoteControl : public RemoteControl {
 public:
  explicit DbusRemoteControl(std::string busAddress) : busAddress_(std::move(busAddress)) {}
  ~DbusRemoteControl() override {
    if (!connected_) return;
    connection_.unregisterObject(kRemoteControlPath);
    connection_.unregisterService(kRemoteControlService);
    if (!busAddress_.empty()) QDBusConnection::disconnectFromBus(connectionName_);
  }

  Result<void> start(RemoteControlActions actions) override {
    connection_ = openBus();
    if (!connection_.isConnected()) {
      const QString reason = connection_.lastError().message();
      return fail("no session bus" + (reason.isEmpty() ? "" : ": " + reason.toStdString()));
    }
    connected_ = true;
    object_ = std::make_unique<RemoteObject>(std::move(actions));
    if (!connection_.registerVirtualObject(kRemoteControlPath, object_.get())) {
      return fail("could not put " + std::string(kRemoteControlPath) + " on the bus");
    }
    // Never queued and never handed over: a second instance must neither take the name
    // from the first nor wait silently to inherit it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned =
        connection_.interface()->registerService(kRemoteControlService,
                                                 QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid()) {
      return fail("could not own " + std::string(kRemoteControlService) + ": " +
                  owned.error().message().toStdString());
    }
    if (owned.value() != QDBusConnectionInterface::ServiceRegistered) {
      connection_.unregisterObject(kRemoteControlPath);
      return fail(std::string(kRemoteControlService) +
                  " is owned by another instance on this session bus");
    }
    return {};
  }

 private:
  QDBusConnection openBus() {
    if (busAddress_.empty()) return QDBusConnection::sessionBus();
    static std::atomic<int> serial{0};
    connectionName_ = QStringLiteral("kestrel-remote-control-%1").arg(++serial);
    return QDBusConnection::connectToBus(QString::fromStdString(busAddress_), connectionName_);
  }

  std::string busAddress_;
  QString connectionName_;
  QDBusConnection connection_{QString()};
  bool connected_ = false;
  std::unique_ptr<RemoteObject> object_;
};

}  // namespace

std::unique_ptr<RemoteControl> make_dbus_remote_control(const std::string& busAddress) {
  return std::make_unique<DbusRemoteControl>(busAddress);
}

}  // namespace kestrel::shell

/*
 * Puts one virtual object on a D-Bus connection and turns the calls it receives into calls of the
 * RemoteControlActions callbacks. start() opens the bus, registers the object and only then asks
 * for the service name, so that whoever finds the name finds the object already answering. Each
 * message then enters through handleMessage(), which runs an action itself or passes property
 * calls to handleProperty(); both check the caller's user before touching a callback.
 * talkModeChanged() goes the other way and announces a new mode to listeners.
 */
#include "shell/platform/linux/dbus_remote_control.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <map>

namespace kestrel::shell {
namespace {

// This text only advertises. What answers is decided by the map in handleMessage() and the checks
// in handleProperty(), so a new method or property has to be added in both places.
constexpr const char* kIntrospection = R"(  <interface name="net.kestrelradio.overlay">
    <method name="PttPress"/>
    <method name="PttDown"/>
    <method name="PttUp"/>
    <property name="TalkMode" type="s" access="readwrite">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="true"/>
    </property>
    <method name="ToggleShortcut"/>
    <method name="Show"/>
    <method name="Hide"/>
  </interface>
)";

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The one object we put on the bus. Only the methods and the property above answer;
// everything else is refused, so nothing of the program is reachable by accident.
class RemoteObject : public QDBusVirtualObject {
 public:
  explicit RemoteObject(RemoteControlActions actions) : actions_(std::move(actions)) {}

  QString introspect(const QString&) const override { return QString::fromUtf8(kIntrospection); }

  // True means that a reply was sent here; false leaves the message to Qt. A call that names no
  // interface, which D-Bus permits, is left to Qt too.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // No QObject properties stand behind a virtual object, so Get, GetAll and Set are answered by
    // hand.
    if (message.interface() == kPropertiesInterface) return handleProperty(message, connection);
    if (message.interface() != QLatin1String(kRemoteControlInterface)) return false;
    // Points at the callbacks inside actions_ instead of copying them; the map lives only for this
    // call.
    const std::map<QString, const std::function<void()>*> methods = {
        {"PttPress", &actions_.pttPress}, {"PttDown", &actions_.pttDown},
        {"PttUp", &actions_.pttUp},       {"ToggleShortcut", &actions_.toggleShortcut},
        {"Show", &actions_.show},         {"Hide", &actions_.hide},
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
    // Everything above only inspects the message. This check must stay ahead of the action.
    if (!fromOwnUser(message, connection)) return true;
    // Calling an empty std::function would throw, so an unset action is skipped and the caller
    // still gets the plain reply. The reply follows the action, so it arrives once the action has
    // returned.
    if (*method->second) (*method->second)();
    connection.send(message.createReply());
    return true;
  }

 private:
  // A session bus is the user's own, but one can be opened to others by its configuration:
  // a caller running as someone else must not key this user's radio nor change its mode.
  static bool fromOwnUser(const QDBusMessage& message, const QDBusConnection& connection) {
    // The bus supplies the user id for the sender's name, so it does not depend on anything the
    // caller claims. If the lookup fails, for instance because the caller has already left the
    // bus, the call is denied.
    const QDBusReply<uint> caller = connection.interface()->serviceUid(message.service());
    if (caller.isValid() && caller.value() == ::getuid()) return true;
    connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                             "only the session's own user may call this"));
    return false;
  }

  // Without a talkMode callback the property reads as "toggle".
  QString talkMode() const {
    return QString::fromStdString(actions_.talkMode ? actions_.talkMode() : "toggle");
  }

  // Get, GetAll and Set of the one property, TalkMode.
  bool handleProperty(const QDBusMessage& message, const QDBusConnection& connection) {
    const QList<QVariant> args = message.arguments();
    const QString member = message.member();
    // All three calls carry the interface name as their first argument: Get adds the property's
    // name, Set the name and a value.
    const bool ours =
        !args.isEmpty() && args[0].toString() == QLatin1String(kRemoteControlInterface);
    // Returns true so that `return refuse(...)` both answers the caller and marks the message as
    // handled.
    const auto refuse = [&](QDBusError::ErrorType type, const QString& text) {
      connection.send(message.createErrorReply(type, text));
      return true;
    };
    if (!ours) return refuse(QDBusError::UnknownInterface, "no such interface");
    if (!fromOwnUser(message, connection)) return true;
    // Must come before the property name check: GetAll has one argument and would be refused there
    // as an unknown property.
    if (member == "GetAll" && args.size() == 1) {
      connection.send(
          message.createReply(QVariant::fromValue(QVariantMap{{"TalkMode", talkMode()}})));
      return true;
    }
    if (args.size() < 2 || args[1].toString() != "TalkMode") {
      return refuse(QDBusError::UnknownProperty, "no such property");
    }
    if (member == "Get" && args.size() == 2) {
      // Get is declared to return a variant, so the string is wrapped in QDBusVariant; a bare
      // QString would go out with the signature "s" instead of "v".
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(talkMode()))));
      return true;
    }
    if (member == "Set" && args.size() == 3) {
      // Unwraps the variant Set carries. An argument of another type yields an invalid QVariant,
      // which the type check then refuses.
      const QVariant value = args[2].value<QDBusVariant>().variant();
      if (value.typeId() != QMetaType::QString) {
        return refuse(QDBusError::InvalidArgs, "TalkMode is a string");
      }
      // The callback decides which names are valid; its error text goes back to the caller. Set
      // sends no PropertiesChanged itself, that is left to talkModeChanged().
      auto set = actions_.setTalkMode ? actions_.setTalkMode(value.toString().toStdString())
                                      : Result<void>(fail("read-only here"));
      if (!set) return refuse(QDBusError::InvalidArgs, QString::fromStdString(set.error()));
      connection.send(message.createReply());
      return true;
    }
    // Reached when the member is unknown, or when Get or Set has the wrong number of arguments.
    return refuse(QDBusError::UnknownMethod, "no method " + member);
  }

  RemoteControlActions actions_;
};

class DbusRemoteControl : public RemoteControl {
 public:
  explicit DbusRemoteControl(std::string busAddress) : busAddress_(std::move(busAddress)) {}
  ~DbusRemoteControl() override {
    if (!connected_) return;
    // Taken off the bus here because object_ is destroyed right after this body, and Qt keeps only
    // a plain pointer to it.
    connection_.unregisterObject(kRemoteControlPath);
    connection_.unregisterService(kRemoteControlService);
    // A connection to a bus given by its address (a test's) is left for the process's end:
    // Qt's D-Bus thread can crash when its last reference goes while that bus is going away.
  }

  void talkModeChanged(const std::string& name) override {
    if (!connected_) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kRemoteControlPath, kPropertiesInterface, "PropertiesChanged");
    // The signal's three arguments: the interface, the changed properties with their new values,
    // and the names of those changed without a value, here none. Listeners need no Get afterwards.
    signal << QString::fromLatin1(kRemoteControlInterface)
           << QVariantMap{{"TalkMode", QString::fromStdString(name)}} << QStringList();
    connection_.send(signal);
  }

  Result<void> start(RemoteControlActions actions) override {
    connection_ = openBus();
    if (!connection_.isConnected()) {
      const QString reason = connection_.lastError().message();
      return fail("no session bus" + (reason.isEmpty() ? "" : ": " + reason.toStdString()));
    }
    connected_ = true;
    // Qt does not take ownership of a virtual object, so object_ keeps it alive while it is
    // registered.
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
    // The request was answered but the name not granted. The object was registered first, so it is
    // withdrawn again.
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
    // Qt hands back the existing connection when a name is used again; the counter gives each
    // instance its own, starting with "kestrel-remote-control-1".
    static std::atomic<int> serial{0};
    connectionName_ = QStringLiteral("kestrel-remote-control-%1").arg(++serial);
    return QDBusConnection::connectToBus(QString::fromStdString(busAddress_), connectionName_);
  }

  std::string busAddress_;
  QString connectionName_;
  QDBusConnection connection_{QString()};
  // Set as soon as the bus is reached, before the object and the name are registered, so it does
  // not mean that start() succeeded.
  bool connected_ = false;
  std::unique_ptr<RemoteObject> object_;
};

}  // namespace

std::unique_ptr<RemoteControl> make_dbus_remote_control(const std::string& busAddress) {
  return std::make_unique<DbusRemoteControl>(busAddress);
}

}  // namespace kestrel::shell

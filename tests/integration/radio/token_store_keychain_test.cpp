// The device token through QtKeychain in a real Secret Service (a private gnome-keyring, see
// with_secret_service.sh): saved, found again by a fresh store as after a restart, cleared, and
// never on disk in clear.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <cstdlib>

#include "kestrel/build_config.h"
#include "panel/platform/qt/qt_keychain_store.h"
#include "panel/radio/endpoints.h"
#include "panel/radio/pairing/default_token_store.h"
#include "panel/radio/pairing/device_token.h"
#include "support/program/qt_wait.h"

namespace kestrel::testing {
namespace {

// Files under `root` holding `needle` as plain bytes.
QStringList filesContaining(const QString& root, const QByteArray& needle) {
  QStringList found;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
      found << file.fileName();
    }
  }
  return found;
}

TEST(TokenStoreKeychain, SavesLoadsAndClearsTheDeviceToken) {
  if (std::getenv("KESTREL_PRIVATE_SECRET_SERVICE") == nullptr) {
    GTEST_SKIP() << "needs the private Secret Service of with_secret_service.sh";
  }
  qtApp();
  const std::string token =
      "device-token-" + std::to_string(QRandomGenerator::global()->generate64());
  {
    const auto store = panel::defaultTokenStore();
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(panel::loadDeviceToken(store.get()));
    panel::saveDeviceToken(token, store.get());
    EXPECT_EQ(panel::loadDeviceToken(store.get()), token);
  }  // the store waits for its write on the way out
  {
    const auto store = panel::defaultTokenStore();  // reads the credential store afresh
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(panel::loadDeviceToken(store.get()), token);
    EXPECT_TRUE(
        filesContaining(qEnvironmentVariable("HOME"), QByteArray::fromStdString(token)).isEmpty());
    panel::clearDeviceToken(store.get());
    EXPECT_FALSE(panel::loadDeviceToken(store.get()));
  }
  const auto store = panel::defaultTokenStore();
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(panel::loadDeviceToken(store.get()));
}

// What a build for another CAD origin opens instead (a development build pointed at a local
// server): its own entry, so the real pairing's token is neither read nor cleared through it.
TEST(TokenStoreKeychain, ABuildForAnotherOriginNeverTouchesTheRealToken) {
  if (std::getenv("KESTREL_PRIVATE_SECRET_SERVICE") == nullptr) {
    GTEST_SKIP() << "needs the private Secret Service of with_secret_service.sh";
  }
  qtApp();
  const std::vector<std::string> keys = {std::string(panel::DEVICE_TOKEN_KEY)};
  const std::string bundle = build::kBundleId;
  const std::string real(panel::DEFAULT_CAD_ORIGIN);
  const auto shipped = panel::QtKeychainStore::open(
      panel::tokenStoreService(bundle, real, panel::DEFAULT_CAD_ORIGIN), keys);
  ASSERT_NE(shipped, nullptr);
  panel::saveDeviceToken("real-token", shipped.get());
  ASSERT_TRUE(shipped->flush());

  const auto development = panel::QtKeychainStore::open(
      panel::tokenStoreService(bundle, "http://127.0.0.1:47800", panel::DEFAULT_CAD_ORIGIN), keys);
  ASSERT_NE(development, nullptr);
  EXPECT_FALSE(panel::loadDeviceToken(development.get()));
  panel::saveDeviceToken("local-token", development.get());
  panel::clearDeviceToken(development.get());  // the local server refused it
  ASSERT_TRUE(development->flush());

  const auto reopened = panel::QtKeychainStore::open(
      panel::tokenStoreService(bundle, real, panel::DEFAULT_CAD_ORIGIN), keys);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(panel::loadDeviceToken(reopened.get()), "real-token");
  panel::clearDeviceToken(reopened.get());
}

}  // namespace
}  // namespace kestrel::testing

/*
 * Serves credential reads from an in-memory map and passes changes on to QtKeychain jobs. open()
 * fills the map through readNow(), which waits for an asynchronous job in a nested event loop;
 * setItem() and removeItem() change the map first, then start a job without waiting for it. A
 * shared counter tracks those jobs, and flush() runs the event loop until it reaches zero or time
 * runs out.
 */
#include "panel/platform/qt/qt_keychain_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace kestrel::panel {
namespace {

// The outcome of reading one key: a value, no value, or a failure.
Result<std::optional<std::string>> readNow(const QString& service, const QString& key,
                                           int timeoutMs) {
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);  // never a plain-text file instead
  job->setKey(key);

  // Unset means no answer came; a missing entry is an answer too, holding an empty inner optional.
  std::optional<Result<std::optional<std::string>>> outcome;
  QEventLoop loop;
  // With the loop as context object, the connection ends when this function returns, so a job
  // finishing after the time-out cannot write to the locals captured by reference.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
    if (job->error() == QKeychain::NoError) {
      outcome = std::optional<std::string>(job->textData().toStdString());
    } else if (job->error() == QKeychain::EntryNotFound) {
      outcome = std::optional<std::string>();
    } else {
      outcome = fail("credential store: " + job->errorString().toStdString());
    }
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  job->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!outcome) return fail("credential store: no answer");
  return *outcome;
}

}  // namespace

QtKeychainStore::QtKeychainStore(std::string service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs) {}

std::shared_ptr<QtKeychainStore> QtKeychainStore::open(const std::string& service,
                                                       const std::vector<std::string>& keys,
                                                       int timeoutMs) {
  std::shared_ptr<QtKeychainStore> store(new QtKeychainStore(service, timeoutMs));
  for (const auto& key : keys) {
    // The time-out applies to each key separately. A missing entry is cached as no value, while a
    // failed read gives up the whole store.
    auto value = readNow(QString::fromStdString(service), QString::fromStdString(key), timeoutMs);
    if (!value) return nullptr;
    store->cache_[key] = std::move(value).value();
  }
  return store;
}

QtKeychainStore::~QtKeychainStore() {
  if (pending_->jobs > 0 && QCoreApplication::instance() != nullptr) flush(timeoutMs_);
}

Result<std::optional<std::string>> QtKeychainStore::getItem(const std::string& key) {
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  // A key absent from the cache is read now, waiting in a nested event loop. A failure is not
  // cached, so the next call asks again.
  auto value = readNow(QString::fromStdString(service_), QString::fromStdString(key), timeoutMs_);
  if (value) cache_[key] = value.value();
  return value;
}

Result<void> QtKeychainStore::setItem(const std::string& key, const std::string& value) {
  cache_[key] = value;
  auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_));
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(QString::fromStdString(key));
  job->setTextData(QString::fromStdString(value));
  ++pending_->jobs;
  // The lambda shares ownership of the counter, so a job that outlives the store still has a valid
  // one to decrement.
  QObject::connect(job, &QKeychain::Job::finished, [pending = pending_] { --pending->jobs; });
  job->start();
  return {};
}

Result<void> QtKeychainStore::removeItem(const std::string& key) {
  cache_[key] = std::nullopt;
  auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service_));
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(QString::fromStdString(key));
  ++pending_->jobs;
  QObject::connect(job, &QKeychain::Job::finished, [pending = pending_] { --pending->jobs; });
  job->start();
  return {};
}

bool QtKeychainStore::flush(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  // Checks again about every 10 ms: with 25 ms allowed and a job still running, it gives up after
  // about 30.
  while (pending_->jobs > 0 && !deadline.hasExpired()) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return pending_->jobs == 0;
}

}  // namespace kestrel::panel

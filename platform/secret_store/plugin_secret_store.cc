#include "secret_store/plugin_secret_store.h"

#include "async/gio_call.h"

#include <utility>

namespace pellora::secret_store {

namespace {

using Api = const PelloraSecretStorePluginApi*;

// Free coroutines that hold what they use, so the store object may go while they run. Each
// awaiter is a plain initialiser awaited as a statement (g++ 12 miscompiles co_await around
// lambdas with captures).

async::Task<void> writeEntry(Api api, std::string key, std::string value) {
  auto call = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        api->write(key.c_str(), value.c_str(), cancellable, callback, data);
      },
      [api](GObject*, GAsyncResult* result, GError** error) { return api->finish(result, error); });
  co_await call;
}

async::Task<std::optional<std::string>> readEntry(Api api, std::string key) {
  auto call = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        api->read(key.c_str(), cancellable, callback, data);
      },
      [api](GObject*, GAsyncResult* result, GError** error) -> std::optional<std::string> {
        async::GCharPtr text(api->read_finish(result, error));
        if (!text) return std::nullopt;
        return std::string(text.get());
      });
  auto text = co_await call;
  co_return text;
}

// No key: every entry of the program's store.
async::Task<void> removeEntries(Api api, std::optional<std::string> key) {
  auto call = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        api->remove(key ? key->c_str() : nullptr, cancellable, callback, data);
      },
      [api](GObject*, GAsyncResult* result, GError** error) { return api->finish(result, error); });
  co_await call;
}

}  // namespace

PluginSecretStore::PluginSecretStore(const PelloraSecretStorePluginApi* api) : api_(api) {}

async::Task<void> PluginSecretStore::write(std::string key, std::string value) {
  return writeEntry(api_, std::move(key), std::move(value));
}

async::Task<std::optional<std::string>> PluginSecretStore::read(std::string key) {
  return readEntry(api_, std::move(key));
}

async::Task<void> PluginSecretStore::remove(std::string key) {
  return removeEntries(api_, std::move(key));
}

async::Task<void> PluginSecretStore::removeAll() {
  return removeEntries(api_, std::nullopt);
}

}  // namespace pellora::secret_store

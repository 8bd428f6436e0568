#include "secret_store/libsecret_secret_store.h"

#include "async/gio_call.h"

#include <utility>

namespace pellora::secret_store {

namespace {

using SchemaPtr = std::shared_ptr<SecretSchema>;

struct HashTableUnref {
  void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
constexpr const char* keyAttribute = "key";

// The operations are free coroutines that hold the schema themselves, so a store destroyed while
// an operation is pending leaves nothing dangling. Each awaiter is built as a plain initialiser
// and awaited as a statement (g++ 12 miscompiles co_await around lambdas with captures).

async::Task<void> storePassword(SchemaPtr schema, std::string key, std::string value) {
  // Keyring browsers show the label: it names the entry and never holds its text.
  const std::string label = "Pellora " + key;
  auto call = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        // libsecret copies the text into its own non-pageable memory before returning.
        secret_password_store(schema.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                              cancellable, callback, data, keyAttribute, key.c_str(), nullptr);
      },
      [](GObject*, GAsyncResult* result, GError** error) {
        return secret_password_store_finish(result, error);
      });
  co_await call;
}

// Not secret_password_lookup: libsecret 0.20 leaks the whole D-Bus reply (about 1 KB) of every
// lookup that finds an item, and the board reads its tokens for as long as it runs. A search that
// loads the secret gives the same answer without the leak, unlocking the collection alike.
async::Task<std::optional<std::string>> lookupPassword(SchemaPtr schema, std::string key) {
  auto connect = async::gioCall(
      nullptr,
      [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, callback, data);
      },
      [](GObject*, GAsyncResult* result, GError** error) {
        return async::adopt(secret_service_get_finish(result, error));
      });
  auto service = co_await connect;

  AttributesPtr attributes(
      secret_attributes_build(schema.get(), keyAttribute, key.c_str(), nullptr));
  auto search = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_search(
            service.get(), schema.get(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
            cancellable, callback, data);
      },
      [](GObject* source, GAsyncResult* result, GError** error) -> std::optional<std::string> {
        GList* items = secret_service_search_finish(SECRET_SERVICE(source), result, error);
        std::optional<std::string> text;
        // No item, or one whose collection stayed locked: no entry, as a lookup would say.
        if (SecretValue* value =
                items ? secret_item_get_secret(SECRET_ITEM(items->data)) : nullptr) {
          gsize length = 0;
          const gchar* bytes = secret_value_get(value, &length);
          text.emplace(bytes ? bytes : "", length);
          secret_value_unref(value);  // wipes the non-pageable copy
        }
        g_list_free_full(items, g_object_unref);
        return text;
      });
  auto text = co_await search;
  co_return text;
}

// Clears the items that match the schema and, when given, the key. Nothing matching is not an
// error (libsecret then reports FALSE without a GError).
async::Task<void> clearPasswords(SchemaPtr schema, std::optional<std::string> key) {
  auto call = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        if (key) {
          secret_password_clear(schema.get(), cancellable, callback, data, keyAttribute,
                                key->c_str(), nullptr);
        } else {
          // The schema alone matches every item this program stored, and nothing else.
          secret_password_clear(schema.get(), cancellable, callback, data, nullptr);
        }
      },
      [](GObject*, GAsyncResult* result, GError** error) {
        return secret_password_clear_finish(result, error);
      });
  co_await call;
}

}  // namespace

LibsecretSecretStore::LibsecretSecretStore(std::string schemaName)
    : schema_(secret_schema_new(schemaName.c_str(), SECRET_SCHEMA_NONE, keyAttribute,
                                SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr),
              secret_schema_unref) {}

async::Task<void> LibsecretSecretStore::write(std::string key, std::string value) {
  return storePassword(schema_, std::move(key), std::move(value));
}

async::Task<std::optional<std::string>> LibsecretSecretStore::read(std::string key) {
  return lookupPassword(schema_, std::move(key));
}

async::Task<void> LibsecretSecretStore::remove(std::string key) {
  return clearPasswords(schema_, std::move(key));
}

async::Task<void> LibsecretSecretStore::removeAll() {
  return clearPasswords(schema_, std::nullopt);
}

}  // namespace pellora::secret_store

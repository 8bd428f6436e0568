#include "secret_store/libsecret_secret_store.h"

#include "async/gio_call.h"
#include "async/one_shot.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pellora::secret_store {

namespace {

using SchemaPtr = std::shared_ptr<SecretSchema>;

struct HashTableUnref {
  void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
constexpr const char* keyAttribute = "key";

// One operation at a time, in the order they were asked for. On a locked collection every call
// asks the keyring to unlock it, and gnome-keyring answers overlapping requests with one prompt
// each, of which only the first ever completes when no prompt can be shown (no display): the
// operations behind the others never end. Taking turns, at most one prompt is ever open.
//
// A waiting operation is handed one value when the queue reaches it: the turn, or for a read
// that the read ahead of it answered (see answerWaitingReads), that answer. Each is a one-shot
// value; the queue of them is what this store adds.

// What a read found: the entry's text, or none.
using Found = std::optional<std::string>;
// No value: the turn is the operation's. A value: an earlier read's answer to this read.
using Handover = async::OneShot<std::optional<Found>>;

struct Waiter {
  // A read waiting for its turn: the schema and the key. Reads are answered from the search of
  // the read ahead of them when nothing else comes between, and then never take the turn.
  std::string schema;
  std::optional<std::string> key;
  Handover handover;
};
struct Turns {
  bool taken = false;
  std::deque<Waiter> waiting;
};
Turns& turns() {
  static Turns instance;
  return instance;
}

void passTurn();

struct Handing {
  Handover to;
  std::optional<Found> answer;
};

gboolean handOver(gpointer data) {
  const std::unique_ptr<Handing> handing(static_cast<Handing*>(data));
  if (handing->to.isWaiting()) {
    handing->to.complete(handing->answer);
  } else if (!handing->answer) {
    passTurn();  // its operation went away before its turn came
  }
  return G_SOURCE_REMOVE;
}

// On a later turn of the main loop rather than inside the operation that just ended.
void handOverLater(Handover to, std::optional<Found> answer) {
  g_idle_add(&handOver, new Handing{std::move(to), std::move(answer)});
}

// The operation holding the turn has ended: the next waiting one gets it.
void passTurn() {
  auto& queue = turns();
  if (queue.waiting.empty()) {
    queue.taken = false;
    return;
  }
  const Waiter next = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  handOverLater(next.handover, std::nullopt);
}

// The reads of `schema` that wait right behind the one that just searched every entry of the
// schema get their answers from that search: the keyring is asked once where it would be asked
// for each entry in turn (a start reads four). Only those before any other operation, so every
// read still sees what the operations asked for before it did.
void answerWaitingReads(const std::string& schema,
                        const std::map<std::string, std::string>& entries) {
  auto& queue = turns().waiting;
  while (!queue.empty() && queue.front().key && queue.front().schema == schema) {
    const Waiter read = std::move(queue.front());
    queue.pop_front();
    const auto found = entries.find(*read.key);
    Found answer;
    if (found != entries.end()) answer = found->second;
    handOverLater(read.handover, std::move(answer));
  }
}

// Taken first by every operation; the turn is held until the Turn goes with its frame.
class Turn {
 public:
  Turn() = default;
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    if (held_) passTurn();
  }

  // Waits for the turn. A read of `key` in `schema` may get what an earlier read found instead,
  // and then has nothing more to do: it never holds the turn.
  async::Task<std::optional<Found>> take(std::string schema = {},
                                         std::optional<std::string> key = std::nullopt) {
    auto& queue = turns();
    if (!queue.taken) {
      queue.taken = true;
      held_ = true;
      co_return std::nullopt;
    }
    const Waiter waiter{std::move(schema), std::move(key), {}};
    queue.waiting.push_back(waiter);
    // Destroying the waiting frame ends this wait; the turn then passes on (see handOver).
    auto handedOver = co_await waiter.handover.wait();
    held_ = !handedOver;
    co_return handedOver;
  }

 private:
  bool held_ = false;
};

// The operations are free coroutines that hold the schema themselves, so a store destroyed while
// an operation is pending leaves nothing dangling. Each awaiter is built as a plain initialiser
// and awaited as a statement (g++ 12 miscompiles co_await around lambdas with captures).

async::Task<void> storePassword(SchemaPtr schema, std::string key, std::string value) {
  Turn turn;
  co_await turn.take();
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
  Turn turn;
  const auto answered = co_await turn.take(schema->name, key);
  if (answered) co_return *answered;
  auto connect = async::gioCall(
      nullptr,
      [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, callback, data);
      },
      [](GObject*, GAsyncResult* result, GError** error) {
        return async::adopt(secret_service_get_finish(result, error));
      });
  auto service = co_await connect;

  // Every entry of the schema at once (the program keeps four), so that the reads waiting
  // behind this one need not ask again.
  AttributesPtr attributes(secret_attributes_build(schema.get(), nullptr));
  auto search = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_search(
            service.get(), schema.get(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                           SECRET_SEARCH_LOAD_SECRETS),
            cancellable, callback, data);
      },
      [](GObject* source, GAsyncResult* result, GError** error) {
        GList* items = secret_service_search_finish(SECRET_SERVICE(source), result, error);
        std::map<std::string, std::string> entries;
        for (GList* node = items; node != nullptr; node = node->next) {
          SecretItem* item = SECRET_ITEM(node->data);
          // An item whose collection stayed locked has no secret: no entry, as a lookup says.
          SecretValue* value = secret_item_get_secret(item);
          if (value == nullptr) continue;
          GHashTable* itemAttributes = secret_item_get_attributes(item);
          const auto* itemKey =
              static_cast<const char*>(g_hash_table_lookup(itemAttributes, keyAttribute));
          if (itemKey != nullptr) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            entries.emplace(itemKey, std::string(bytes ? bytes : "", length));
          }
          g_hash_table_unref(itemAttributes);
          secret_value_unref(value);  // wipes the non-pageable copy
        }
        g_list_free_full(items, g_object_unref);
        return entries;
      });
  const auto entries = co_await search;
  answerWaitingReads(schema->name, entries);
  const auto found = entries.find(key);
  if (found == entries.end()) co_return std::nullopt;
  co_return found->second;
}

// Clears the items that match the schema and, when given, the key. Nothing matching is not an
// error (libsecret then reports FALSE without a GError). Like reads and writes, it first unlocks
// what it would delete: libsecret skips locked items and still reports success, which would pass
// a sign-out that deleted nothing as done.
async::Task<void> clearPasswords(SchemaPtr schema, std::optional<std::string> key) {
  Turn turn;
  co_await turn.take();
  auto connect = async::gioCall(
      nullptr,
      [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_get(SECRET_SERVICE_NONE, cancellable, callback, data);
      },
      [](GObject*, GAsyncResult* result, GError** error) {
        return async::adopt(secret_service_get_finish(result, error));
      });
  auto service = co_await connect;

  // The schema alone matches every item this program stored, and nothing else.
  AttributesPtr attributes(
      key ? secret_attributes_build(schema.get(), keyAttribute, key->c_str(), nullptr)
          : secret_attributes_build(schema.get(), nullptr));
  auto search = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_search(
            service.get(), schema.get(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), cancellable,
            callback, data);
      },
      [](GObject* source, GAsyncResult* result, GError** error) {
        GList* items = secret_service_search_finish(SECRET_SERVICE(source), result, error);
        bool locked = false;
        for (GList* item = items; item; item = item->next) {
          locked = locked || secret_item_get_locked(SECRET_ITEM(item->data));
        }
        g_list_free_full(items, g_object_unref);
        return locked;
      });
  const bool locked = co_await search;
  if (locked) throw SecretStoreError("the keyring is locked: its entries cannot be removed");

  auto clear = async::gioCall(
      nullptr,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_password_clearv(schema.get(), attributes.get(), cancellable, callback, data);
      },
      [](GObject*, GAsyncResult* result, GError** error) {
        return secret_password_clear_finish(result, error);
      });
  co_await clear;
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

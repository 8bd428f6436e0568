/*
 * Keeps secrets in a map, records the calls made and can be told to fail. The four store
 * operations hand the shared state to coroutines that log the call, wait a turn, check for an
 * injected failure and only then touch the entries. The other methods work on the same state
 * directly, without waiting or being logged.
 */
#include "secret_store/in_memory_secret_store.h"

#include "async/sleep.h"

#include <algorithm>
#include <utility>

namespace pellora::secret_store {

using Operation = InMemorySecretStore::Operation;
using Call = InMemorySecretStore::Call;

struct detail::InMemoryState {
  struct Failure {
    Operation operation;
    // Without a key, the failure applies to every call of its operation.
    std::optional<std::string> key;
  };

  std::map<std::string, std::string> entries;
  std::vector<Call> calls;
  std::vector<Failure> failures;

  // Throws when a failure was asked for this call.
  void check(const Call& call) const {
    for (const auto& failure : failures) {
      // A failure for read with key "a" makes reading "a" throw, while reading "b" or writing "a"
      // goes through.
      if (failure.operation == call.operation && (!failure.key || *failure.key == call.key)) {
        throw SecretStoreError("injected secret store failure (key \"" + call.key + "\")");
      }
    }
  }
};

namespace {

using State = detail::InMemoryState;

// Free coroutines holding the state themselves, so they may finish after the store is gone. The
// call is recorded when the operation starts and takes effect when it completes.

async::Task<void> writeEntry(std::shared_ptr<State> state, std::string key, std::string value) {
  // The key is moved into the call, so the steps below use call.key.
  Call call{Operation::write, std::move(key)};
  state->calls.push_back(call);
  co_await async::nextTurn();
  // Checked after the wait, so failures added or cleared meanwhile count. A throw leaves the
  // entries as they were.
  state->check(call);
  state->entries.insert_or_assign(call.key, std::move(value));
}

async::Task<std::optional<std::string>> readEntry(std::shared_ptr<State> state, std::string key) {
  Call call{Operation::read, std::move(key)};
  state->calls.push_back(call);
  co_await async::nextTurn();
  state->check(call);
  auto found = state->entries.find(call.key);
  // An absent key is an ordinary result, not an error.
  if (found == state->entries.end()) co_return std::nullopt;
  co_return found->second;
}

async::Task<void> removeEntry(std::shared_ptr<State> state, std::string key) {
  Call call{Operation::remove, std::move(key)};
  state->calls.push_back(call);
  co_await async::nextTurn();
  state->check(call);
  // Removing an absent key does nothing.
  state->entries.erase(call.key);
}

async::Task<void> removeEntries(std::shared_ptr<State> state) {
  // There is no single key here, so the call carries an empty one; a failure set without a key
  // still matches.
  Call call{Operation::removeAll, {}};
  state->calls.push_back(call);
  co_await async::nextTurn();
  state->check(call);
  state->entries.clear();
}

}  // namespace

InMemorySecretStore::InMemorySecretStore() : state_(std::make_shared<State>()) {}

async::Task<void> InMemorySecretStore::write(std::string key, std::string value) {
  return writeEntry(state_, std::move(key), std::move(value));
}

async::Task<std::optional<std::string>> InMemorySecretStore::read(std::string key) {
  return readEntry(state_, std::move(key));
}

async::Task<void> InMemorySecretStore::remove(std::string key) {
  return removeEntry(state_, std::move(key));
}

async::Task<void> InMemorySecretStore::removeAll() {
  return removeEntries(state_);
}

void InMemorySecretStore::failOn(Operation operation, std::optional<std::string> key) {
  // Failures add up and are not used up by firing: they last until clearFailures().
  state_->failures.push_back({operation, std::move(key)});
}

void InMemorySecretStore::clearFailures() {
  state_->failures.clear();
}

void InMemorySecretStore::seed(std::string key, std::string value) {
  // Replaces any value already stored under the key.
  state_->entries.insert_or_assign(std::move(key), std::move(value));
}

// Refers to the live map, so later operations show through it; copy it to compare before and
// after.
const std::map<std::string, std::string>& InMemorySecretStore::entries() const {
  return state_->entries;
}

const std::vector<Call>& InMemorySecretStore::calls() const {
  return state_->calls;
}

// Includes calls that failed, as they are logged before the failure check.
std::size_t InMemorySecretStore::callCount(Operation operation) const {
  return std::count_if(state_->calls.begin(), state_->calls.end(),
                       [operation](const Call& call) { return call.operation == operation; });
}

}  // namespace pellora::secret_store

/*
 * Keeps the order numbers in two vectors and moves a number between them by erasing and appending,
 * so arrival order holds in each; add, markReady and collect call the listener only once the
 * vectors are updated, so a snapshot taken there shows the new state.
 */
#include "order_queue.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellora::devserver {

namespace {

bool has(const std::vector<std::int64_t>& list, std::int64_t number) {
  return std::find(list.begin(), list.end(), number) != list.end();
}

}  // namespace

bool OrderQueue::contains(std::int64_t number) const {
  return has(preparing_, number) || has(ready_, number);
}

OrderQueue::Outcome OrderQueue::add(std::int64_t number) {
  if (contains(number)) return Outcome::duplicate;
  preparing_.push_back(number);
  changed(std::nullopt);
  return Outcome::done;
}

OrderQueue::Outcome OrderQueue::markReady(std::int64_t number) {
  // With 101 preparing and 102 ready, markReady(102) gives wrongColumn and markReady(103) gives
  // unknown; neither reaches the listener.
  if (!has(preparing_, number))
    return has(ready_, number) ? Outcome::wrongColumn : Outcome::unknown;
  std::erase(preparing_, number);
  ready_.push_back(number);
  changed(number);
  return Outcome::done;
}

OrderQueue::Outcome OrderQueue::collect(std::int64_t number) {
  if (!has(ready_, number))
    return has(preparing_, number) ? Outcome::wrongColumn : Outcome::unknown;
  std::erase(ready_, number);
  changed(std::nullopt);
  return Outcome::done;
}

void OrderQueue::restore(std::vector<std::int64_t> preparing, std::vector<std::int64_t> ready) {
  preparing_ = std::move(preparing);
  ready_ = std::move(ready);
}

std::string OrderQueue::snapshot(std::optional<std::int64_t> newlyReady) const {
  // ordered_json writes the keys in the order given here, where plain json would sort them.
  nlohmann::ordered_json body = {
      {"preparing", preparing_},
      {"ready", ready_},
      {"newlyReadyNumber", newlyReady ? nlohmann::ordered_json(*newlyReady) : nullptr},
  };
  return body.dump();
}

void OrderQueue::changed(std::optional<std::int64_t> newlyReady) {
  if (listener_) listener_(newlyReady);
}

}  // namespace pellora::devserver

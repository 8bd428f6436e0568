#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora {

// A read-only list of order numbers. Copies share the one stored list, which nothing modifies
// after it is made, so the board state can take the lists of a broadcast without copying them.
class OrderNumbers {
 public:
  using value_type = std::int64_t;
  using const_iterator = std::vector<std::int64_t>::const_iterator;
  using iterator = const_iterator;

  OrderNumbers();
  // Implicit, so a named argument can take a list as it is.
  OrderNumbers(std::vector<std::int64_t> numbers);
  OrderNumbers(std::initializer_list<std::int64_t> numbers);

  const std::vector<std::int64_t>& values() const { return *numbers_; }
  const_iterator begin() const { return numbers_->begin(); }
  const_iterator end() const { return numbers_->end(); }
  std::size_t size() const { return numbers_->size(); }
  bool empty() const { return numbers_->empty(); }
  std::int64_t operator[](std::size_t index) const { return (*numbers_)[index]; }

  // True when both hold the very same stored list.
  bool sharesStorageWith(const OrderNumbers& other) const { return numbers_ == other.numbers_; }

  // Element by element, in order.
  friend bool operator==(const OrderNumbers& a, const OrderNumbers& b) {
    return a.values() == b.values();
  }
  friend bool operator==(const OrderNumbers& a, const std::vector<std::int64_t>& b) {
    return a.values() == b;
  }

  // "[12, 15]"
  std::string toString() const;

 private:
  std::shared_ptr<const std::vector<std::int64_t>> numbers_;
};

// Order-sensitive, element by element.
std::size_t hashValue(const OrderNumbers& numbers);
std::ostream& operator<<(std::ostream& out, const OrderNumbers& numbers);

// A queue message whose body has a field of the wrong type; what() names the key.
class QueueBroadcastFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One message of the queue service: the complete current lists and, optionally, the number that
// has just become ready.
class QueueBroadcast {
 public:
  // Named arguments: QueueBroadcast({.preparing = {12, 15}, .ready = {9}, .newlyReadyNumber = 9}).
  struct Fields {
    // Defaults written out so designated initializers may leave fields out.
    OrderNumbers preparing = {};
    OrderNumbers ready = {};
    std::optional<std::int64_t> newlyReadyNumber = std::nullopt;
  };

  QueueBroadcast() = default;
  explicit QueueBroadcast(Fields fields);

  // Decodes a message body. Missing or null keys take their defaults, other keys are ignored,
  // fractions are truncated toward zero. Throws QueueBroadcastFormatError when the argument is
  // not an object or a field has the wrong type, including numbers that do not fit a signed
  // 64-bit integer.
  static QueueBroadcast fromJson(const nlohmann::json& json);
  static QueueBroadcast fromJson(const nlohmann::ordered_json& json);
  // Exactly the keys "preparing", "ready", "newlyReadyNumber", in that order; an absent number
  // is written as null.
  nlohmann::ordered_json toJson() const;

  const OrderNumbers& preparing() const { return preparing_; }
  const OrderNumbers& ready() const { return ready_; }
  std::optional<std::int64_t> newlyReadyNumber() const { return newlyReadyNumber_; }

  bool operator==(const QueueBroadcast&) const = default;
  std::string toString() const;

 private:
  OrderNumbers preparing_;
  OrderNumbers ready_;
  std::optional<std::int64_t> newlyReadyNumber_;
};

std::size_t hashValue(const QueueBroadcast& value);
std::ostream& operator<<(std::ostream& out, const QueueBroadcast& value);

}  // namespace pellora

template <>
struct std::hash<pellora::QueueBroadcast> {
  std::size_t operator()(const pellora::QueueBroadcast& value) const {
    return pellora::hashValue(value);
  }
};

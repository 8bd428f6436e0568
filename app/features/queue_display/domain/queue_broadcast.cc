/*
 * Turns the JSON of a queue message into an immutable value and back, and gives that value text
 * and hash forms. Both fromJson overloads run one decode template, whose helpers pass each number
 * through toOrderNumber, where type and range are checked. The first bad field throws, so no
 * partly filled broadcast comes out. The lists sit behind shared pointers to const vectors, so
 * copying a broadcast copies pointers rather than numbers.
 */
#include "features/queue_display/domain/queue_broadcast.h"

#include "core/hash_combine.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <ostream>
#include <string_view>
#include <utility>

namespace pellora {

namespace {

// One list shared by all default-constructed OrderNumbers: they need no allocation of their own,
// and values() has a list to dereference.
const std::shared_ptr<const std::vector<std::int64_t>>& emptyList() {
  static const auto empty = std::make_shared<const std::vector<std::int64_t>>();
  return empty;
}

template <typename Json>
std::int64_t toOrderNumber(const Json& value, const std::string& where) {
  // is_number_integer() is also true for unsigned values. Without the second test they would skip
  // the range check below, and 2^64 - 1 would come out as -1.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.template get<std::int64_t>();
  }
  if (value.is_number_unsigned()) {
    // The parser stores every non-negative integer as unsigned.
    const auto number = value.template get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw QueueBroadcastFormatError(where + " is outside the signed 64-bit range");
    }
    return static_cast<std::int64_t>(number);
  }
  // Numbers written with a fraction or exponent arrive here: 1e3 gives 1000, 12.9 gives 12 and
  // -0.5 gives 0.
  if (value.is_number_float()) {
    const double number = value.template get<double>();
    // Checked before the cast: converting a value outside the range is undefined behaviour.
    // 2^63 is exact as a double; the lower bound -2^63 is representable and in range.
    if (!std::isfinite(number) || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
      throw QueueBroadcastFormatError(where + " is outside the signed 64-bit range");
    }
    return static_cast<std::int64_t>(number);  // truncates toward zero
  }
  throw QueueBroadcastFormatError(
      fmt::format("{} must be a number, not {}", where, value.type_name()));
}

// A missing or null key gives the shared empty list, while [] gets a list of its own; the two
// still compare equal.
template <typename Json>
OrderNumbers toOrderNumbers(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return {};
  }
  if (!found->is_array()) {
    throw QueueBroadcastFormatError(
        fmt::format("\"{}\" must be an array of numbers, not {}", key, found->type_name()));
  }
  std::vector<std::int64_t> numbers;
  numbers.reserve(found->size());
  for (std::size_t i = 0; i < found->size(); ++i) {
    // One bad element rejects the whole message. With "ready": [9, "x"] the error reads: element 1
    // of "ready" must be a number, not string. The index counts from zero.
    numbers.push_back(toOrderNumber((*found)[i], fmt::format("element {} of \"{}\"", i, key)));
  }
  return numbers;
}

// Zero is a present number here; a missing or null key alone means none.
template <typename Json>
std::optional<std::int64_t> toOptionalOrderNumber(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::nullopt;
  }
  return toOrderNumber(*found, fmt::format("\"{}\"", key));
}

// A template because nlohmann::json and ordered_json are distinct types. The braced fields are
// evaluated in order, so when several are wrong, the error names "preparing" before "ready".
template <typename Json>
QueueBroadcast decode(const Json& json) {
  if (!json.is_object()) {
    throw QueueBroadcastFormatError(
        fmt::format("a queue broadcast must be a JSON object, not {}", json.type_name()));
  }
  return QueueBroadcast({
      .preparing = toOrderNumbers(json, "preparing"),
      .ready = toOrderNumbers(json, "ready"),
      .newlyReadyNumber = toOptionalOrderNumber(json, "newlyReadyNumber"),
  });
}

std::string numberText(const std::optional<std::int64_t>& number) {
  return number ? std::to_string(*number) : "null";
}

}  // namespace

OrderNumbers::OrderNumbers() : numbers_(emptyList()) {}

OrderNumbers::OrderNumbers(std::vector<std::int64_t> numbers)
    : numbers_(std::make_shared<const std::vector<std::int64_t>>(std::move(numbers))) {}

// Elements of an initializer_list are const, so they are copied into a vector first, which the
// other constructor then moves into shared storage.
OrderNumbers::OrderNumbers(std::initializer_list<std::int64_t> numbers)
    : OrderNumbers(std::vector<std::int64_t>(numbers)) {}

std::string OrderNumbers::toString() const {
  return fmt::format("[{}]", fmt::join(values(), ", "));
}

// Hashes the contents and not the pointer, so equal lists in separate storage get equal hashes, as
// operator== requires.
std::size_t hashValue(const OrderNumbers& numbers) {
  std::size_t seed = std::hash<std::size_t>{}(numbers.size());
  for (const std::int64_t number : numbers) {
    hashCombine(seed, std::hash<std::int64_t>{}(number));
  }
  return seed;
}

std::ostream& operator<<(std::ostream& out, const OrderNumbers& numbers) {
  return out << numbers.toString();
}

QueueBroadcast::QueueBroadcast(Fields fields)
    : preparing_(std::move(fields.preparing)),
      ready_(std::move(fields.ready)),
      newlyReadyNumber_(fields.newlyReadyNumber) {}

QueueBroadcast QueueBroadcast::fromJson(const nlohmann::json& json) {
  return decode(json);
}

QueueBroadcast QueueBroadcast::fromJson(const nlohmann::ordered_json& json) {
  return decode(json);
}

nlohmann::ordered_json QueueBroadcast::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["preparing"] = preparing_.values();
  json["ready"] = ready_.values();
  // A default-constructed JSON value is null, so the key is written even without a number. Both
  // branches need the JSON type for the conditional to compile.
  json["newlyReadyNumber"] =
      newlyReadyNumber_ ? nlohmann::ordered_json(*newlyReadyNumber_) : nlohmann::ordered_json();
  return json;
}

std::string QueueBroadcast::toString() const {
  return fmt::format("QueueBroadcast(preparing: {}, ready: {}, newlyReadyNumber: {})",
                     preparing_.toString(), ready_.toString(), numberText(newlyReadyNumber_));
}

// Covers the same three fields as operator==; a field added to the class belongs here too.
std::size_t hashValue(const QueueBroadcast& value) {
  std::size_t seed = std::hash<std::string_view>{}("QueueBroadcast");
  hashCombine(seed, hashValue(value.preparing()));
  hashCombine(seed, hashValue(value.ready()));
  hashCombine(seed, std::hash<std::optional<std::int64_t>>{}(value.newlyReadyNumber()));
  return seed;
}

std::ostream& operator<<(std::ostream& out, const QueueBroadcast& value) {
  return out << value.toString();
}

}  // namespace pellora

#pragma once

#include "features/queue_display/domain/queue_broadcast.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

namespace pellora {

// What the board shows: the two columns and the number in the newly-ready overlay. The default
// value is the initial board: both columns empty, no overlay.
class QueueDisplayState {
 public:
  // Named arguments: QueueDisplayState({.preparing = {1}, .activeOverlayNumber = 9}).
  struct Fields {
    // Defaults written out so designated initializers may leave fields out.
    OrderNumbers preparing = {};
    OrderNumbers ready = {};
    std::optional<std::int64_t> activeOverlayNumber = std::nullopt;
  };

  // Marks a field of Changes that was left out.
  struct Unchanged {
    bool operator==(const Unchanged&) const = default;
  };

  // Named arguments of copyWith: a field left out keeps its value. For activeOverlayNumber a
  // plain std::optional cannot tell "left out" from "cleared", hence the variant:
  // `.activeOverlayNumber = std::nullopt` clears the overlay, `= 9` sets it.
  struct Changes {
    std::optional<OrderNumbers> preparing = std::nullopt;
    std::optional<OrderNumbers> ready = std::nullopt;
    std::variant<Unchanged, std::optional<std::int64_t>> activeOverlayNumber = Unchanged{};
  };

  QueueDisplayState() = default;
  explicit QueueDisplayState(Fields fields);

  // Shares the given lists rather than copying them.
  QueueDisplayState copyWith(Changes changes) const;

  const OrderNumbers& preparing() const { return preparing_; }
  const OrderNumbers& ready() const { return ready_; }
  // Absent means no overlay.
  std::optional<std::int64_t> activeOverlayNumber() const { return activeOverlayNumber_; }

  bool operator==(const QueueDisplayState&) const = default;
  std::string toString() const;

 private:
  OrderNumbers preparing_;
  OrderNumbers ready_;
  std::optional<std::int64_t> activeOverlayNumber_;
};

std::size_t hashValue(const QueueDisplayState& value);
std::ostream& operator<<(std::ostream& out, const QueueDisplayState& value);

}  // namespace pellora

template <>
struct std::hash<pellora::QueueDisplayState> {
  std::size_t operator()(const pellora::QueueDisplayState& value) const {
    return pellora::hashValue(value);
  }
};

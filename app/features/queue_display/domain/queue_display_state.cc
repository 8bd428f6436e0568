/*
 * Builds, copies, prints and hashes the board's immutable state. A change goes through copyWith,
 * which leaves the original untouched and returns a new value, so earlier states stay valid for
 * comparison.
 */
#include "features/queue_display/domain/queue_display_state.h"

#include "core/hash_combine.h"

#include <fmt/format.h>

#include <ostream>
#include <string_view>
#include <utility>

namespace pellora {

QueueDisplayState::QueueDisplayState(Fields fields)
    : preparing_(std::move(fields.preparing)),
      ready_(std::move(fields.ready)),
      activeOverlayNumber_(fields.activeOverlayNumber) {}

// Starts from a full copy, which is cheap because the lists are shared, then replaces the fields
// that were given. An empty Changes returns an equal state.
QueueDisplayState QueueDisplayState::copyWith(Changes changes) const {
  QueueDisplayState next = *this;
  if (changes.preparing) {
    next.preparing_ = std::move(*changes.preparing);
  }
  if (changes.ready) {
    next.ready_ = std::move(*changes.ready);
  }
  // get_if gives null for Unchanged, so overlay 9 stays. For std::nullopt it gives a pointer to an
  // empty optional, and the assignment clears the 9.
  if (const auto* overlay =
          std::get_if<std::optional<std::int64_t>>(&changes.activeOverlayNumber)) {
    next.activeOverlayNumber_ = *overlay;
  }
  return next;
}

std::string QueueDisplayState::toString() const {
  return fmt::format("QueueDisplayState(preparing: {}, ready: {}, activeOverlayNumber: {})",
                     preparing_.toString(), ready_.toString(),
                     activeOverlayNumber_ ? std::to_string(*activeOverlayNumber_) : "null");
}

std::size_t hashValue(const QueueDisplayState& value) {
  std::size_t seed = std::hash<std::string_view>{}("QueueDisplayState");
  hashCombine(seed, hashValue(value.preparing()));
  hashCombine(seed, hashValue(value.ready()));
  hashCombine(seed, std::hash<std::optional<std::int64_t>>{}(value.activeOverlayNumber()));
  return seed;
}

std::ostream& operator<<(std::ostream& out, const QueueDisplayState& value) {
  return out << value.toString();
}

}  // namespace pellora

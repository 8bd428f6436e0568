/*
 * Prints a connection state as text, with times only when it is not live. A default-constructed
 * state gives "QueueConnectionState(reconnecting, lastLive: null, since: 0us)".
 */
#include "features/queue_display/domain/queue_connection_state.h"

#include <ostream>

namespace pellora {

std::string QueueConnectionState::toString() const {
  if (live_) return "QueueConnectionState(live)";
  return "QueueConnectionState(reconnecting, lastLive: " +
         (lastLive_ ? lastLive_->toString() : std::string("null")) +
         ", since: " + std::to_string(since_.count()) + "us)";
}

std::ostream& operator<<(std::ostream& out, const QueueConnectionState& value) {
  return out << value.toString();
}

}  // namespace pellora

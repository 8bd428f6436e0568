/*
 * Keeps the list of STOMP sessions and passes messages to their subscriptions. A socket enters
 * through accept; from then on publish, closeAll and endSessions walk the shared list, while
 * setCurrent stores a body that subscribed hands to a new subscription. Closed sessions stay in
 * the list until an idle callback erases them, which is why those loops test open() or connected()
 * first.
 */
#include "queue_service.h"

#include <libsoup/soup.h>

#include <algorithm>

namespace pellora::devserver {

QueueService::QueueService(QueueServiceSettings settings, TokenCheck checkToken,
                           const Faults& faults)
    : settings_(settings), checkToken_(std::move(checkToken)), faults_(faults) {}

QueueService::~QueueService() {
  // The idle callback holds a raw pointer to this service, so it must not run after destruction.
  // Clearing the list here destroys the sessions while members declared after it, such as
  // current_, still exist.
  if (reapSource_ != 0) g_source_remove(reapSource_);
  sessions_.clear();
}

void QueueService::accept(SoupWebsocketConnection* socket) {
  // libsoup drops its own reference once the handler returns.
  sessions_.push_back(
      std::make_unique<StompSession>(*this, sessionCount_++, async::retain(socket)));
}

std::size_t QueueService::publish(std::string_view destination, std::string_view body) {
  std::size_t sent = 0;
  for (const auto& session : sessions_) {
    if (!session->connected()) continue;
    for (const auto& subscription : session->subscriptions()) {
      if (subscription.destination != destination) continue;
      // Ids count over the whole service: a first message to two subscriptions goes out as msg-0
      // and msg-1, and publish gives 2.
      session->sendMessage(subscription, body, nextMessageId());
      ++sent;
    }
  }
  return sent;
}

void QueueService::setCurrent(const std::string& destination, std::string body) {
  current_[destination] = std::move(body);
}

void QueueService::subscribed(StompSession& session,
                              const StompSession::Subscription& subscription) {
  const auto current = current_.find(subscription.destination);
  if (current != current_.end())
    session.sendMessage(subscription, current->second, nextMessageId());
}

void QueueService::closeAll(bool abrupt) {
  for (const auto& session : sessions_) {
    if (!session->open()) continue;
    if (abrupt) {
      session->drop();
    } else {
      session->close(SOUP_WEBSOCKET_CLOSE_GOING_AWAY);
    }
  }
}

std::size_t QueueService::endSessions(const std::optional<std::vector<std::string>>& sessionIds) {
  std::size_t closed = 0;
  for (const auto& session : sessions_) {
    // Without a list every connected session matches; an empty list matches none.
    if (!session->connected() ||
        (sessionIds && std::find(sessionIds->begin(), sessionIds->end(), session->sessionId()) ==
                           sessionIds->end())) {
      continue;
    }
    session->endSession();
    ++closed;
  }
  return closed;
}

std::size_t QueueService::connectionCount(std::string_view sessionId) const {
  return static_cast<std::size_t>(
      std::count_if(sessions_.begin(), sessions_.end(), [&](const auto& session) {
        return session->connected() && session->sessionId() == sessionId;
      }));
}

std::size_t QueueService::stalledConnectCount() const {
  return static_cast<std::size_t>(std::count_if(
      sessions_.begin(), sessions_.end(), [](const auto& session) { return session->stalled(); }));
}

std::size_t QueueService::connectionCount() const {
  return static_cast<std::size_t>(std::count_if(
      sessions_.begin(), sessions_.end(), [](const auto& session) { return session->open(); }));
}

std::size_t QueueService::subscriptionCount() const {
  std::size_t count = 0;
  for (const auto& session : sessions_) {
    if (session->connected()) count += session->subscriptions().size();
  }
  return count;
}

void QueueService::ended() {
  // Sessions that end before the callback runs share one source. Nothing is erased here, so a loop
  // over sessions_ stays valid if a session ends inside it.
  if (reapSource_ == 0) reapSource_ = g_idle_add(&QueueService::reap, this);
}

gboolean QueueService::reap(gpointer self) {
  auto* service = static_cast<QueueService*>(self);
  // Zeroed because this source goes away on return: a stale id would keep ended from scheduling
  // another pass.
  service->reapSource_ = 0;
  std::erase_if(service->sessions_, [](const auto& session) { return !session->open(); });
  return G_SOURCE_REMOVE;
}

void QueueService::tell(std::string_view line) const {
  if (observer_) observer_(line);
}

std::string QueueService::nextMessageId() {
  return "msg-" + std::to_string(messageCount_++);
}

}  // namespace pellora::devserver

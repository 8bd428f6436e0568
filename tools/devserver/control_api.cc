/*
 * Lets demos and tests steer the running server through JSON requests. handle strips the control
 * prefix and picks an action by path and method; the actions work on the order queue, queue
 * service, identity provider and fault switches that the class holds by reference, so a change is
 * seen at once by the rest of the server. Order changes and drops answer with the full state,
 * while faults and sessions have replies of their own. Fault switches and closed connections are
 * also reported through the optional observer.
 */
#include "control_api.h"

#include "endpoints.h"
#include "http_replies.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>
#include <optional>

namespace pellora::devserver {

namespace {

// The JSON object of the request body; an empty body counts as {}.
std::optional<nlohmann::json> bodyObject(SoupServerMessage* message) {
  // An empty body becomes an empty object so that calls whose fields are optional, such as drop,
  // can be sent without one. Exceptions are turned off in parse, so malformed text comes back as a
  // discarded value; that and valid JSON of another type, such as [1], both give nullopt.
  const std::string body = requestBody(message);
  if (body.empty()) return nlohmann::json::object();
  auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// The whole text must be a number that fits: "12" gives 12, while "12x" stops at the x before the
// end and is refused, as are an empty text and one too large for 64 bits. A leading minus is
// accepted, a leading plus or a space is not.
std::optional<std::int64_t> orderNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Sends nothing for done, so callers must check for it first and send the success reply
// themselves.
void replyRefused(SoupServerMessage* message, OrderQueue::Outcome outcome, std::int64_t number) {
  const std::string order = "order " + std::to_string(number);
  switch (outcome) {
    case OrderQueue::Outcome::done:
      break;
    case OrderQueue::Outcome::duplicate:
      return replyError(message, 409, order + " is already in the queue");
    case OrderQueue::Outcome::unknown:
      return replyError(message, 404, order + " is not in the queue");
    case OrderQueue::Outcome::wrongColumn:
      return replyError(message, 409, order + " is not in the right column for that");
  }
}

}  // namespace

void ControlApi::handle(SoupServerMessage* message, std::string_view path) {
  const auto method = requestMethod(message);
  // The min keeps substr from throwing when the path is shorter than the prefix. The prefix itself
  // is not compared here; DevServer::route has done that before calling.
  std::string_view rest = path.substr(std::min(path.size(), kControlPath.size()));
  if (rest == "/state") {
    if (method != "GET") return replyError(message, 405, "use GET");
    return replyState(message);
  }
  if (rest == "/faults") {
    if (method == "GET") return replyJson(message, 200, faultsJson(faults_));
    if (method == "POST") return switchFaults(message);
    return replyError(message, 405, "use GET or POST");
  }
  if (rest == "/sessions") {
    if (method != "GET") return replyError(message, 405, "use GET");
    return replySessions(message);
  }
  // The remaining controls all change something, so the method is checked once for them. An
  // unknown path with another method therefore gets 405, and only a POST reaches the 404 at the
  // end.
  if (method != "POST") return replyError(message, 405, "use POST");
  if (rest == "/orders") return addOrder(message);
  if (rest == "/drop") return drop(message);
  if (rest == "/sessions/end") return endSessions(message);

  // /orders/N/ready and /orders/N/collect
  constexpr std::string_view prefix = "/orders/";
  // For /orders/7/ready the text left after the prefix is 7/ready, which splits at the first slash
  // into 7 and ready. A further slash stays in the action, so 7/ready/x is refused by changeOrder
  // as an unknown action.
  if (rest.starts_with(prefix)) {
    rest.remove_prefix(prefix.size());
    const auto slash = rest.find('/');
    if (slash != std::string_view::npos) {
      return changeOrder(message, rest.substr(0, slash), rest.substr(slash + 1));
    }
  }
  replyError(message, 404, "no such control");
}

void ControlApi::addOrder(SoupServerMessage* message) {
  const auto body = bodyObject(message);
  if (!body) return replyError(message, 400, "expected {\"number\": <integer>}");
  const auto number = body->find("number");
  // The parser keeps non-negative integers as unsigned, so a value above the signed maximum has to
  // be caught before the conversion below: 9223372036854775807 passes and 9223372036854775808 is
  // refused. A number written as 5.0 is a float and is refused too.
  if (number == body->end() || !number->is_number_integer() ||
      (number->is_number_unsigned() &&
       number->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
    return replyError(message, 400, "expected {\"number\": <integer>}");
  }
  const auto value = number->get<std::int64_t>();
  const auto outcome = orders_.add(value);
  if (outcome != OrderQueue::Outcome::done) return replyRefused(message, outcome, value);
  replyState(message);
}

void ControlApi::changeOrder(SoupServerMessage* message, std::string_view numberText,
                             std::string_view action) {
  const auto number = orderNumber(numberText);
  // Both parts are checked before the queue is touched, so the choice below can take anything
  // other than ready to mean collect.
  if (!number || (action != "ready" && action != "collect")) {
    return replyError(message, 404, "no such control");
  }
  const auto outcome = action == "ready" ? orders_.markReady(*number) : orders_.collect(*number);
  if (outcome != OrderQueue::Outcome::done) return replyRefused(message, outcome, *number);
  replyState(message);
}

void ControlApi::drop(SoupServerMessage* message) {
  const auto body = bodyObject(message);
  if (!body) return replyError(message, 400, "expected {} or {\"abrupt\": true}");
  const auto abrupt = body->find("abrupt");
  // Only a literal true asks for an abrupt close; a missing field or a value of another type
  // counts as false.
  queue_.closeAll(abrupt != body->end() && abrupt->is_boolean() && abrupt->get<bool>());
  replyState(message);
}

void ControlApi::replyState(SoupServerMessage* message) {
  replyJson(message, 200,
            {
                {"preparing", orders_.preparing()},
                {"ready", orders_.ready()},
                {"connections", queue_.connectionCount()},
                {"subscriptions", queue_.subscriptionCount()},
                {"stalledHandshakes", stall_.count()},
                {"stalledConnects", queue_.stalledConnectCount()},
            });
}

void ControlApi::switchFaults(SoupServerMessage* message) {
  const auto body = bodyObject(message);
  // applyFaultChanges works on the shared switches in place, so the old values are copied first to
  // tell afterwards what changed.
  const Faults before = faults_;
  if (const auto problem = body ? applyFaultChanges(faults_, *body)
                                : std::optional<std::string>("expected a JSON object")) {
    return replyError(message, 400, *problem);
  }
  const auto was = faultsJson(before);
  const auto now = faultsJson(faults_);
  // Reports only real changes: switching on a fault that is already on answers normally but logs
  // nothing. The lookup in the old values needs both objects to have the same names, which holds
  // as they come from the same function.
  for (const auto& [name, value] : now.items()) {
    if (was[name] != value) tell("fault " + name + (value.get<bool>() ? " on" : " off"));
  }
  replyJson(message, 200, now);
}

void ControlApi::replySessions(SoupServerMessage* message) {
  nlohmann::ordered_json sessions = nlohmann::ordered_json::array();
  for (const auto& session : identity_.sessions()) {
    sessions.push_back({{"session", session.id},
                        {"ended", session.ended},
                        {"connections", queue_.connectionCount(session.id)}});
  }
  replyJson(message, 200, {{"sessions", std::move(sessions)}});
}

// An absent session field means every session, and a non-empty string names one. Anything else
// under that name, including null or an empty string, is a 400, so that a mistake in a test does
// not end all sessions.
void ControlApi::endSessions(SoupServerMessage* message) {
  const auto body = bodyObject(message);
  std::optional<std::string> id;
  if (body && body->contains("session")) {
    const auto& value = (*body)["session"];
    if (value.is_string() && !value.get<std::string>().empty()) id = value.get<std::string>();
  }
  if (!body || (body->contains("session") && !id)) {
    return replyError(message, 400, "expected {} or {\"session\": \"<session_state>\"}");
  }
  // The sessions end in the identity provider before their connections are closed, so a board that
  // reconnects at once already finds its session ended.
  const auto ended = identity_.endSessions(id);
  // Only a named session can be missing; ending all of them when there are none succeeds with an
  // empty list.
  if (id && ended.empty()) return replyError(message, 404, "no such session");
  // Every session also covers connections whose token came from an older state file.
  const auto closed = queue_.endSessions(id ? std::optional(ended) : std::nullopt);
  if (closed > 0)
    tell("queue: " + std::to_string(closed) + " connection(s) of ended sessions closed");
  replyJson(message, 200, {{"ended", ended}, {"closedConnections", closed}});
}

// The observer is optional, and calling an empty std::function would throw.
void ControlApi::tell(std::string_view line) const {
  if (observer_) observer_(line);
}

}  // namespace pellora::devserver

/*
 * Runs the development server and its clients in one process on one GLib main loop, which is why
 * each request starts asynchronously and then pumps the loop until the reply is in: a blocking
 * call would keep the server from answering. The HTTP helpers all end in exchange, which returns a
 * complete reply or throws. StompPeer records what arrives on a WebSocket through signal handlers,
 * and its wait methods pump the loop until the record satisfies them. On top of these sit the
 * multi-step helpers, where a sign-in yields the token that a peer then connects with.
 */
#include "devserver_fixture.h"

#include "endpoints.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <stdexcept>

namespace pellora::devserver::testing {

namespace {

using pellora::testing::runUntil;
using stomp::StompFrame;
using stomp::StompParseEvent;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Sends `message` and pumps the loop until the whole reply is in.
HttpReply exchange(SoupSession* session, SoupMessage* message) {
  // Lives on this stack frame and is written by the callback through a pointer, so the function
  // must not return before the callback has run.
  struct Exchange {
    bool done = false;
    GBytes* body = nullptr;
    GError* error = nullptr;
  } state;
  auto cancellable = async::adopt(g_cancellable_new());
  soup_session_send_and_read_async(
      session, message, G_PRIORITY_DEFAULT, cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* exchange = static_cast<Exchange*>(data);
        exchange->body =
            soup_session_send_and_read_finish(SOUP_SESSION(source), result, &exchange->error);
        exchange->done = true;
      },
      &state);
  if (!runUntil([&] { return state.done; })) {
    // The callback still has to run before `state` goes.
    g_cancellable_cancel(cancellable.get());
    runUntil([&] { return state.done; });
  }
  // A timed-out request normally arrives here as a cancellation error. An HTTP status such as 404
  // is no error at this level and comes back as a normal reply.
  if (state.error) {
    g_error_free(state.error);
    if (state.body) g_bytes_unref(state.body);
    throw std::runtime_error("no reply");
  }
  HttpReply reply;
  reply.status = soup_message_get_status(message);
  // Names are lowered on the way in, to match the lookup in header(). If a header is repeated, the
  // last value replaces the earlier ones.
  soup_message_headers_foreach(
      soup_message_get_response_headers(message),
      [](const char* name, const char* value, gpointer headers) {
        (*static_cast<std::map<std::string, std::string>*>(headers))[lower(name)] = value;
      },
      &reply.headers);
  gsize size = 0;
  // GBytes may give a null pointer for an empty body, which std::string must not be handed; the
  // empty literal takes its place.
  const auto* data = static_cast<const char*>(g_bytes_get_data(state.body, &size));
  reply.body.assign(data ? data : "", size);
  g_bytes_unref(state.body);
  return reply;
}

}  // namespace

std::string HttpReply::header(const std::string& name) const {
  // A missing header and an empty one both give "".
  const auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

nlohmann::json HttpReply::json() const {
  // The false turns off exceptions: a body that does not parse gives a discarded value, for which
  // is_object() in error() is false.
  return nlohmann::json::parse(body, nullptr, false);
}

std::string HttpReply::error() const {
  const auto value = json();
  if (!value.is_object() || !value.contains("error") || !value["error"].is_string()) return {};
  return value["error"].get<std::string>();
}

StompPeer::StompPeer(SoupSession* session, const std::string& url) {
  auto message = async::adopt(soup_message_new("GET", url.c_str()));
  // As in exchange, the callback writes into this stack frame, so a timeout cancels and then waits
  // for the callback to run.
  struct Opening {
    bool done = false;
    SoupWebsocketConnection* socket = nullptr;
  } opening;
  auto cancellable = async::adopt(g_cancellable_new());
  soup_session_websocket_connect_async(
      session, message.get(), nullptr, nullptr, G_PRIORITY_DEFAULT, cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Opening*>(data);
        state->socket =
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
        state->done = true;
      },
      &opening);
  if (!runUntil([&] { return opening.done; })) {
    g_cancellable_cancel(cancellable.get());
    runUntil([&] { return opening.done; });
  }
  // A failed connection leaves socket null, since the finish call is told to drop the error
  // details.
  if (!opening.socket) throw std::runtime_error("the WebSocket did not open");
  socket_ = async::adopt(opening.socket);
  // The handlers are attached before the loop is pumped again. They hold a bare pointer to this
  // peer, so it must stay at one address and detach them when it is destroyed.
  g_signal_connect(socket_.get(), "message",
                   G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer self) {
                     gsize size = 0;
                     const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                     static_cast<StompPeer*>(self)->received(std::string_view(data, size));
                   }),
                   this);
  g_signal_connect(socket_.get(), "closed",
                   G_CALLBACK(+[](SoupWebsocketConnection* socket, gpointer self) {
                     auto* peer = static_cast<StompPeer*>(self);
                     peer->closed_ = true;
                     peer->closeCode_ = soup_websocket_connection_get_close_code(socket);
                   }),
                   this);
}

StompPeer::~StompPeer() {
  // Only an open socket is closed, with up to two seconds for the closing handshake. The handlers
  // go last, because the wait relies on the "closed" one, and something else may still hold a
  // reference to the socket afterwards.
  if (!closed_) {
    soup_websocket_connection_close(socket_.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    runUntil([this] { return closed_; }, std::chrono::seconds(2));
  }
  g_signal_handlers_disconnect_by_data(socket_.get(), this);
}

void StompPeer::received(std::string_view bytes) {
  raw_.emplace_back(bytes);
  parser_.feed(bytes);
  // One WebSocket message can yield several items, so the parser is drained before returning.
  while (auto item = parser_.next()) {
    if (item->kind == StompParseEvent::Kind::heartBeat) {
      ++heartBeats_;
    } else if (item->kind == StompParseEvent::Kind::frame) {
      // STOMP 1.0 has no header escaping. The switch happens as soon as CONNECTED is seen, before
      // the next frame is parsed or written; CONNECTED itself is never escaped.
      if (item->frame.command == "CONNECTED" && item->frame.header("version") != "1.0") {
        parser_.setHeaderEscaping(true);
        writer_.setHeaderEscaping(true);
      }
      frames_.push_back(std::move(item->frame));
    } else {
      // Unparseable input is recorded as a frame of its own, so a test sees it in frames() and
      // connectPeer stops waiting.
      frames_.push_back({"<unreadable>", {}, {}});
    }
  }
}

void StompPeer::send(const StompFrame& frame) {
  sendRaw(writer_.write(frame));
}

void StompPeer::sendRaw(std::string_view bytes) {
  // g_bytes_new copies the data, so the caller's view need not outlive this call.
  async::GBytesPtr message(g_bytes_new(bytes.data(), bytes.size()));
  soup_websocket_connection_send_message(socket_.get(), SOUP_WEBSOCKET_DATA_TEXT, message.get());
}

void StompPeer::sendConnect(std::string_view token, std::string_view heartBeat) {
  // Offers all three protocol versions and leaves the choice to the server. A heart-beat of "0,0"
  // means the client neither sends beats nor wants them.
  send({"CONNECT",
        {{"Authorization", "Bearer " + std::string(token)},
         {"accept-version", "1.0,1.1,1.2"},
         {"heart-beat", std::string(heartBeat)}},
        {}});
}

std::size_t StompPeer::count(std::string_view command) const {
  return static_cast<std::size_t>(std::count_if(
      frames_.begin(), frames_.end(), [&](const StompFrame& f) { return f.command == command; }));
}

std::optional<StompFrame> StompPeer::waitFor(std::string_view command, std::size_t wanted) {
  // A closed socket ends the wait early, as no more frames can come. The count is checked again
  // because closing does not rule out success: frames received before the close still satisfy the
  // request.
  if (!runUntil([&] { return count(command) >= wanted || closed_; }, std::chrono::seconds(5)) ||
      count(command) < wanted) {
    return std::nullopt;
  }
  // Searching from the back gives the newest match, which can be later than number `wanted`:
  // asking for 3 when 4 have arrived gives the fourth.
  const auto last = std::find_if(frames_.rbegin(), frames_.rend(),
                                 [&](const StompFrame& f) { return f.command == command; });
  return *last;
}

bool StompPeer::waitUntilClosed() {
  return runUntil([this] { return closed_; }, std::chrono::seconds(5));
}

DevServerTest::DevServerTest() : session(async::adopt(soup_session_new())) {
  start({});
}

DevServerTest::~DevServerTest() {
  // The server's callbacks write to log and problems, which are declared after it and so would be
  // destroyed first; it has to go explicitly beforehand. Pumping then lets leftover loop work run
  // while the session still exists.
  server.reset();
  pellora::testing::pumpMainContext();
}

void DevServerTest::start(DevServerOptions options) {
  // Port 0 lets the system pick a free port, so addresses must come from server->url() and change
  // with each start.
  options.port = 0;
  // The old server is gone before the new one is built. log and problems are not cleared, so they
  // span restarts.
  server.reset();
  server = std::make_unique<DevServer>(
      options, [this](std::string_view line) { log.emplace_back(line); },
      [this](std::string_view line) { problems.emplace_back(line); });
}

HttpReply DevServerTest::get(const std::string& path) {
  auto message = async::adopt(soup_message_new("GET", server->url(path).c_str()));
  return exchange(session.get(), message.get());
}

HttpReply DevServerTest::post(const std::string& path, const std::string& body,
                              const std::string& contentType) {
  auto message = async::adopt(soup_message_new("POST", server->url(path).c_str()));
  async::GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
  // An empty contentType is passed as null, meaning that no type is stated.
  soup_message_set_request_body_from_bytes(
      message.get(), contentType.empty() ? nullptr : contentType.c_str(), bytes.get());
  return exchange(session.get(), message.get());
}

HttpReply DevServerTest::postForm(const std::string& path, const http::FormFields& fields) {
  return post(path, http::formEncode(fields), "application/x-www-form-urlencoded");
}

HttpReply DevServerTest::postJson(const std::string& path, const std::string& body) {
  return post(path, body, "application/json");
}

void DevServerTest::startWithFault(FaultSwitch how, std::string_view option,
                                   const std::string& name) {
  // This path goes through the real option parser, the other through the HTTP control endpoint, so
  // one test body can exercise both ways of setting the same fault.
  if (how == FaultSwitch::atStart) return start(parseCommandLine({option}).options);
  start({});
  switchFaults({{name, true}});
}

void DevServerTest::switchFaults(const nlohmann::json& changes) {
  const auto reply = postJson("/control/faults", changes.dump());
  // A fatal assertion leaves only this function; the calling test carries on unless it checks for
  // the failure.
  ASSERT_EQ(reply.status, 200u) << reply.body;
}

HttpReply DevServerTest::requestDeviceCode() {
  return postForm(std::string(kDeviceAuthorizationPath),
                  {{"client_id", "pellora"}, {"scope", "openid profile email"}});
}

HttpReply DevServerTest::pollToken(const std::string& deviceCode) {
  return postForm(std::string(kTokenPath), {{"grant_type", std::string(kDeviceCodeGrant)},
                                            {"client_id", "pellora"},
                                            {"device_code", deviceCode}});
}

HttpReply DevServerTest::refresh(const std::string& refreshToken) {
  return postForm(
      std::string(kTokenPath),
      {{"grant_type", "refresh_token"}, {"client_id", "pellora"}, {"refresh_token", refreshToken}});
}

HttpReply DevServerTest::decide(const std::string& userCode, const std::string& decision) {
  return postForm(std::string(kVerificationPath),
                  {{"user_code", userCode}, {"decision", decision}});
}

nlohmann::json DevServerTest::signIn() {
  const auto grant = requestDeviceCode().json();
  decide(grant["user_code"].get<std::string>(), "approve");
  // The clock must move by the granted interval or the poll would be answered slow_down. Each
  // sign-in therefore advances virtual time for everything else in the test.
  clock.advance(std::chrono::seconds(grant["interval"].get<int>()));
  const auto tokens = pollToken(grant["device_code"].get<std::string>());
  // Throws because a fatal GoogleTest assertion cannot be used in a function that returns a value.
  // A failed approval also surfaces here, as its own reply is not checked.
  if (tokens.status != 200) throw std::runtime_error("sign-in failed: " + tokens.error());
  return tokens.json();
}

std::unique_ptr<StompPeer> DevServerTest::openPeer() {
  return std::make_unique<StompPeer>(
      session.get(), server->url().replace(0, 4, "ws") + std::string(kQueueSocketPath));
}

std::unique_ptr<StompPeer> DevServerTest::connectPeer(const std::string& token,
                                                      std::string_view heartBeat) {
  auto peer = openPeer();
  peer->sendConnect(token, heartBeat);
  // Any first frame ends the wait, and so does a close. The peer is returned even when the wait
  // times out, so callers look at what it recorded.
  runUntil([&] { return !peer->frames().empty() || peer->closed(); });
  return peer;
}

std::unique_ptr<StompPeer> DevServerTest::subscribedPeer(const std::string& token) {
  auto peer = connectPeer(token);
  peer->send({"SUBSCRIBE", {{"destination", std::string(kQueueTopic)}, {"id", "sub-0"}}, {}});
  // Taking in the first snapshot here means that tests count their own changes from message 2.
  peer->waitFor("MESSAGE");
  return peer;
}

std::string DevServerTest::connectRefusal(const std::string& token) {
  auto peer = connectPeer(token);
  if (peer->waitFor("CONNECTED")) return "";
  const auto error = peer->waitFor("ERROR");
  return error ? std::string(error->header("message").value_or("<none>")) : "<no answer>";
}

}  // namespace pellora::devserver::testing

/*
 * Takes stalled WebSocket upgrades away from libsoup and parks their connections. offer() moves a
 * connection into held_ and watches its socket on the default main context, onReadable() discards
 * what arrives, and release() undoes the entry once the client is gone or this object is
 * destroyed.
 */
#include "handshake_stall.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <array>

namespace pellora::devserver {

HandshakeStall::~HandshakeStall() {
  while (!held_.empty()) release(held_.back()->socket.get());
}

bool HandshakeStall::offer(SoupServerMessage* message) {
  if (!faults_.stallHandshake) return false;
  auto held = std::make_unique<Held>();
  // get_socket only lends its reference, hence retain, while steal_connection hands over
  // ownership, hence adopt. The socket is fetched first, while the message still has its
  // connection.
  held->socket = async::retain(soup_server_message_get_socket(message));
  held->stream = async::adopt(soup_server_message_steal_connection(message));
  if (!held->socket || !held->stream) return true;  // already gone: nothing to hold
  // Whatever the client sends is read and thrown away; only its close matters.
  held->watch = g_socket_create_source(
      held->socket.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  g_source_set_callback(held->watch, G_SOURCE_FUNC(&HandshakeStall::onReadable), this, nullptr);
  g_source_attach(held->watch, nullptr);
  held_.push_back(std::move(held));
  if (observer_) observer_("queue: WebSocket handshake left unanswered (stall-handshake fault)");
  return true;
}

gboolean HandshakeStall::onReadable(GSocket* socket, GIOCondition, gpointer self) {
  std::array<char, 1024> buffer;
  for (;;) {
    GError* error = nullptr;
    // Drains the socket without blocking the main loop. Would-block keeps the watch, while 0 bytes
    // (end of stream) or any other error leads to release().
    const gssize count = g_socket_receive_with_blocking(socket, buffer.data(), buffer.size(), FALSE,
                                                        nullptr, &error);
    if (count > 0) continue;
    const bool later = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
    if (error) g_error_free(error);
    if (later) return G_SOURCE_CONTINUE;
    // The client closed the connection, or it broke.
    static_cast<HandshakeStall*>(self)->release(socket);
    return G_SOURCE_REMOVE;
  }
}

void HandshakeStall::release(GSocket* socket) {
  const auto found = std::find_if(held_.begin(), held_.end(),
                                  [&](const auto& held) { return held->socket.get() == socket; });
  if (found == held_.end()) return;
  // The source carries a bare pointer to this object, so it must be destroyed before the entry is
  // dropped.
  g_source_destroy((*found)->watch);
  g_source_unref((*found)->watch);
  g_io_stream_close((*found)->stream.get(), nullptr, nullptr);
  held_.erase(found);
}

}  // namespace pellora::devserver

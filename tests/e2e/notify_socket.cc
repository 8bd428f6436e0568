/*
 * Collects the datagrams sent to a Unix socket, one entry in messages_ for each. A GLib watch
 * calls receive when data arrives, so messages appear only while the main loop runs.
 */
#include "notify_socket.h"

#include <gio/gunixsocketaddress.h>
#include <glib-unix.h>

#include <algorithm>

namespace pellora::testing {

NotifySocket::NotifySocket() {
  g_autoptr(GError) error = nullptr;
  socket_ =
      g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_DEFAULT, &error);
  g_autoptr(GSocketAddress) address = g_unix_socket_address_new(path_.c_str());
  bound_ = socket_ != nullptr && g_socket_bind(socket_, address, FALSE, &error);
  if (!bound_) return;
  // receive reads until nothing is left; a blocking socket would hang it there.
  g_socket_set_blocking(socket_, FALSE);
  watch_ = g_unix_fd_add(
      g_socket_get_fd(socket_), G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<NotifySocket*>(self)->receive();
        return G_SOURCE_CONTINUE;
      },
      this);
}

NotifySocket::~NotifySocket() {
  // The watch goes first, since its callback uses this object and the socket's descriptor.
  if (watch_) g_source_remove(watch_);
  g_clear_object(&socket_);
}

long NotifySocket::count(const std::string& message) const {
  // Matches whole datagrams: "READY=1" does not count one that carries a further line.
  return std::count(messages_.begin(), messages_.end(), message);
}

void NotifySocket::receive() {
  char buffer[4096];
  for (;;) {
    const gssize size = g_socket_receive(socket_, buffer, sizeof buffer, nullptr, nullptr);
    if (size <= 0) return;
    messages_.emplace_back(buffer, static_cast<std::size_t>(size));
  }
}

}  // namespace pellora::testing

#pragma once

#include "async/gobject_ptr.h"
#include "faults.h"

#include <glib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

typedef struct _GIOStream GIOStream;
typedef struct _GSocket GSocket;
typedef struct _SoupServerMessage SoupServerMessage;

namespace pellora::devserver {

// The stallHandshake fault: while it is on, a WebSocket upgrade request is read and never
// answered. Its connection is taken from the HTTP server and held until the client gives up and
// closes it, so stalled attempts do not pile up over a long run; those still held are closed
// with this.
class HandshakeStall {
 public:
  // `faults` is read at every request; it must outlive this.
  explicit HandshakeStall(const Faults& faults) : faults_(faults) {}
  ~HandshakeStall();
  HandshakeStall(const HandshakeStall&) = delete;
  HandshakeStall& operator=(const HandshakeStall&) = delete;

  // Called as soon as the request's headers are in; takes the connection and gives true when the
  // fault is on, else leaves the request to the server.
  bool offer(SoupServerMessage* message);

  // Connections held now.
  std::size_t count() const { return held_.size(); }

  void setObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
  }

 private:
  struct Held {
    async::GObjectPtr<GIOStream> stream;
    async::GObjectPtr<GSocket> socket;
    GSource* watch = nullptr;
  };

  static gboolean onReadable(GSocket* socket, GIOCondition condition, gpointer self);
  void release(GSocket* socket);

  const Faults& faults_;
  std::function<void(std::string_view)> observer_;
  std::vector<std::unique_ptr<Held>> held_;
};

}  // namespace pellora::devserver

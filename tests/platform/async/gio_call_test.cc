/*
 * Drives real GIO socket calls through coroutines to check how a call's result, error,
 * cancellation and abandonment reach the waiting task. A loopback listener leaves an accept
 * pending until the test connects a client, which lets a test cancel the token, drop the owner or
 * destroy the frame in between. Callbacks arrive through the main context, so a test has to pump
 * it or run it until a condition holds before it checks the outcome.
 */
#include "async/gio_call.h"
#include "async/alive.h"
#include "async/gobject_ptr.h"
#include "async/task.h"
#include "run_task.h"
#include "virtual_clock.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace pellora::async;
using pellora::testing::pumpMainContext;
using pellora::testing::runTask;
using pellora::testing::runUntil;

namespace {

// A loopback listener whose accept completes only when the test connects a client, so the test
// decides when the GIO callback arrives.
class Listener {
 public:
  // The new object's reference passes to the smart pointer, which releases it. The system picks a
  // free port, so tests do not compete for a fixed one.
  Listener() : listener_(adopt(g_socket_listener_new())) {
    port_ = g_socket_listener_add_any_inet_port(listener_.get(), nullptr, nullptr);
  }
  ~Listener() { g_socket_listener_close(listener_.get()); }
  GSocketListener* get() const { return listener_.get(); }
  // Connects synchronously: the kernel completes the connection to a listening socket without the
  // accept having run. The accept's own callback still needs the main context afterwards.
  void connectClient() {
    auto client = adopt(g_socket_client_new());
    clients_.push_back(
        adopt(g_socket_client_connect_to_host(client.get(), "127.0.0.1", port_, nullptr, nullptr)));
    ASSERT_TRUE(clients_.back());
  }

 private:
  GObjectPtr<GSocketListener> listener_;
  guint16 port_ = 0;
  // Keeps the client ends open until the listener object goes, so an accepted connection is not
  // closed from the other side.
  std::vector<GObjectPtr<GSocketConnection>> clients_;
};

// Pairs GIO's start and finish functions: the first lambda begins the accept with the callback and
// data it is handed, the second turns the result into an owned connection. A GError set by the
// finish function reaches the awaiting code as a GlibError.
Task<GObjectPtr<GSocketConnection>> accept(GSocketListener* listener, GCancellable* token) {
  co_return co_await gioCall(
      token,
      [listener](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        g_socket_listener_accept_async(listener, c, cb, data);
      },
      [](GObject* source, GAsyncResult* result, GError** error) {
        return adopt(
            g_socket_listener_accept_finish(G_SOCKET_LISTENER(source), result, nullptr, error));
      });
}

// Turns each way the accept can end into text, so a test can compare one string. Cancellation
// arrives as an exception too and is told apart by cancelled().
Task<std::string> acceptAndDescribe(GSocketListener* listener, GCancellable* token) {
  try {
    auto connection = co_await accept(listener, token);
    co_return connection ? "connected" : "null";
  } catch (const GlibError& error) {
    co_return error.cancelled() ? "cancelled" : std::string("error: ") + error.what();
  }
}

Task<GObjectPtr<GSocketConnection>> connectTo(guint16 port) {
  // This local lives in the coroutine frame, so the client stays alive across the wait while the
  // start lambda uses the plain pointer.
  auto client = adopt(g_socket_client_new());
  GSocketClient* raw = client.get();
  co_return co_await gioCall(
      nullptr,
      [raw, port](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        g_socket_client_connect_to_host_async(raw, "127.0.0.1", port, c, cb, data);
      },
      [](GObject* source, GAsyncResult* result, GError** error) {
        return adopt(
            g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, error));
      });
}

// An object that starts a step and is gone before the step's GIO call completes.
struct Owner {
  int accepted = 0;
};

// Takes the owner weakly, so the waiting step does not keep it alive, and must ask again after the
// wait before touching it. The trace is shared, so the test can read it once the frame is gone.
Task<void> acceptFor(std::weak_ptr<Owner> owner, GSocketListener* listener,
                     std::shared_ptr<std::string> trace) {
  auto connection = co_await accept(listener, nullptr);
  auto self = alive(owner);
  if (!self) {
    *trace = "stopped: owner gone";
    co_return;
  }
  ++self->accepted;
  *trace = "accepted";
}

}  // namespace

TEST(GioCallTest, ResultAndErrorsTravelThroughNestedTasks) {
  Listener listener;
  auto pending = acceptAndDescribe(listener.get(), nullptr);
  pending.start();
  listener.connectClient();
  ASSERT_TRUE(runUntil([&] { return pending.done(); }));
  EXPECT_EQ(pending.result(), "connected");

  // Nothing listens on the port of a closed listener: the GError arrives as a GlibError.
  guint16 closedPort = 0;
  {
    // Binding and then closing yields a port number that was just free, so the connection is
    // refused.
    auto probe = adopt(g_socket_listener_new());
    closedPort = g_socket_listener_add_any_inet_port(probe.get(), nullptr, nullptr);
    g_socket_listener_close(probe.get());
  }
  try {
    runTask(connectTo(closedPort));
    FAIL() << "connecting to a closed port succeeded";
  } catch (const GlibError& error) {
    EXPECT_EQ(error.domain, G_IO_ERROR);
    EXPECT_FALSE(error.cancelled());
  }
}

TEST(GioCallTest, CancellingTheTokenEndsTheCallInFlight) {
  Listener listener;
  auto token = adopt(g_cancellable_new());
  auto pending = acceptAndDescribe(listener.get(), token.get());
  pending.start();
  // Lets the main context run first, so the token is cancelled with the accept already pending.
  pumpMainContext();
  g_cancellable_cancel(token.get());
  ASSERT_TRUE(runUntil([&] { return pending.done(); }));
  EXPECT_EQ(pending.result(), "cancelled");

  // A token cancelled before the call starts ends it at once too.
  EXPECT_EQ(runTask(acceptAndDescribe(listener.get(), token.get())), "cancelled");
}

TEST(GioCallTest, AbandoningOneCallLeavesItsSiblingOnTheSameTokenRunning) {
  Listener listener;
  auto shared = adopt(g_cancellable_new());
  auto abandoned = acceptAndDescribe(listener.get(), shared.get());
  abandoned.start();
  auto sibling = acceptAndDescribe(listener.get(), shared.get());
  sibling.start();
  // Destroys the first frame while its accept is pending. The token both calls were given must
  // stay uncancelled, or the sibling would end as well.
  abandoned.reset();
  pumpMainContext();
  EXPECT_FALSE(g_cancellable_is_cancelled(shared.get()));
  // Just one client connects, so the sibling's result also shows that the abandoned accept did not
  // take the connection.
  listener.connectClient();
  ASSERT_TRUE(runUntil([&] { return sibling.done(); }));
  EXPECT_EQ(sibling.result(), "connected");
}

TEST(GioCallTest, StepWhoseOwnerIsGoneStopsSilentlyWhenItsCallCompletes) {
  Listener listener;
  auto owner = std::make_shared<Owner>();
  auto trace = std::make_shared<std::string>();
  spawn(acceptFor(owner, listener.get(), trace));
  // Drops the last strong reference, since the spawned step holds a weak one. The accept itself
  // goes on and completes.
  owner.reset();
  listener.connectClient();
  ASSERT_TRUE(runUntil([&] { return !trace->empty(); }));
  EXPECT_EQ(*trace, "stopped: owner gone");
}

TEST(GioCallTest, DestroyingTheWaitingFrameCancelsTheCallAndTheLateCallbackOnlyCleansUp) {
  Listener listener;
  auto trace = std::make_shared<std::string>();
  {
    auto owner = std::make_shared<Owner>();
    auto task = acceptFor(owner, listener.get(), trace);
    task.start();
  }  // frame destroyed while g_socket_listener_accept_async is pending
  // The first pump delivers what the destroyed frame's call left behind. The second, after a
  // client has connected, shows that the connection wakes nothing: either branch of the step would
  // have written to the trace.
  pumpMainContext();
  listener.connectClient();
  pumpMainContext();
  EXPECT_EQ(*trace, "");  // under AddressSanitizer this also proves no use of the dead frame
}

/*
 * Starts a metrics exporter on a loopback port picked beforehand, fetches its page over HTTP and
 * turns the text into numbers. The constructor launches the child without waiting, so
 * waitUntilServing comes before a scrape that has to succeed; it polls with scrape itself. samples
 * is separate from the process and parses any text handed to it.
 */
#include "node_exporter.h"

#include "virtual_clock.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <sstream>

namespace pellora::testing {
namespace {

// A port that nothing listens on right now: bound to port 0, then given back.
std::uint16_t freeLoopbackPort() {
  g_autoptr(GSocket) socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  g_autoptr(GSocketAddress) any = g_inet_socket_address_new(loopback, 0);
  // Port 0 lets the kernel choose; the socket closes on return, which frees the port for the
  // child. 0 comes back on failure.
  if (!socket || !g_socket_bind(socket, any, FALSE, nullptr)) return 0;
  g_autoptr(GSocketAddress) bound = g_socket_get_local_address(socket, nullptr);
  return bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
}

}  // namespace

bool NodeExporter::installed() {
  return ::access(executable, X_OK) == 0;
}

NodeExporter::NodeExporter(const std::string& textfileFolder) : port_(freeLoopbackPort()) {
  process_ = std::make_unique<ProgramProcess>(ProgramProcess::Launch{
      executable,
      {"--web.listen-address=127.0.0.1:" + std::to_string(port_), "--collector.disable-defaults",
       "--collector.textfile", "--collector.textfile.directory=" + textfileFolder},
      {}});
}

bool NodeExporter::waitUntilServing(std::chrono::milliseconds limit) {
  // A child that exits ends the wait early, and the second running() check turns that case into
  // false.
  return runUntil([this] { return scrape().has_value() || !process_->running(); }, limit) &&
         process_->running();
}

std::optional<std::string> NodeExporter::scrape() {
  // The call below blocks, so the two-second time-out keeps a silent server from holding up the
  // caller for long.
  g_autoptr(SoupSession) session = soup_session_new_with_options("timeout", 2u, nullptr);
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/metrics";
  g_autoptr(SoupMessage) message = soup_message_new("GET", url.c_str());
  g_autoptr(GBytes) body = soup_session_send_and_read(session, message, nullptr, nullptr);
  if (!body || soup_message_get_status(message) != SOUP_STATUS_OK) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  return std::string(data, size);
}

std::map<std::string, double> NodeExporter::samples(const std::string& text,
                                                    const std::string& prefix) {
  std::map<std::string, double> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    // Label values may hold blanks, so the last one splits the line: pellora_info{name="a b"} 1
    // gives the key pellora_info{name="a b"} and the value 1. A repeated key keeps its last value,
    // and std::stod throws on text that is no number.
    const auto blank = line.rfind(' ');
    if (blank == std::string::npos) continue;
    values[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
  }
  return values;
}

}  // namespace pellora::testing

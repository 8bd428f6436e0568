/*
 * Opens its own short-lived connection to the X server, finds the clients belonging to one process
 * and sums their pixmap bytes.
 */
#include "x_client_pixmaps.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace pellora::bench {

std::optional<std::uint64_t> xPixmapBytesOf(pid_t pid, const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return std::nullopt;
  std::optional<std::uint64_t> total;
  int eventBase = 0;
  int errorBase = 0;
  // Client 0 matches all clients, so the process is picked out in the loop.
  XResClientIdSpec every{0, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryExtension(connection, &eventBase, &errorBase) &&
      XResQueryClientIds(connection, 1, &every, &count, &ids) == Success) {
    // A process without X clients gives 0; a failed query leaves the result empty.
    total = 0;
    for (long i = 0; i < count; ++i) {
      if (XResGetClientPid(&ids[i]) != pid) continue;
      // The client's resource base, by which the server knows it.
      const auto& [client, length, value] = ids[i];
      unsigned long bytes = 0;
      // A client whose query fails adds nothing, and the others still count.
      if (XResQueryClientPixmapBytes(connection, client.client, &bytes)) *total += bytes;
    }
    XResClientIdsDestroy(count, ids);
  }
  XCloseDisplay(connection);
  return total;
}

}  // namespace pellora::bench

#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pellora::bench {

// The bytes of the pixmaps that the X clients of process `pid` hold in the X server of `display`
// (the X-Resource extension): GTK 3 keeps its similar surfaces there, the overlay's cached images
// among them, so they count in the server and not in the program's own memory. Nothing when the
// server cannot be asked.
std::optional<std::uint64_t> xPixmapBytesOf(pid_t pid, const std::string& display);

}  // namespace pellora::bench

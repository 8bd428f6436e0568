#include "features/monitoring/data/metrics_file.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace pellora {
namespace {

// Writes `text` to a new temporary file beside `path` and renames it over `path`. No fsync: the
// file says how the board is now, and after a crash a stale or missing one says as much. Gives
// the error, empty on success.
std::string replaceFile(const std::filesystem::path& path, std::string_view text) {
  // A dot file without the .prom ending: the collector reads neither.
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "." + a temporary.
  std::string name = ".";
  name += path.filename().string();
  name += ".XXXXXX";
  std::string temporary = (path.parent_path() / name).string();
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  std::string error;
  std::string_view rest = text;
  while (error.empty() && !rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = std::strerror(errno);
    } else {
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  // mkstemp's mode is masked by the umask; the collector needs to read the file.
  if (error.empty() && ::fchmod(fd, 0644) != 0) error = std::strerror(errno);
  if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
  }
  if (!error.empty()) ::unlink(temporary.c_str());
  return error;
}

}  // namespace

void MetricsFile::printToStandardError(const std::string& line) {
  g_printerr("%s\n", line.c_str());
}

MetricsFile::MetricsFile(std::filesystem::path path, ErrorLine error)
    : path_(std::move(path)), error_(std::move(error)) {}

void MetricsFile::update(std::string text) {
  if (failed_) return;
  pending_ = std::move(text);
  if (gapTimer_.isActive()) return;
  const async::Duration now = async::clock().elapsed();
  if (!lastWrite_ || now - *lastWrite_ >= shortestGap) {
    _writePending();
    return;
  }
  // Only a pending change holds a timer; it dies with this object.
  gapTimer_ = async::Timer::after(*lastWrite_ + shortestGap - now, [this] { _writePending(); });
}

void MetricsFile::_writePending() {
  if (failed_ || !pending_) return;
  const std::string text = std::exchange(pending_, std::nullopt).value();
  lastWrite_ = async::clock().elapsed();
  const std::string problem = replaceFile(path_, text);
  if (problem.empty()) return;
  failed_ = true;
  error_("[Metrics] cannot write " + path_.string() + ": " + problem +
         "; going on without metrics");
}

}  // namespace pellora

// A fleet of boards against one queue service that goes away and comes back: N board feeds in one
// process (the real queue channel, STOMP client and token store of each board, without GTK, each
// signed in with a token of its own) against pellora-devserver on 127.0.0.1. All feeds are live;
// the service is killed (no close frames, the port refuses connections) for an outage; then it
// starts again on the same port with the same state file, so it still knows every session.
//
//   pellora_bench_fleet [--boards N] [--outage SECONDS] [--no-backoff] [--port P]
//
// Prints one row of the fleet table in docs/performance.md: connection attempts per second while
// the service is down (the whole outage, and its last 20 s), the largest number of attempts in
// any 100 ms (of the whole outage, and after the first retry), the time from the service's return
// until 99 % of the feeds are live and until all are, and the memory and CPU per feed while all
// are live. Attempts are counted where the board sees them
// fail: each refused opening writes one "[Queue] WebSocket error" line.
#include "async/clock.h"
#include "core/storage/secure_storage_service.h"
#include "devserver_process.h"
#include "features/queue_display/data/queue_display_remote_data_source.h"
#include "file_fixtures.h"
#include "process_cpu.h"
#include "secret_store/in_memory_secret_store.h"
#include "virtual_clock.h"

#include <libsoup/soup.h>
#include <sys/resource.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pellora::testing::runUntil;

struct Options {
  int boards = 1000;
  std::chrono::seconds outage{60};
  bool backoff = true;
  std::uint16_t port = 38473;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (argument == "--boards") {
      options.boards = value();
    } else if (argument == "--outage") {
      options.outage = std::chrono::seconds(value());
    } else if (argument == "--no-backoff") {
      options.backoff = false;
    } else if (argument == "--port") {
      options.port = static_cast<std::uint16_t>(value());
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
      std::exit(2);
    }
  }
  return options;
}

// Every board and the server hold a socket per feed.
void allowManyFiles() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

nlohmann::json postForm(SoupSession* session, const std::string& url, const char* form) {
  g_autoptr(SoupMessage) message = soup_message_new("POST", url.c_str());
  g_autoptr(GBytes) body = g_bytes_new(form, std::strlen(form));
  soup_message_set_request_body_from_bytes(message, "application/x-www-form-urlencoded", body);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) reply = soup_session_send_and_read(session, message, nullptr, &error);
  // The server writes a line per sign-in: its pipe is read from the main loop, and would fill.
  pellora::testing::pumpMainContext();
  if (!reply) return error->message;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(reply, &size));
  return nlohmann::json::parse(std::string(data, size), nullptr, false);
}

// Sign-ins as boards make them, approved at once by the server (--auto-approve): every device
// code first, then, after the poll interval that the server asks for, every token.
std::optional<std::vector<std::string>> signIn(SoupSession* session, const std::string& realm,
                                               int boards) {
  std::vector<std::string> deviceCodes;
  for (int i = 0; i < boards; ++i) {
    const auto device = postForm(session, realm + "/protocol/openid-connect/auth/device",
                                 "client_id=pellora&scope=openid");
    if (!device.is_object() || !device.contains("device_code")) {
      std::fprintf(stderr, "device authorization %d: %s\n", i, device.dump().c_str());
      return std::nullopt;
    }
    deviceCodes.push_back(device["device_code"].get<std::string>());
  }
  std::fprintf(stderr, "%d device codes\n", boards);
  pellora::testing::runUntil([] { return false; }, std::chrono::milliseconds(5500));
  std::vector<std::string> accessTokens;
  for (const auto& deviceCode : deviceCodes) {
    g_autofree gchar* form =
        soup_form_encode("grant_type", "urn:ietf:params:oauth:grant-type:device_code", "client_id",
                         "pellora", "device_code", deviceCode.c_str(), nullptr);
    const auto tokens = postForm(session, realm + "/protocol/openid-connect/token", form);
    if (!tokens.is_object() || !tokens.contains("access_token")) {
      std::fprintf(stderr, "token %zu: %s\n", accessTokens.size(), tokens.dump().c_str());
      return std::nullopt;
    }
    accessTokens.push_back(tokens["access_token"].get<std::string>());
  }
  return accessTokens;
}

// One board's feed: its own token store and channel, and whether it is live.
struct Feed {
  std::shared_ptr<QueueDisplayRemoteDataSource> channel;
  async::StreamSubscription broadcasts;
  async::StreamSubscription connection;
  bool live = false;
};

double megabytes(std::uint64_t kb) {
  return static_cast<double>(kb) / 1024.0;
}

}  // namespace
}  // namespace pellora::bench

int main(int argc, char** argv) {
  using namespace pellora;
  using namespace pellora::bench;
  const Options options = parse(argc, argv);
  allowManyFiles();

  pellora::testing::TemporaryDirectory state("pellora-fleet-XXXXXX");
  const std::string stateFile = std::filesystem::path(state.path()) / "state.json";
  const std::vector<std::string> serverOptions = {"--auto-approve", "--token-lifetime", "7200",
                                                  "--state-file", stateFile};
  auto server = std::make_unique<pellora::testing::DevServerProcess>(PELLORA_DEVSERVER,
                                                                     options.port, serverOptions);
  if (!server->waitUntilListening(20s)) {
    std::fprintf(stderr, "the development server did not start\n");
    return 1;
  }
  const std::string realm = server->url("/realms/restaurant");
  const std::string socketUrl =
      "ws://127.0.0.1:" + std::to_string(options.port) + "/ws/queue-display";

  const auto memoryBefore = memoryOf(getpid());
  std::vector<Clock::time_point> failures;
  int live = 0;
  std::vector<std::unique_ptr<Feed>> feeds;
  {
    g_autoptr(SoupSession) session = soup_session_new();
    const auto expiry = (async::clock().now() + std::chrono::hours(2)).toIso8601();
    const auto tokens = signIn(session, realm, options.boards);
    if (!tokens) {
      std::fprintf(stderr, "the boards could not sign in\n");
      return 1;
    }
    for (const auto& token : *tokens) {
      auto store = std::make_shared<secret_store::InMemorySecretStore>();
      store->seed("auth_access_token", token);
      store->seed("auth_refresh_token", "unused");
      store->seed("auth_expiry", expiry);
      auto feed = std::make_unique<Feed>();
      QueueChannelReconnects reconnects;
      if (!options.backoff) reconnects.longest = std::chrono::milliseconds(0);
      feed->channel = std::make_shared<QueueDisplayRemoteDataSource>(
          nullptr, std::make_shared<SecureStorageService>(store), socketUrl,
          [&failures](const std::string& line) {
            if (line.rfind("[Queue] WebSocket error", 0) == 0) failures.push_back(Clock::now());
          },
          reconnects);
      feeds.push_back(std::move(feed));
    }
  }
  const auto memoryFedless = memoryOf(getpid());
  for (auto& feed : feeds) {
    Feed* raw = feed.get();
    feed->connection =
        feed->channel->watchConnection().listen([raw, &live](const QueueConnectionState& state) {
          if (state.isLive() != raw->live) live += state.isLive() ? 1 : -1;
          raw->live = state.isLive();
        });
    feed->broadcasts = feed->channel->watchQueue().listen([](const QueueBroadcast&) {});
  }
  const int all = options.boards;
  std::fprintf(stderr, "%d boards signed in, connecting\n", all);
  if (!runUntil([&] { return live == all; }, std::chrono::milliseconds(60s + all * 40ms))) {
    std::fprintf(stderr, "only %d of %d feeds became live\n", live, all);
    return 1;
  }

  // All live: memory, and CPU over 20 s of heart-beats.
  runUntil([] { return false; }, 3s);
  const auto memoryLive = memoryOf(getpid());
  const auto cpuFrom = processCpuNanoseconds(getpid());
  const auto serverCpuFrom = processCpuNanoseconds(server->process().pid());
  const auto cpuWindow = 20s;
  runUntil([] { return false; }, cpuWindow);
  const auto cpuTo = processCpuNanoseconds(getpid());
  const auto serverCpuTo = processCpuNanoseconds(server->process().pid());

  // The service goes away, as in a crash.
  std::fprintf(stderr, "all live; the service goes away\n");
  server.reset();
  const auto stopped = Clock::now();
  runUntil([&] { return live == 0; }, 10s);
  runUntil([] { return false; }, options.outage);
  server = std::make_unique<pellora::testing::DevServerProcess>(PELLORA_DEVSERVER, options.port,
                                                                serverOptions);
  if (!server->waitUntilListening(20s)) {
    std::fprintf(stderr, "the development server did not start again\n");
    return 1;
  }
  const auto returned = Clock::now();
  const int most = (all * 99 + 99) / 100;
  std::optional<Clock::duration> toMost;
  runUntil(
      [&] {
        if (!toMost && live >= most) toMost = Clock::now() - returned;
        return live == all;
      },
      120s);
  const auto toAll = Clock::now() - returned;

  // Attempts while down, and the largest burst in any 100 ms of the outage.
  std::vector<Clock::time_point> down;
  for (const auto& at : failures) {
    if (at >= stopped && at < returned) down.push_back(at);
  }
  std::sort(down.begin(), down.end());
  // The largest number of attempts in any 100 ms from `from` on.
  const auto largestBurst = [&down](Clock::time_point from) {
    std::size_t burst = 0;
    const auto begin = std::lower_bound(down.begin(), down.end(), from);
    for (auto first = begin, last = begin; last != down.end(); ++last) {
      while (*last - *first >= 100ms) ++first;
      burst = std::max(burst, static_cast<std::size_t>(last - first + 1));
    }
    return burst;
  };
  const std::size_t burst = largestBurst(stopped);
  // After the first retry, which comes 5 s after the drop for every board at once.
  const std::size_t laterBurst = largestBurst(stopped + 6s);
  const double outage = std::chrono::duration<double>(returned - stopped).count();
  const auto tail = returned - 20s;
  const auto inTail = std::count_if(down.begin(), down.end(), [&](auto at) { return at >= tail; });

  const auto perFeedKb = [&](const std::optional<Memory>& to) {
    return to && memoryFedless ? static_cast<double>(to->rssKb - memoryFedless->rssKb) / all : 0;
  };
  const double cpuSeconds = std::chrono::duration<double>(cpuWindow).count();
  const double cpuPerFeed =
      cpuFrom && cpuTo ? static_cast<double>(*cpuTo - *cpuFrom) / 1e9 / cpuSeconds / all * 100.0
                       : 0;
  const double serverCpu =
      serverCpuFrom && serverCpuTo
          ? static_cast<double>(*serverCpuTo - *serverCpuFrom) / 1e9 / cpuSeconds * 100.0
          : 0;
  char recovery[32] = "never";
  if (toMost) {
    std::snprintf(recovery, sizeof recovery, "%.1f s",
                  std::chrono::duration<double>(*toMost).count());
  }
  std::printf("| %d | %s | %.1f | %.1f | %zu | %zu | %s | %.1f s | %.0f KiB | %.4f %% |\n", all,
              options.backoff ? "on" : "off", static_cast<double>(down.size()) / outage,
              static_cast<double>(inTail) / 20.0, burst, laterBurst, recovery,
              std::chrono::duration<double>(toAll).count(), perFeedKb(memoryLive), cpuPerFeed);
  std::fprintf(stderr,
               "boards %d, backoff %s: outage %.1f s, %zu failed attempts; process %.0f MiB "
               "before the feeds, %.0f MiB with them idle, %.0f MiB live; server %.1f %% of a core "
               "while all live\n",
               all, options.backoff ? "on" : "off", outage, down.size(),
               memoryBefore ? megabytes(memoryBefore->rssKb) : 0,
               memoryFedless ? megabytes(memoryFedless->rssKb) : 0,
               memoryLive ? megabytes(memoryLive->rssKb) : 0, serverCpu);
  for (auto& feed : feeds) feed->channel->dispose();
  runUntil([] { return false; }, 1s);
  return 0;
}

// The board screen in a real window, fed through the whole live path (a STOMP server on a
// loopback socket, the STOMP client, the queue channel, the controller): how long a message
// takes to reach the screen, how long frames take while scrolling and while tiles enter, and
// what the animations cost in CPU, this process and the X server together: the board's own, and
// the page transition to the settings screen and back.
//
// Run by scripts/bench under an Xvfb it started itself (PELLORA_BENCH_X_PID names it, so its
// CPU time can be read).
#include "async/clock.h"
#include "bench_stats.h"
#include "core/router/app_routes.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_style_provider.h"
#include "features/queue_display/data/queue_display_remote_data_source_provider.h"
#include "features/queue_display/presentation/overlay_announcer.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "features/queue_display/presentation/queue_display_screen.h"
#include "features/settings/presentation/settings_screen.h"
#include "l10n/app_localizations.h"
#include "minimal_window.h"
#include "process_cpu.h"
#include "secret_store/in_memory_secret_store.h"
#include "sound_server.h"
#include "stomp_test_server.h"
#include "view/find_descendant.h"
#include "view/ink_response.h"
#include "view/page_stack.h"
#include "virtual_clock.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pellora::bench {
namespace {

using namespace std::chrono_literals;
using testing::runUntil;

constexpr const char* kTopic = "/topic/restaurants/1004/queue-numbers";

double milliseconds(gint64 microseconds) {
  return static_cast<double>(microseconds) / 1000.0;
}

void waitReal(std::chrono::milliseconds duration) {
  runUntil([] { return false; }, duration);
}

// The processes of the display server: the X server named by PELLORA_BENCH_X_PID (Xvfb, or cage
// when the bench runs inside one), and the Xwayland of our display when there is one: it does
// the X server's work under cage.
std::vector<pid_t> displayServer(pid_t xserver) {
  std::vector<pid_t> pids;
  if (xserver > 0) pids.push_back(xserver);
  if (const char* display = g_getenv("DISPLAY")) {
    for (const pid_t xwayland : processesWithArgument("Xwayland", display)) {
      pids.push_back(xwayland);
    }
  }
  return pids;
}

// Every frame of the window: when it began (before-paint) and when it was painted.
class FrameLog {
 public:
  explicit FrameLog(GdkFrameClock* clock) : clock_(clock) {
    before_ = g_signal_connect(
        clock, "before-paint",
        G_CALLBACK(+[](GdkFrameClock*, FrameLog* self) { self->began_ = g_get_monotonic_time(); }),
        this);
    after_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, FrameLog* self) {
                                const gint64 now = g_get_monotonic_time();
                                self->frames_.push_back({self->began_, now});
                                for (auto& listener : self->listeners_) listener(now);
                              }),
                              this);
  }
  ~FrameLog() {
    g_signal_handler_disconnect(clock_, before_);
    g_signal_handler_disconnect(clock_, after_);
  }

  struct Frame {
    gint64 began;
    gint64 painted;
  };
  const std::vector<Frame>& frames() const { return frames_; }
  void clear() { frames_.clear(); }
  void onPainted(std::function<void(gint64)> listener) {
    listeners_.push_back(std::move(listener));
  }

  // Work per frame (before-paint to after-paint) and the intervals between painted frames.
  std::pair<std::vector<double>, std::vector<double>> workAndIntervals() const {
    std::vector<double> work;
    std::vector<double> intervals;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      work.push_back(milliseconds(frames_[i].painted - frames_[i].began));
      if (i > 0) intervals.push_back(milliseconds(frames_[i].painted - frames_[i - 1].painted));
    }
    return {work, intervals};
  }

 private:
  GdkFrameClock* clock_;
  gulong before_ = 0;
  gulong after_ = 0;
  gint64 began_ = 0;
  std::vector<Frame> frames_;
  std::vector<std::function<void(gint64)>> listeners_;
};

class BoardBench {
 public:
  BoardBench() {
    store_->seed("auth_access_token", "bench-access");
    store_->seed("auth_refresh_token", "bench-refresh");
    store_->seed("auth_expiry", (async::clock().now() + 24h).toIso8601());
    // No renewal falls due, so the channel needs no sign-in repository.
    auto source = std::make_shared<QueueDisplayRemoteDataSource>(
        std::shared_ptr<AuthRepository>(), std::make_shared<SecureStorageService>(store_),
        server_.url(), [](const std::string&) {});
    // The announcement is the default, "Chime": it plays the chime as built into a null sink.
    if (!sound_.running()) std::fprintf(stderr, "no sound server: the chime is not played\n");
    container_ = std::make_shared<providers::ProviderContainer>(std::vector{
        queueDisplayRemoteDataSourceProvider.overrideWithValue(source),
        chimeFileProvider.overrideWithValue(
            std::make_shared<const std::string>(PELLORA_CHIME_FILE)),
        // Not the installed bundle: the sound module is where this build put it.
        eventSoundProvider.overrideWithValue(createDesktopEventSound(PELLORA_MODULE_DIR))});
    auto router = std::make_shared<Router>(AppRoutes::table(), "/home", Router::RedirectRule{});
    auto theme = std::make_shared<CurrentTheme>(AppTheme::light(AppPalette::blue));
    style_ = std::make_unique<ThemeStyleProvider>(gdk_screen_get_default());
    style_->apply(theme->value());
    context_ = std::make_unique<ScreenContext>(
        ScreenContext{container_, router, lookupAppLocalizations(view::Locale("en")), theme});
    screen_ = QueueDisplayScreen::create(*context_);
    gtk_style_context_add_class(gtk_widget_get_style_context(screen_), "pellora");
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The whole screen, as the kiosk board fills it.
    const GdkRectangle screen = screenSize();
    gtk_window_set_default_size(GTK_WINDOW(window_), screen.width, screen.height);
    gtk_container_add(GTK_CONTAINER(window_), screen_);
    gtk_widget_show_all(window_);
    if (!runUntil([&] { return gtk_widget_get_mapped(screen_) && subscribed(); }, 10s)) {
      std::fprintf(stderr, "the board did not subscribe to the test server\n");
      std::exit(1);
    }
    frames_ = std::make_unique<FrameLog>(gtk_widget_get_frame_clock(window_));
    changes_ = std::make_unique<providers::ProviderSubscription>(container_->listen(
        queueDisplayProvider, [this](const QueueDisplayState&, const QueueDisplayState&) {
          ++stateChanges_;
          lastChange_ = g_get_monotonic_time();
        }));
  }
  ~BoardBench() {
    changes_.reset();
    frames_.reset();
    gtk_widget_destroy(window_);
    testing::pumpMainContext();
  }

  bool subscribed() const {
    return server_.connectionCount() > 0 && !server_.subscriptions().empty();
  }

  // Publishes the lists; gives when the server wrote the frame.
  gint64 publish(const QueueBroadcast& broadcast) {
    const std::string body = broadcast.toJson().dump();
    const gint64 sent = g_get_monotonic_time();
    server_.publish(kTopic, body);
    return sent;
  }

  // Waits for the controller to take the message sent at `sent` and for the frame that shows it;
  // gives the time from the send to that frame's after-paint, and how many frames were painted
  // between (1: the very next frame).
  std::pair<double, int> waitUntilShown(gint64 sent, int changesBefore) {
    gint64 shown = 0;
    int framesSince = 0;
    const std::size_t first = frames_->frames().size();
    const bool ok = runUntil(
        [&] {
          if (stateChanges_ == changesBefore) return false;
          const auto& frames = frames_->frames();
          for (std::size_t i = first; i < frames.size(); ++i) {
            if (frames[i].began >= lastChange_) {
              shown = frames[i].painted;
              framesSince = static_cast<int>(i - first + 1);
              return true;
            }
          }
          return false;
        },
        5s);
    if (!ok) return {-1, 0};
    return {milliseconds(shown - sent), framesSince};
  }

  GtkWidget* window() const { return window_; }
  const ScreenContext& context() const { return *context_; }
  GtkWidget* screen() const { return screen_; }
  FrameLog& frames() { return *frames_; }
  int stateChanges() const { return stateChanges_; }

 private:
  std::unique_ptr<ScreenContext> context_;
  testing::SoundServer sound_;
  testing::StompTestServer server_;
  std::shared_ptr<secret_store::InMemorySecretStore> store_ =
      std::make_shared<secret_store::InMemorySecretStore>();
  std::shared_ptr<providers::ProviderContainer> container_;
  std::unique_ptr<ThemeStyleProvider> style_;
  GtkWidget* screen_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<FrameLog> frames_;
  std::unique_ptr<providers::ProviderSubscription> changes_;
  int stateChanges_ = 0;
  gint64 lastChange_ = 0;
};

QueueBroadcast numbers(std::int64_t from, int count, int ready = 0) {
  std::vector<std::int64_t> preparing;
  std::vector<std::int64_t> readyNumbers;
  for (int i = 0; i < count; ++i) preparing.push_back(from + i);
  for (int i = 0; i < ready; ++i) readyNumbers.push_back(from + count + i);
  return QueueBroadcast({.preparing = std::move(preparing), .ready = std::move(readyNumbers)});
}

void printHeader(const std::vector<std::string>& columns) {
  printRow("", columns);
  std::string rule = "|" + std::string(46, '-') + "|";
  for (std::size_t i = 0; i < columns.size(); ++i) rule += std::string(16, '-') + "|";
  std::printf("%s\n", rule.c_str());
}

void messageToPixel(BoardBench& board, int messages) {
  std::vector<double> idle;
  std::vector<double> idleFrames;
  // Nothing animates: each message waits until the previous tile has finished entering.
  for (int i = 0; i < messages; ++i) {
    waitReal(400ms);
    const int before = board.stateChanges();
    const auto [latency, frames] =
        board.waitUntilShown(board.publish(numbers(1000 + i, 12)), before);
    if (latency >= 0) {
      idle.push_back(latency);
      idleFrames.push_back(frames);
    }
  }
  // Animating: a message every 30 ms, each adding a tile whose entrance is still running when
  // the next arrives.
  std::vector<double> busy;
  std::vector<double> busyFrames;
  for (int i = 0; i < messages; ++i) {
    waitReal(30ms);
    const int before = board.stateChanges();
    const auto [latency, frames] =
        board.waitUntilShown(board.publish(numbers(5000 + i, 12)), before);
    if (latency >= 0) {
      busy.push_back(latency);
      busyFrames.push_back(frames);
    }
  }
  const auto frameInterval = summarize(board.frames().workAndIntervals().second);
  std::printf(
      "\nMessage to pixel (server writes the MESSAGE -> after-paint of the frame that "
      "shows it), %d messages each\n\n",
      messages);
  printHeader({"median ms", "p95 ms", "max ms", "p95 frames"});
  const auto row = [](const std::string& name, const std::vector<double>& ms,
                      const std::vector<double>& frames) {
    const auto s = summarize(ms);
    printRow(name, {fixed(s.median), fixed(s.p95), fixed(s.max), fixed(summarize(frames).p95, 0)});
  };
  row("nothing animating", idle, idleFrames);
  row("tiles entering (a message every 30 ms)", busy, busyFrames);
  std::printf("(frame interval meanwhile: median %.2f ms)\n", frameInterval.median);
}

void scrollingAndEntrances(BoardBench& board, int perColumn) {
  const GdkRectangle screen = screenSize();
  std::printf("\nFrames with %d numbers in each column, %dx%d at scale %d\n\n", perColumn,
              screen.width, screen.height, gtk_widget_get_scale_factor(board.window()));
  printHeader({"frames", "work med ms", "work p95 ms", "interval p95", "interval max"});
  const auto row = [&](const std::string& name) {
    const auto [work, intervals] = board.frames().workAndIntervals();
    const auto w = summarize(work);
    const auto i = summarize(intervals);
    printRow(name,
             {std::to_string(w.count), fixed(w.median), fixed(w.p95), fixed(i.p95), fixed(i.max)});
  };

  board.publish(QueueBroadcast(QueueBroadcast::Fields{}));
  waitReal(1000ms);
  board.frames().clear();
  board.publish(numbers(1, perColumn, perColumn));
  waitReal(600ms);  // the entrances take 350 ms
  row("tiles entering (first 600 ms)");

  waitReal(500ms);
  std::vector<GtkWidget*> scrollers;
  // All of them: a search that accepts nothing visits every widget.
  view::findDescendant(board.screen(), [&scrollers](GtkWidget* widget) {
    if (GTK_IS_SCROLLED_WINDOW(widget)) scrollers.push_back(widget);
    return false;
  });
  board.frames().clear();
  // Both columns scroll by 24 px a frame for 3 s, down and back up.
  struct Scroll {
    std::vector<GtkWidget*> scrollers;
    double step = 24;
  } scroll{scrollers};
  const guint tick = gtk_widget_add_tick_callback(
      board.window(),
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* s = static_cast<Scroll*>(data);
        for (GtkWidget* scroller : s->scrollers) {
          GtkAdjustment* adjustment =
              gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
          const double upper =
              gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
          double value = gtk_adjustment_get_value(adjustment) + s->step;
          if (value >= upper || value <= 0) s->step = -s->step;
          gtk_adjustment_set_value(adjustment, std::clamp(value, 0.0, upper));
        }
        return G_SOURCE_CONTINUE;
      },
      &scroll, nullptr);
  waitReal(3000ms);
  gtk_widget_remove_tick_callback(board.window(), tick);
  row("scrolling both columns (3 s)");
}

// The CPU of an animation, this process and the X server, and the work of each of its frames,
// over its runs.
class AnimationCost {
 public:
  AnimationCost(BoardBench& board, pid_t xserver) : board_(board), xserver_(xserver) {}

  // One run: `begin` starts it, and it is measured for `duration`.
  void measure(const std::function<void()>& begin, std::chrono::milliseconds duration) {
    board_.frames().clear();
    const auto start = sampleCpu(getpid(), displayServer(xserver_));
    begin();
    waitReal(duration);
    const auto share = cpuShare(start, sampleCpu(getpid(), displayServer(xserver_)));
    app_.push_back(share.program);
    x_.push_back(share.server);
    total_.push_back(share.total());
    const auto work = board_.frames().workAndIntervals().first;
    work_.insert(work_.end(), work.begin(), work.end());
    if (!work.empty()) worst_.push_back(*std::max_element(work.begin(), work.end()));
  }

  void print(const std::string& name) const {
    const auto work = summarize(work_);
    printRow(name, {fixed(summarize(app_).median, 1), fixed(summarize(x_).median, 1),
                    fixed(summarize(total_).median, 1), fixed(work.median), fixed(work.p95),
                    fixed(summarize(worst_).median), fixed(summarize(worst_).max)});
  }

 private:
  BoardBench& board_;
  pid_t xserver_;
  std::vector<double> app_;
  std::vector<double> x_;
  std::vector<double> total_;
  std::vector<double> work_;
  // The slowest frame of each run.
  std::vector<double> worst_;
};

void animationCost(BoardBench& board, pid_t xserver, int overlays, int perColumn) {
  const GdkRectangle screen = screenSize();
  std::printf(
      "\nCPU during animations, %% of one core (this process + the X server%s), and the work of "
      "their frames, %dx%d at scale %d\n\n",
      xserver > 0 ? "" : ": unknown, PELLORA_BENCH_X_PID unset", screen.width, screen.height,
      gtk_widget_get_scale_factor(board.window()));
  // "worst": the slowest frame of each run (the one that draws what is new), median and largest
  // over the runs.
  printHeader({"app %", "X server %", "total %", "work med ms", "work p95 ms", "worst med ms",
               "worst max ms"});
  board.publish(numbers(1, 8, 8));
  waitReal(4000ms);
  AnimationCost overlay(board, xserver);
  for (int i = 0; i < overlays; ++i) {
    QueueBroadcast::Fields fields;
    fields.preparing = {1, 2, 3};
    fields.ready = {static_cast<std::int64_t>(100 + i)};
    fields.newlyReadyNumber = 100 + i;
    // The fade-and-zoom; then it is shown for 3 s and fades out.
    overlay.measure([&] { board.publish(QueueBroadcast(std::move(fields))); }, 350ms);
    waitReal(3500ms);
  }
  overlay.print("overlay fade-and-zoom (350 ms, median of " + std::to_string(overlays) + ")");

  // New tiles entering, 50 in each column, and then the columns' worth of `perColumn`.
  for (const int count : {50, perColumn}) {
    AnimationCost entrances(board, xserver);
    for (int i = 0; i < 3; ++i) {
      board.publish(QueueBroadcast(QueueBroadcast::Fields{}));
      waitReal(1000ms);
      entrances.measure([&] { board.publish(numbers(1, count, count)); }, 350ms);
    }
    entrances.print(std::to_string(2 * count) + " new tiles entering (350 ms, median of 3)");
  }
}

// One sparkle splash on the sign-out dialog's "Sign out" button, the largest control that splashes:
// from the press until the splash has ended and its last frame is drawn, this process and the X
// server, median of `times`.
void splashCost(BoardBench& board, pid_t xserver, int times) {
  const auto button = [&](const std::function<bool(GtkWidget*)>& match) {
    return view::findDescendant(board.screen(), [&](GtkWidget* widget) {
      return GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget) && match(widget);
    });
  };
  const auto hasClass = [](const char* name) {
    return [name](GtkWidget* widget) {
      return gtk_style_context_has_class(gtk_widget_get_style_context(widget), name) != 0;
    };
  };
  GtkWidget* logout = button([](GtkWidget* widget) {
    gchar* tooltip = gtk_widget_get_tooltip_text(widget);
    const bool signOut = tooltip && std::string(tooltip) == "Sign out";
    g_free(tooltip);
    return signOut;
  });
  if (!logout) {
    std::fprintf(stderr, "no sign-out button on the board\n");
    return;
  }
  gtk_button_clicked(GTK_BUTTON(logout));
  waitReal(500ms);
  GtkWidget* confirm = button(hasClass("filled"));
  if (!confirm || !view::InkResponse::isAttached(confirm)) {
    std::fprintf(stderr, "no \"Sign out\" button with a splash in the dialog\n");
    return;
  }
  const int width = gtk_widget_get_allocated_width(confirm);
  const int height = gtk_widget_get_allocated_height(confirm);
  std::vector<double> app;
  std::vector<double> x;
  std::vector<double> total;
  std::vector<double> milliseconds;
  for (int i = 0; i < times; ++i) {
    const auto start = sampleCpu(getpid(), displayServer(xserver));
    // A press a third of the way in, as a thumb lands.
    view::InkResponse::splash(confirm, width / 3.0, height / 2.0);
    runUntil([&] { return !view::InkResponse::isAnimating(confirm); }, 2s);
    waitReal(20ms);  // the frame that clears it
    const auto end = sampleCpu(getpid(), displayServer(xserver));
    const auto share = cpuShare(start, end);
    app.push_back(share.program);
    x.push_back(share.server);
    total.push_back(share.total());
    milliseconds.push_back(
        static_cast<double>((end.program - start.program) + (end.server - start.server)) / 1e6);
    waitReal(300ms);
  }
  printRow("sparkle splash on \"Sign out\", " + std::to_string(width) + "x" +
               std::to_string(height) + " (617 ms, median of " + std::to_string(times) + ")",
           {fixed(summarize(app).median, 1), fixed(summarize(x).median, 1),
            fixed(summarize(total).median, 1)});
  std::printf("CPU time of one splash, this process and the X server: %.1f ms\n",
              summarize(milliseconds).median);
  if (GtkWidget* cancel = button(hasClass("confirm-dialog-cancel"))) {
    gtk_button_clicked(GTK_BUTTON(cancel));
  }
  waitReal(300ms);
}

// The board in a page stack of its own window, the settings screen pushed over it and popped
// again as the router does: the CPU of each 450 ms transition. The benchmark's own board window
// is hidden meanwhile.
void pageTransitionCost(BoardBench& board, pid_t xserver, int runs) {
  std::printf(
      "\nCPU during the page transition, board <-> settings, %% of one core (this "
      "process + the X server%s), median of %d\n\n",
      xserver > 0 ? "" : ": unknown, PELLORA_BENCH_X_PID unset", runs);
  printHeader({"app %", "X server %", "total %"});
  board.publish(numbers(1, 8, 8));
  gtk_widget_hide(board.window());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const GdkRectangle screen = screenSize();
  gtk_window_set_default_size(GTK_WINDOW(window), screen.width, screen.height);
  gtk_style_context_add_class(gtk_widget_get_style_context(window), "pellora");
  GtkWidget* stack = view::PageStack::create();
  gtk_container_add(GTK_CONTAINER(window), stack);
  view::PageStack::push(stack, QueueDisplayScreen::create(board.context()));
  gtk_widget_show_all(window);
  waitReal(1500ms);  // mapped, drawn, the tiles in place

  const auto duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(view::PageStack::transitionDuration);
  std::vector<double> app[2];
  std::vector<double> x[2];
  std::vector<double> total[2];
  for (int i = 0; i < runs; ++i) {
    for (int pop = 0; pop < 2; ++pop) {
      const auto start = sampleCpu(getpid(), displayServer(xserver));
      if (pop) {
        view::PageStack::pop(stack);
      } else {
        GtkWidget* settings = SettingsScreen::create(board.context());
        gtk_widget_show(settings);
        view::PageStack::push(stack, settings);
      }
      waitReal(duration);
      const auto share = cpuShare(start, sampleCpu(getpid(), displayServer(xserver)));
      app[pop].push_back(share.program);
      x[pop].push_back(share.server);
      total[pop].push_back(share.total());
      waitReal(500ms);
    }
  }
  const char* names[] = {"push, settings over the board", "pop, back to the board"};
  for (int pop = 0; pop < 2; ++pop) {
    printRow(std::string(names[pop]) + " (" + std::to_string(duration.count()) + " ms)",
             {fixed(summarize(app[pop]).median, 1), fixed(summarize(x[pop]).median, 1),
              fixed(summarize(total[pop]).median, 1)});
  }
  gtk_widget_destroy(window);
  gtk_widget_show(board.window());
  waitReal(500ms);
}

}  // namespace
}  // namespace pellora::bench

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under scripts/bench\n");
    return 1;
  }
  const char* xPid = g_getenv("PELLORA_BENCH_X_PID");
  const pid_t xserver = xPid ? static_cast<pid_t>(std::atoi(xPid)) : 0;
  const int messages = argc > 1 ? std::atoi(argv[1]) : 300;
  // Which parts to run (default all): any of "pixel", "frames", "cpu", "splash", "pages",
  // comma-separated.
  const std::string parts = argc > 2 ? argv[2] : "pixel,frames,cpu,splash,pages";
  const auto wanted = [&](const char* part) { return parts.find(part) != std::string::npos; };

  pellora::bench::BoardBench board;
  if (wanted("pixel")) pellora::bench::messageToPixel(board, messages);
  if (wanted("frames")) pellora::bench::scrollingAndEntrances(board, 1000);
  if (wanted("cpu")) pellora::bench::animationCost(board, xserver, 10, 1000);
  if (wanted("splash")) {
    std::printf("\nCPU of a press, %% of one core (this process + the X server)\n\n");
    pellora::bench::printHeader({"app %", "X server %", "total %"});
    pellora::bench::splashCost(board, xserver, 10);
  }
  if (wanted("pages")) pellora::bench::pageTransitionCost(board, xserver, 10);
  return 0;
}

// pellora-devserver: the board's identity provider and queue service on 127.0.0.1, for running
// the board locally and for end-to-end tests.
#include "async/glib_error.h"
#include "devserver.h"
#include "devserver_options.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pellora::devserver;
  CommandLine line;
  try {
    line = parseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::cerr << "pellora-devserver: " << error.what() << "\n\n" << usage();
    return 2;
  }
  if (line.help) {
    std::cout << usage();
    return 0;
  }

  // Line-buffered even into a pipe or a file, so whoever waits for the ready line sees it.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    DevServer server(line.options, [](std::string_view event) {
      std::printf("%.*s\n", static_cast<int>(event.size()), event.data());
    });
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    // The one line that says the server is ready; scripts and tests wait for it.
    std::printf("pellora-devserver listening on %s\n", server.url().c_str());
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } catch (const StateFileError& error) {
    std::fprintf(stderr, "pellora-devserver: %s\n", error.what());
    return 2;
  } catch (const pellora::async::GlibError& error) {
    std::fprintf(stderr, "pellora-devserver: cannot listen on 127.0.0.1:%u: %s\n",
                 static_cast<unsigned>(line.options.port), error.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pellora-devserver: %s\n", error.what());
    return 1;
  }
  return 0;
}

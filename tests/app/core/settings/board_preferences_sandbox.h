#pragma once

#include "file_fixtures.h"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace pellora::testing {

// The board's preferences as a started program finds them, kept apart from the user's: a
// temporary XDG_DATA_HOME with a HOME inside it, a running application with the board's
// identifier, and every line printed on standard error kept in `printed`.
class BoardPreferencesSandbox {
 public:
  BoardPreferencesSandbox()
      : xdgDataHome_("XDG_DATA_HOME", data_.path()),
        home_("HOME", data_.path("home")),
        application_(g_application_new("app.pellora.Board", G_APPLICATION_DEFAULT_FLAGS)) {
    g_application_set_default(application_);
    current_ = &printed;
    previousPrinter_ = g_set_printerr_handler([](const gchar* text) { current_->push_back(text); });
  }
  ~BoardPreferencesSandbox() {
    g_set_printerr_handler(previousPrinter_);
    current_ = nullptr;
    g_application_set_default(nullptr);
    g_object_unref(application_);
  }
  BoardPreferencesSandbox(const BoardPreferencesSandbox&) = delete;
  BoardPreferencesSandbox& operator=(const BoardPreferencesSandbox&) = delete;

  // The data home, or a path below it.
  std::string dataHome() const { return data_.path(); }
  std::string dataHome(const std::string& relative) const { return data_.path(relative); }
  std::string directory() const { return data_.path("app.pellora.Board"); }
  std::string file() const { return directory() + "/preferences.json"; }

  std::vector<std::string> printed;

 private:
  TemporaryDirectory data_;
  ScopedVariable xdgDataHome_;
  ScopedVariable home_;
  GApplication* application_;
  GPrintFunc previousPrinter_ = nullptr;
  static inline std::vector<std::string>* current_ = nullptr;
};

}  // namespace pellora::testing

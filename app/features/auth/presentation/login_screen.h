#pragma once

#include "core/screen_context.h"

#include <gtk/gtk.h>

namespace pellora {

// LoginScreen: the screen of "/login". It signs the device in without any input: it asks for a
// code by itself, shows the code card while the identity provider waits for approval, shows a
// failure with a button for a new code and asks for a new code by itself 4 seconds after a
// failure. The body (progress, card, failure) cross-fades in 350 ms when it changes.
//
// Parts a test may look for, by widget name: "login-title", "login-subtitle", "login-body" (the
// cross-fade switcher; its current child is named "loading", "device-code-card" or "error"),
// "auth-failure-message" and "request-new-code" in the failure body; the card's own parts are
// listed with DeviceCodeCard.
class LoginScreen {
 public:
  static constexpr int maxWidth = 480;

  // The screen's root widget, floating; the screen lives until the widget is destroyed.
  static GtkWidget* create(const ScreenContext& context);

 private:
  class View;
};

}  // namespace pellora

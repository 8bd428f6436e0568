#include "features/auth/presentation/login_screen.h"

#include "core/theme/theme_style_provider.h"
#include "features/auth/presentation/device_code_card.h"
#include "login_screen_fixture.h"
#include "qr/qr_code_view.h"
#include "qr_decoder.h"
#include "screen_test.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace pellora {
namespace {

using pellora::testing::currentBody;
using pellora::testing::findByName;
using pellora::testing::labelText;
using pellora::testing::LoginWorld;
using pellora::testing::Reply;
using pellora::testing::runUntil;

constexpr const char* kNetworkMessage = "Network error. Please check your internet connection.";

class LoginScreenTest : public pellora::testing::ScreenTest {
 protected:
  // The screen in a 1280 by 720 window styled like the program's.
  GtkWidget* showScreen(LoginWorld& world) {
    styles_.apply(world.theme->value());
    GtkWidget* screen = LoginScreen::create(world.context());
    GtkWidget* window = showInWindow(screen, 1280, 720);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "pellora");
    return screen;
  }

  // Waits (in real time, for the server) until the screen has built `body`, then lets its
  // cross-fade end (in virtual time).
  void waitForBody(GtkWidget* screen, const std::string& body) {
    ASSERT_TRUE(runUntil([&] {
      // The build runs in a frame: keep frames coming while waiting.
      gtk_widget_queue_draw(screen);
      return currentBody(screen) == body;
    })) << "showing "
        << currentBody(screen);
    clock_.advance(350ms);
  }

  // The screen showing the card for a code valid for `expiresIn` seconds, its cross-fade over.
  GtkWidget* showCard(LoginWorld& world, long expiresIn, bool withCompleteAddress = true) {
    world.server.script(LoginWorld::devicePath,
                        {Reply::json(200, world.deviceReply(expiresIn, withCompleteAddress))});
    GtkWidget* screen = showScreen(world);
    waitForBody(screen, "device-code-card");
    return screen;
  }

  void failWithServerError(LoginWorld& world) {
    world.server.script(LoginWorld::devicePath, {Reply::text(503, "text/html", "<h1>down</h1>")});
  }

  // Moves the virtual clock and then gives the in-process server the real time it needs to
  // answer whatever the screen asked for meanwhile.
  void advanceAndSettle(LoginWorld& world, async::Duration by, std::size_t expectedRequests) {
    clock_.advance(by);
    ASSERT_TRUE(runUntil([&] {
      return world.deviceRequests() == expectedRequests && !world.state().is<AuthLoading>();
    })) << world.deviceRequests()
        << " requests";
  }

  ThemeStyleProvider styles_{gdk_screen_get_default()};
};

std::vector<std::string> qrCodesOn(GtkWidget* widget) {
  const pellora::testing::Rendering image(widget, CAIRO_FORMAT_RGB24);
  return pellora::testing::decodeQrCodes(image.surface());
}

TEST_F(LoginScreenTest, AsksForACodeOnTheNextTurnAndShowsTheCardWithItsQrCode) {
  LoginWorld world;
  world.server.script(LoginWorld::devicePath, {Reply::json(200, world.deviceReply(600))});
  GtkWidget* screen = showScreen(world);
  EXPECT_EQ(labelText(screen, "login-title"), "Pellora");
  EXPECT_EQ(labelText(screen, "login-subtitle"), "Sign in");
  EXPECT_EQ(currentBody(screen), "loading");

  waitForBody(screen, "device-code-card");
  EXPECT_EQ(world.deviceRequests(), 1u);
  EXPECT_EQ(labelText(screen, "verification-uri"), world.verificationUri());
  EXPECT_EQ(labelText(screen, "user-code"), LoginWorld::userCode);
  EXPECT_EQ(labelText(screen, "waiting-for-approval"), "Waiting for approval...");
  EXPECT_EQ(labelText(screen, "countdown"), "Code expires in: 10:00");
  EXPECT_FALSE(gtk_widget_get_visible(findByName(screen, "code-expired")));

  GtkWidget* qrCode = findByName(screen, "qr-code");
  EXPECT_EQ(gtk_widget_get_allocated_width(qrCode), DeviceCodeCard::qrCodeSide);
  EXPECT_EQ(gtk_widget_get_allocated_height(qrCode), DeviceCodeCard::qrCodeSide);
  waitFrames(screen);
  // Read back from the pixels of the whole screen, backdrop and card included.
  EXPECT_EQ(qrCodesOn(screen), std::vector<std::string>{world.verificationUriComplete()});

  // The device code is for the identity provider alone.
  pellora::testing::forEachWidget(screen, [](GtkWidget* widget) {
    if (!GTK_IS_LABEL(widget)) return;
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(widget))).find("secret-device-code"),
              std::string::npos)
        << "a label shows the device code";
  });
}

TEST_F(LoginScreenTest, TheQrCodeHoldsThePlainAddressWhenThereIsNoCompleteOne) {
  LoginWorld world;
  GtkWidget* screen = showCard(world, 600, /*withCompleteAddress=*/false);
  waitFrames(screen);
  EXPECT_EQ(qrCodesOn(screen), std::vector<std::string>{world.verificationUri()});
  EXPECT_EQ(labelText(screen, "verification-uri"), world.verificationUri());
}

TEST_F(LoginScreenTest, AFailureShowsItsMessageAndANewCodeIsRequestedFourSecondsAfterEachFailure) {
  LoginWorld world;
  failWithServerError(world);
  GtkWidget* screen = showScreen(world);
  waitForBody(screen, "error");
  EXPECT_EQ(labelText(screen, "auth-failure-message"), kNetworkMessage);
  GtkWidget* button = findByName(screen, "request-new-code");
  ASSERT_TRUE(GTK_IS_BUTTON(button));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "Request a new code");
  EXPECT_TRUE(gtk_widget_get_sensitive(button));
  ASSERT_EQ(world.deviceRequests(), 1u);

  // 350 ms of the 4 s have gone into the cross-fade.
  clock_.advance(3649ms);
  pellora::testing::runUntil([] { return false; }, 50ms);
  EXPECT_EQ(world.deviceRequests(), 1u);
  advanceAndSettle(world, 1ms, 2);
  EXPECT_TRUE(world.state().is<AuthError>());
  advanceAndSettle(world, 4s, 3);
  advanceAndSettle(world, 4s, 4);
  EXPECT_EQ(labelText(screen, "auth-failure-message"), kNetworkMessage);
}

// GTK 3 has no public way to hold a window's frames back; the toplevel freeze that it uses
// itself while a window is being resized does exactly that.
class FrameFreeze {
 public:
  explicit FrameFreeze(GtkWidget* widget) : window_(gtk_widget_get_window(widget)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_freeze_toplevel_updates_libgtk_only(window_);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  ~FrameFreeze() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_thaw_toplevel_updates_libgtk_only(window_);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

 private:
  GdkWindow* window_;
};

TEST_F(LoginScreenTest, AFailureThatComesBackWithinOneFrameStillGetsItsRetry) {
  LoginWorld world;
  failWithServerError(world);
  GtkWidget* screen = showScreen(world);
  waitForBody(screen, "error");
  {
    const FrameFreeze freeze(screen);
    // Error, loading and error again, with no frame in between: the screen never builds the
    // loading body, yet the second failure must still be followed by a new attempt.
    advanceAndSettle(world, 4s - 350ms, 2);
    ASSERT_TRUE(world.state().is<AuthError>());
    EXPECT_EQ(findByName(screen, "loading"), nullptr) << "a frame showed the new attempt";
  }
  advanceAndSettle(world, 4s, 3);
}

TEST_F(LoginScreenTest, RequestingANewCodeStartsOneAttemptAndDropsThePendingOne) {
  LoginWorld world;
  failWithServerError(world);
  GtkWidget* screen = showScreen(world);
  waitForBody(screen, "error");
  clock_.advance(2s - 350ms);

  gtk_button_clicked(GTK_BUTTON(findByName(screen, "request-new-code")));
  EXPECT_TRUE(world.state().is<AuthLoading>());
  ASSERT_TRUE(runUntil([&] { return world.state().is<AuthError>(); }));
  EXPECT_EQ(world.deviceRequests(), 2u);

  // Where the automatic attempt was due, nothing; the new failure's own retry comes 4 s after it.
  clock_.advance(2s);
  pellora::testing::runUntil([] { return false; }, 50ms);
  EXPECT_EQ(world.deviceRequests(), 2u);
  advanceAndSettle(world, 2s, 3);
}

TEST_F(LoginScreenTest, TheCountdownTicksEverySecondReadsZeroAtTheEndAndThenTheCodeExpires) {
  LoginWorld world;
  GtkWidget* screen = showCard(world, 65);
  EXPECT_EQ(labelText(screen, "countdown"), "Code expires in: 01:05");
  clock_.advance(1s - 350ms);
  EXPECT_EQ(labelText(screen, "countdown"), "Code expires in: 01:04");
  clock_.advance(63s);
  EXPECT_EQ(labelText(screen, "countdown"), "Code expires in: 00:01");
  clock_.advance(1s);
  // Exactly zero left: still valid.
  EXPECT_EQ(labelText(screen, "countdown"), "Code expires in: 00:00");
  EXPECT_TRUE(gtk_widget_is_visible(findByName(screen, "waiting-for-approval")));
  EXPECT_FALSE(gtk_widget_is_visible(findByName(screen, "code-expired")));
  EXPECT_EQ(qr::QrCodeView::opacity(findByName(screen, "qr-code")), 1.0);

  clock_.advance(1s);
  EXPECT_EQ(labelText(screen, "code-expired"), "The code has expired");
  EXPECT_TRUE(gtk_widget_is_visible(findByName(screen, "code-expired")));
  EXPECT_FALSE(gtk_widget_is_visible(findByName(screen, "countdown")));
  EXPECT_EQ(qr::QrCodeView::opacity(findByName(screen, "qr-code")),
            DeviceCodeCard::expiredQrCodeOpacity);
}

TEST_F(LoginScreenTest, AValidityOfMoreThanNinetyNineMinutesShowsEveryMinuteDigit) {
  LoginWorld world;
  GtkWidget* screen = showCard(world, 6001);
  EXPECT_EQ(labelText(screen, "countdown"), "Code expires in: 100:01");
}

TEST_F(LoginScreenTest, ShowsEveryTextInHungarianButTheTitle) {
  LoginWorld world("hu");
  world.server.script(LoginWorld::devicePath, {Reply::json(200, world.deviceReply(65))});
  GtkWidget* screen = showScreen(world);
  EXPECT_EQ(labelText(screen, "login-title"), "Pellora");
  EXPECT_EQ(labelText(screen, "login-subtitle"), "Bejelentkezés");
  waitForBody(screen, "device-code-card");
  EXPECT_EQ(labelText(screen, "waiting-for-approval"), "Várakozás a jóváhagyásra...");
  EXPECT_EQ(labelText(screen, "countdown"), "A kód érvényessége: 01:05");
  clock_.advance(66s);
  EXPECT_EQ(labelText(screen, "code-expired"), "A kód lejárt");
}

TEST_F(LoginScreenTest, LeavingTheScreenCancelsItsPendingAttemptAndItsCountdown) {
  LoginWorld world;
  failWithServerError(world);
  GtkWidget* screen = showScreen(world);
  waitForBody(screen, "error");
  gtk_widget_destroy(screen);
  clock_.advance(10s);
  pellora::testing::runUntil([] { return false; }, 50ms);
  EXPECT_EQ(world.deviceRequests(), 1u);

  // The countdown's and the progress indicator's timers go with the screen; the controller's poll
  // stays.
  LoginWorld awaiting;
  awaiting.server.script(LoginWorld::devicePath, {Reply::json(200, awaiting.deviceReply(600))});
  GtkWidget* card = showScreen(awaiting);
  waitForBody(card, "device-code-card");
  const std::size_t timers = clock_.pendingTimers();
  gtk_widget_destroy(card);
  EXPECT_EQ(clock_.pendingTimers(), timers - 2);

  // Built but destroyed before the next turn of the loop: no attempt at all.
  LoginWorld quiet;
  gtk_widget_destroy(showScreen(quiet));
  pellora::testing::runUntil([] { return false; }, 50ms);
  EXPECT_TRUE(quiet.state().is<AuthInitial>());
}

}  // namespace
}  // namespace pellora

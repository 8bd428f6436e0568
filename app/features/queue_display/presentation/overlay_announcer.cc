#include "features/queue_display/presentation/overlay_announcer.h"

#include "async/clock.h"
#include "async/gobject_ptr.h"
#include "core/settings/announcement_notifier.h"
#include "features/queue_display/presentation/newly_ready_overlay.h"
#include "features/queue_display/presentation/queue_display_notifier.h"
#include "sound/canberra_module.h"
#include "sound/desktop_event_sound.h"
#include "sound/loadable_module.h"
#include "speech/desktop_speaker.h"
#include "speech/speechd_module.h"
#include "view/cross_fade_switcher.h"
#include "view/find_descendant.h"
#include "view/widget_owned.h"

#include <memory>
#include <optional>
#include <utility>

namespace pellora {
namespace {

constexpr char kAnnouncerKey[] = "pellora-overlay-announcer";

// The overlay on screen for number under root (the shown child of its switcher), if it is drawn
// yet.
GtkWidget* overlayShowing(GtkWidget* root, std::int64_t number) {
  return view::findDescendant(root, [number](GtkWidget* widget) {
    GtkWidget* switcher = gtk_widget_get_parent(widget);
    return G_TYPE_CHECK_INSTANCE_TYPE(widget, NewlyReadyOverlay::type()) &&
           NewlyReadyOverlay::numberOf(widget) == number &&
           G_TYPE_CHECK_INSTANCE_TYPE(switcher, view::CrossFadeSwitcher::type()) &&
           view::CrossFadeSwitcher::current(switcher) == widget;
  });
}

class Announcer {
 public:
  Announcer(GtkWidget* root, const ScreenContext& context)
      : root_(root),
        context_(context),
        sound_(context.container->read(eventSoundProvider)),
        speaker_(context.container->read(speakerProvider)),
        chimeFile_(context.container->read(chimeFileProvider)) {
    boardSubscription_ = context_.container->listen(
        queueDisplayProvider,
        [this](const QueueDisplayState& previous, const QueueDisplayState& next) {
          const auto number = next.activeOverlayNumber();
          if (!number) pendingAccessible_.reset();  // gone before it was drawn
          if (number && previous.activeOverlayNumber() != number) _announce(*number);
        });
    choiceSubscription_ = context_.container->listen(
        announcementProvider,
        [this](const Announcement&, const Announcement& next) { _follow(next); });
    _prepare(context_.container->read(announcementProvider));
  }

  ~Announcer() {
    _stopWaitingForFrame();
    // The board has gone: its voice goes with it.
    _silenceVoice();
  }

 private:
  void _announce(std::int64_t number) {
    _announceToAssistiveTechnologies(number);
    _silenceVoice();
    const Announcement choice = context_.container->read(announcementProvider);
    if (choice == Announcement::silent) return;
    sound_->play(OverlayAnnouncer::chimeEventId, *chimeFile_);
    if (choice != Announcement::voice) return;
    // The timer dies with this object.
    voiceTimer_ = async::Timer::after(OverlayAnnouncer::chimeLength, [this, number] {
      const AppLocalizations& texts = *context_.localizations;
      speaker_->say(texts.orderReadySpeech(std::to_string(number)), texts.speechLanguage());
      mayBeSpeaking_ = true;
    });
  }

  void _follow(Announcement choice) {
    if (choice != Announcement::voice) _silenceVoice();
    _prepare(choice);
  }

  // The voice connects (and loads its library) as soon as it is chosen, so that the first
  // number is spoken on time. The chime's library is loaded at the first chime instead: most
  // boards never speak, and many never chime for hours, and the load and connection add only
  // tens of milliseconds to the first chime.
  void _prepare(Announcement choice) {
    if (choice == Announcement::voice) speaker_->prepare();
  }

  void _silenceVoice() {
    voiceTimer_.cancel();
    if (!std::exchange(mayBeSpeaking_, false)) return;
    speaker_->stop();
  }

  // The overlay is drawn on the next frame. Its accessible object is made and given the role,
  // the name and the showing event then, in one step, so a screen reader that handles the event
  // finds the text already there; the same number again gets the event again.
  void _announceToAssistiveTechnologies(std::int64_t number) {
    pendingAccessible_ = number;
    if (frameClock_) return;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(root_);
    if (!clock) return;  // not on screen: nobody to tell
    frameClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    afterPaint_ = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](Announcer* self) { self->_afterPaint(); }), this);
  }

  void _afterPaint() {
    if (!pendingAccessible_) return _stopWaitingForFrame();
    GtkWidget* overlay = overlayShowing(root_, *pendingAccessible_);
    if (!overlay) return;  // not built yet, or the board is busy: the next frame
    AtkObject* accessible = gtk_widget_get_accessible(overlay);
    atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
    const std::string text =
        OverlayAnnouncer::accessibleText(*context_.localizations, *pendingAccessible_);
    atk_object_set_name(accessible, text.c_str());
    atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, TRUE);
    pendingAccessible_.reset();
    _stopWaitingForFrame();
  }

  void _stopWaitingForFrame() {
    if (!frameClock_) return;
    g_signal_handler_disconnect(frameClock_, afterPaint_);
    g_object_unref(frameClock_);
    frameClock_ = nullptr;
    afterPaint_ = 0;
  }

  GtkWidget* root_;
  ScreenContext context_;
  std::shared_ptr<sound::EventSound> sound_;
  std::shared_ptr<speech::Speaker> speaker_;
  std::shared_ptr<const std::string> chimeFile_;
  providers::ProviderSubscription boardSubscription_;
  providers::ProviderSubscription choiceSubscription_;
  async::Timer voiceTimer_;
  bool mayBeSpeaking_ = false;
  std::optional<std::int64_t> pendingAccessible_;
  GdkFrameClock* frameClock_ = nullptr;
  gulong afterPaint_ = 0;
};

}  // namespace

std::shared_ptr<sound::EventSound> createDesktopEventSound(const std::string& moduleDirectory,
                                                           std::function<void()> failed) {
  async::GCharPtr module(
      g_build_filename(moduleDirectory.c_str(), sound::kCanberraModuleFile, nullptr));
  return std::make_shared<sound::DesktopEventSound>(
      sound::DesktopEventSound::Options{.applicationName = "Pellora",
                                        .applicationId = "app.pellora.Board",
                                        .failed = std::move(failed),
                                        .module = module.get()});
}

std::shared_ptr<speech::Speaker> createDesktopSpeaker(const std::string& moduleDirectory,
                                                      std::function<void()> failed) {
  async::GCharPtr module(
      g_build_filename(moduleDirectory.c_str(), speech::kSpeechdModuleFile, nullptr));
  return std::make_shared<speech::DesktopSpeaker>(speech::DesktopSpeaker::Options{
      .clientName = "pellora", .failed = std::move(failed), .module = module.get()});
}

std::string installedLibraryDirectory() {
  // .../lib/libpellora_app.so -> .../lib
  const std::string directory =
      sound::directoryOfCode(reinterpret_cast<void*>(&installedLibraryDirectory));
  return directory.empty() ? "lib" : directory;
}

std::string installedChimeFile() {
  // .../lib -> .../share/pellora/sounds/order-ready.wav
  async::GCharPtr bundle(g_path_get_dirname(installedLibraryDirectory().c_str()));
  async::GCharPtr file(
      g_build_filename(bundle.get(), "share", "pellora", "sounds", "order-ready.wav", nullptr));
  return file.get();
}

void OverlayAnnouncer::attach(GtkWidget* screenRoot, const ScreenContext& context) {
  if (view::ownedBy<Announcer>(screenRoot, kAnnouncerKey)) return;
  view::giveToWidget(screenRoot, kAnnouncerKey, std::make_shared<Announcer>(screenRoot, context));
}

std::string OverlayAnnouncer::accessibleText(const AppLocalizations& texts, std::int64_t number) {
  return texts.readyOverlay() + " " + std::to_string(number);
}

}  // namespace pellora

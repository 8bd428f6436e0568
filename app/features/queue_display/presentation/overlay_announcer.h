#pragma once

#include "core/monitoring/board_vitals_provider.h"
#include "core/screen_context.h"
#include "l10n/app_localizations.h"
#include "providers/providers.h"
#include "sound/event_sound.h"
#include "speech/speaker.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pellora {

// `failed` runs for every chime or text that could not be played. Their client libraries come
// with modules of the program's own in `moduleDirectory`, loaded at the first chime and the
// first text (or when "Voice" is chosen).
std::shared_ptr<sound::EventSound> createDesktopEventSound(const std::string& moduleDirectory,
                                                           std::function<void()> failed = {});
std::shared_ptr<speech::Speaker> createDesktopSpeaker(const std::string& moduleDirectory,
                                                      std::function<void()> failed = {});
// The lib/ directory that holds this code (the application library), wherever the bundle was
// unpacked: where the modules are.
std::string installedLibraryDirectory();
// The chime as installed: share/pellora/sounds/order-ready.wav beside that lib/ directory.
std::string installedChimeFile();

// The desktop's event sounds and speech service, one connection each for the whole program.
// Tests put fakes or clients of their own servers in their place.
// Every chime or text that could not be played counts in the board's vitals.
inline const providers::Provider<sound::EventSound> eventSoundProvider{
    "eventSoundProvider", providers::Lifetime::keepAlive, [](providers::Ref& ref) {
      return createDesktopEventSound(
          installedLibraryDirectory(),
          [vitals = ref.read(boardVitalsProvider)] { vitals->countAnnouncementFailure(); });
    }};
inline const providers::Provider<speech::Speaker> speakerProvider{
    "speakerProvider", providers::Lifetime::keepAlive, [](providers::Ref& ref) {
      return createDesktopSpeaker(
          installedLibraryDirectory(),
          [vitals = ref.read(boardVitalsProvider)] { vitals->countAnnouncementFailure(); });
    }};
inline const providers::Provider<const std::string> chimeFileProvider{
    "chimeFileProvider", providers::Lifetime::keepAlive,
    [](providers::Ref&) { return std::make_shared<const std::string>(installedChimeFile()); }};

// Announces each number that becomes the board's overlay number (every announcement, the same
// number twice in a row too) beyond the picture, as the announcement choice says: a chime, or a
// chime and then the number spoken in the board's language; and, whatever the choice, to
// assistive technologies as one notification ("Ready! 123") once the overlay is drawn, so a
// screen reader speaks it without the focus moving. A new number cuts the voice of the last one
// short at once: never two voices, never a voice under the next chime.
class OverlayAnnouncer {
 public:
  // The chime's length; the number is spoken once it is over.
  static constexpr std::chrono::milliseconds chimeLength{650};
  static constexpr char chimeEventId[] = "pellora-order-ready";

  // Announces for the board whose root widget is screenRoot, for as long as that widget lives.
  // A second call for the same root does nothing.
  static void attach(GtkWidget* screenRoot, const ScreenContext& context);

  // What assistive technologies get for the overlay of number.
  static std::string accessibleText(const AppLocalizations& texts, std::int64_t number);
};

}  // namespace pellora

/*
 * Reads the command line in one pass into the two kiosk switches; a later guard value replaces an
 * earlier one.
 */
#include "core/config/kiosk_options.h"

#include <glib.h>

#include <string_view>

namespace pellora {

KioskOptions KioskOptions::fromArguments(const std::vector<std::string>& arguments) {
  constexpr std::string_view guardPrefix = "--kiosk-guard=";
  bool kiosk = false;
  bool guard = true;
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--kiosk") {
      kiosk = true;
    } else if (argument.starts_with(guardPrefix)) {
      const std::string_view value = std::string_view(argument).substr(guardPrefix.size());
      if (value == "none") {
        guard = false;
      } else if (value == "hold") {
        guard = true;
      } else {
        guard = true;
        g_warning("--kiosk-guard takes \"hold\" or \"none\"; the staff buttons stay guarded");
      }
    }
  }
  // Combined after the loop, so the order of the arguments does not matter: --kiosk-guard=hold
  // without --kiosk still gives {false, false}.
  return KioskOptions{kiosk, kiosk && guard};
}

}  // namespace pellora

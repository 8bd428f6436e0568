#pragma once

#include <string>
#include <vector>

namespace pellora {

// How the board runs on a wall, as its command line says: `--kiosk` (the host makes the window
// cover the screen; the library only learns that it does), and `--kiosk-guard=none` to let the
// staff buttons work on a plain tap there too. Read once from the entry arguments.
struct KioskOptions {
  bool kiosk = false;
  // Whether the staff buttons act only on a press held for a while (in kiosk mode).
  bool holdGuard = false;

  // "--kiosk" anywhere before a "--", as the host reads it; "--kiosk-guard=hold" is the default,
  // and a value it does not know keeps the guard (with a warning): a typo must not leave the
  // buttons open to every passer-by.
  static KioskOptions fromArguments(const std::vector<std::string>& arguments);

  bool operator==(const KioskOptions&) const = default;
};

}  // namespace pellora

#pragma once

// The entry points of libpellora_speechd.so, the module that holds every call to libspeechd:
// DesktopSpeaker loads it at its first use, so a board that never speaks never maps the speech
// client. Plain C types only, as it crosses a dlopen boundary.
namespace pellora::speech {

struct SpeechdModule {
  // kSpeechdModuleVersion; a module built from other sources is refused.
  unsigned version;
  // A connection for `clientName` at the user's default address (SPEECHD_ADDRESS or the runtime
  // directory, as for every client of the service), or null with why not in *error (may stay
  // null; handed back to `freeError`).
  void* (*open)(const char* clientName, bool autospawn, char** error);
  void (*freeError)(char* error);
  // 0 when the service took the language.
  int (*setLanguage)(void* connection, const char* language);
  // Says `text` as a message; negative when the service refused it.
  int (*say)(void* connection, const char* text);
  void (*cancel)(void* connection);
  void (*close)(void* connection);
};

inline constexpr unsigned kSpeechdModuleVersion = 1;
inline constexpr char kSpeechdModuleFile[] = "libpellora_speechd.so";
inline constexpr char kSpeechdModuleEntry[] = "pellora_speechd_module";

}  // namespace pellora::speech

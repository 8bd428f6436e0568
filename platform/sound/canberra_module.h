#pragma once

#include <cstdint>

// The entry points of libpellora_canberra.so, the module that holds every call to libcanberra:
// DesktopEventSound loads it at the first play, so a board that never chimes never maps the
// sound libraries. Plain C types only, as it crosses a dlopen boundary.
namespace pellora::sound {

struct CanberraModule {
  // kCanberraModuleVersion; a module built from other sources is refused.
  unsigned version;
  // A connected context for the application, or null with the library's status in *status.
  void* (*open)(const char* applicationName, const char* applicationId, int* status);
  // Plays `file` once as event `eventId`; the library's status (negative on failure).
  int (*play)(void* context, std::uint32_t id, const char* eventId, const char* file);
  void (*close)(void* context);
  const char* (*describe)(int status);
  // Whether `status` says that the server went away since the context was opened.
  bool (*lostServer)(int status);
};

inline constexpr unsigned kCanberraModuleVersion = 1;
inline constexpr char kCanberraModuleFile[] = "libpellora_canberra.so";
inline constexpr char kCanberraModuleEntry[] = "pellora_canberra_module";

}  // namespace pellora::sound

#include "embedding/application_library.h"

#include <dlfcn.h>

namespace pellora::embedding {

PelloraAppEntry loadApplicationEntry(const char* path) {
  // RTLD_LOCAL: the library carries its own copies of our static libraries, which must not stand
  // in for the host's. It is never closed: its code keeps running from callbacks, coroutine
  // frames and the GObject types it registered for as long as the process lives.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    g_warning("Cannot load the application library: %s", dlerror());
    return nullptr;
  }
  void* entry = dlsym(library, PELLORA_APP_ENTRY_SYMBOL);
  if (entry == nullptr) {
    g_warning("The application library %s has no entry %s", path, PELLORA_APP_ENTRY_SYMBOL);
    return nullptr;
  }
  return reinterpret_cast<PelloraAppEntry>(entry);
}

}  // namespace pellora::embedding

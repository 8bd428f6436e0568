/*
 * Turns a shared object's path into a version-checked table pointer, and a code address into the
 * directory of the object holding it, reporting failed lookups as values.
 */
#include "sound/loadable_module.h"

#include <dlfcn.h>
#include <glib.h>

#include <memory>

namespace pellora::sound {

ModuleEntry loadModule(const std::string& file, const char* entryPoint, unsigned version) {
  if (!g_path_is_absolute(file.c_str())) return {nullptr, "no module file: " + file};
  // RTLD_LOCAL: its libraries' symbols stay out of the program's namespace.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    // dlerror clears its message when read, so it is called once and the result kept for the null
    // test.
    const char* why = dlerror();
    return {nullptr, why ? why : "cannot load " + file};
  }
  using Entry = const void* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(module, entryPoint));
  const void* table = entry ? entry() : nullptr;
  if (!table) return {nullptr, file + " has no " + entryPoint};
  // Reads only the leading unsigned, so a table with another layout is refused before a caller
  // casts it to its struct.
  if (*static_cast<const unsigned*>(table) != version) {
    return {nullptr, file + " is of another version of the program"};
  }
  return {table, {}};
}

std::string directoryOfCode(const void* code) {
  Dl_info where{};
  if (!dladdr(code, &where) || !where.dli_fname) return {};
  // The loader may report a relative name; the null base resolves it against the current
  // directory.
  const std::unique_ptr<char, decltype(&g_free)> object(
      g_canonicalize_filename(where.dli_fname, nullptr), g_free);
  const std::unique_ptr<char, decltype(&g_free)> directory(g_path_get_dirname(object.get()),
                                                           g_free);
  return directory.get();
}

}  // namespace pellora::sound

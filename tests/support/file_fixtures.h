/*
 * File and environment fixtures that undo themselves: a directory deleted with its contents and a
 * variable put back to its earlier state when the object goes out of scope. Small helpers beside
 * them read, write and list files. Creating the directory and writing a file throw on failure,
 * while reading and listing give an empty result.
 */
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora::testing {

// A fresh directory under the system's temporary directory, removed with all it holds. `pattern`
// names it, its XXXXXX replaced (as g_dir_make_tmp does); it is readable by its owner alone.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const char* pattern = "pellora-test-XXXXXX") {
    GError* error = nullptr;
    gchar* path = g_dir_make_tmp(pattern, &error);
    if (!path) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error(message);
    }
    path_ = path;
    g_free(path);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  // Removal ignores errors, so a file that cannot be deleted leaves its parent directories behind
  // without failing the test.
  ~TemporaryDirectory() { removeTree(path_); }

  const std::string& path() const { return path_; }
  // Only joins the strings; nothing is created at the resulting path.
  std::string path(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  static void removeTree(const std::string& path) {
    // The directory test follows symbolic links, so links are excluded: one that points to a
    // directory outside is itself removed, and its target keeps its contents. The recursion ends
    // because g_dir_read_name leaves out "." and "..".
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
        !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
      if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) removeTree(path + "/" + name);
        g_dir_close(dir);
      }
      // Works only on an empty directory, hence after the children.
      g_rmdir(path.c_str());
    } else {
      g_remove(path.c_str());
    }
  }

  std::string path_;
};

inline std::optional<std::string> readFile(const std::string& path) {
  gchar* data = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) return std::nullopt;
  // Built with the length, so zero bytes inside the file survive.
  std::string text(data, length);
  g_free(data);
  return text;
}

inline void writeFile(const std::string& path, const std::string& text) {
  // GLib writes a temporary file beside the target and renames it over, so the parent directory
  // must exist and a reader never sees half the text.
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr)) {
    throw std::runtime_error("cannot write " + path);
  }
}

inline bool isDirectory(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// The names in a directory, sorted; empty when it does not exist.
inline std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
  }
  // The file system gives names in no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Sets (or, with none, unsets) an environment variable and restores it afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied before the change, since setting a variable may invalidate the pointer. A variable
    // that was unset leaves `old_` empty, and the destructor then unsets it again, which differs
    // from setting it to an empty string.
    if (const char* old = g_getenv(name)) old_ = old;
    set(value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      g_setenv(name_.c_str(), value->c_str(), TRUE);
    } else {
      g_unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace pellora::testing

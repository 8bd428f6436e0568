#include "preferences/local_preference_file.h"

#include "async/background_call.h"
#include "async/glib_error.h"
#include "async/gobject_ptr.h"
#include "preferences/preference_location.h"

#include <glib.h>

#include <utility>

namespace pellora::preferences {
namespace {

[[noreturn]] void throwGlibError(GError* error) {
  async::GlibError failure(error);
  g_error_free(error);
  throw failure;
}

std::string filePath(const PreferenceEnvironment& environment, const std::string& fileName) {
  async::GCharPtr path(
      g_build_filename(preferenceDirectory(environment).c_str(), fileName.c_str(), nullptr));
  return path.get();
}

// On the worker thread.
PreferenceFileContents readNow(const PreferenceEnvironment& environment,
                               const std::string& fileName) {
  std::string path = filePath(environment, fileName);
  gchar* data = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &data, &length, &error)) {
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) throwGlibError(error);
    g_error_free(error);
    return {std::move(path), std::nullopt};
  }
  std::string text(data, length);
  g_free(data);
  return {std::move(path), std::move(text)};
}

// CONSISTENT writes a unique temporary file beside `path` and renames it over; DURABLE flushes
// it to disk first. Either the old file or the whole new one is there, whatever happens.
void replaceWhole(const std::string& path, const std::string& text) {
  GError* error = nullptr;
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0666, &error)) {
    throwGlibError(error);
  }
}

// On the worker thread.
void writeNow(const PreferenceEnvironment& environment, const std::string& fileName,
              const std::string& text, bool keepOldCopy) {
  const std::string path = filePath(environment, fileName);
  if (keepOldCopy) {
    // Copied, not moved: part of the old file may have been read and used, and a failed write
    // below must leave it where the next start looks.
    if (const auto old = readNow(environment, fileName).text) {
      replaceWhole(path + std::string(LocalPreferenceFile::oldCopySuffix), *old);
    }
  }
  replaceWhole(path, text);
}

}  // namespace

LocalPreferenceFile::LocalPreferenceFile(EnvironmentSource environment, std::string fileName)
    : environment_(std::move(environment)), fileName_(std::move(fileName)) {}

async::Task<PreferenceFileContents> LocalPreferenceFile::read() {
  // Taken here, on the main thread: GIO's default application is not for worker threads.
  std::function<PreferenceFileContents()> work = [environment = environment_(),
                                                  fileName = fileName_] {
    return readNow(environment, fileName);
  };
  return async::runInBackground(std::move(work));
}

async::Task<void> LocalPreferenceFile::write(std::string text, bool keepOldCopy) {
  std::function<bool()> work = [environment = environment_(), fileName = fileName_,
                                text = std::move(text), keepOldCopy] {
    writeNow(environment, fileName, text, keepOldCopy);
    return true;
  };
  co_await async::runInBackground(std::move(work));
}

}  // namespace pellora::preferences

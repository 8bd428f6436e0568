/*
 * Converts the server's tokens and orders to versioned JSON and back, and keeps that JSON in a
 * file. Loading reads the whole file and passes it to parse, which checks each member as it takes
 * it and reports the first mismatch as a StateFileError. Saving builds the complete text first,
 * then writes, flushes and renames a temporary file in that order. The member names that text
 * writes and parse reads have to stay in step.
 */
#include "state_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>

namespace pellora::devserver {

namespace {

using Json = nlohmann::ordered_json;

// Goes up only with a change of layout that older servers cannot read.
constexpr std::int64_t kVersion = 1;

[[noreturn]] void malformed(const std::string& path, const std::string& what) {
  throw StateFileError("the state file " + path + " is malformed: " + what);
}

// Instants as UTC text: absolute, and readable when someone looks into the file.
std::string instantText(const async::DateTime& at) {
  // Rebuilt from the epoch count because instant() accepts nothing but UTC on the next load.
  return async::DateTime::fromMicrosecondsSinceEpoch(at.microsecondsSinceEpoch(), true).toIso8601();
}

async::DateTime instant(const std::string& path, const Json& value, const char* what) {
  const auto text =
      value.is_string() ? async::DateTime::parseIso8601(value.get<std::string>()) : std::nullopt;
  // Without a zone the text would name a different instant in every time zone.
  if (!text || !text->isUtc()) malformed(path, std::string(what) + " is not a UTC time");
  return *text;
}

const Json& member(const std::string& path, const Json& object, const char* name,
                   Json::value_t type) {
  // The type has to match exactly, with no conversion: a 1 where a boolean belongs is malformed.
  // The result refers into `object`, so the parsed document must outlive it.
  const auto found = object.find(name);
  if (found == object.end() || found->type() != type) {
    malformed(path, std::string("no ") + name + " of the right type");
  }
  return *found;
}

// A member that files written by earlier servers lack: `fallback` when it is missing.
template <typename T>
T optionalMember(const std::string& path, const Json& object, const char* name, Json::value_t type,
                 T fallback) {
  // Absence alone brings the fallback. A member that is present with another type, null included,
  // still fails in member().
  if (!object.contains(name)) return fallback;
  return member(path, object, name, type).get<T>();
}

std::string digest(const std::string& path, const Json& entry) {
  const auto& value = member(path, entry, "sha256", Json::value_t::string).get<std::string>();
  // Upper-case digits are refused, so a digest has a single spelling as a map key.
  const bool hex = value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
                     return g_ascii_isdigit(c) || (c >= 'a' && c <= 'f');
                   });
  if (!hex) malformed(path, "a token digest is not a SHA-256 digest");
  return value;
}

std::vector<std::int64_t> numbers(const std::string& path, const Json& list) {
  std::vector<std::int64_t> out;
  for (const auto& number : list) {
    // The library stores a non-negative integer as unsigned, and one above the signed maximum
    // would turn negative in the conversion below: 9223372036854775808 is refused here. So is 3.0,
    // which counts as a floating-point number.
    if (!number.is_number_integer() ||
        (number.is_number_unsigned() &&
         number.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
      malformed(path, "an order number is not a whole number");
    }
    out.push_back(number.get<std::int64_t>());
  }
  return out;
}

DevServerState parse(const std::string& path, const std::string& text) {
  // The last argument turns off the parser's exceptions; bad text comes back as a discarded value
  // and leaves as a StateFileError like the other failures.
  const auto json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) malformed(path, "not JSON");
  if (!json.is_object()) malformed(path, "not a JSON object");
  const auto version = json.find("version");
  // Tested before the other members, so a file of another layout is reported by its version and
  // not by whichever member it happens to lack.
  if (version == json.end() || !version->is_number_integer() ||
      version->get<std::int64_t>() != kVersion) {
    malformed(path, "not version " + std::to_string(kVersion));
  }

  DevServerState state;
  for (const auto& entry : member(path, json, "accessTokens", Json::value_t::array)) {
    if (!entry.is_object()) malformed(path, "an access token entry is not an object");
    // A digest listed twice keeps its last entry. A missing session becomes empty and a missing
    // "ended" false, but the expiry is required.
    state.tokens.accessTokens[digest(path, entry)] = IssuedTokens::Access{
        optionalMember<std::string>(path, entry, "session", Json::value_t::string, ""),
        instant(path, member(path, entry, "expiresAt", Json::value_t::string), "expiresAt"),
        optionalMember(path, entry, "ended", Json::value_t::boolean, false),
    };
  }
  for (const auto& entry : member(path, json, "refreshTokens", Json::value_t::array)) {
    if (!entry.is_object()) malformed(path, "a refresh token entry is not an object");
    // Here the session, scope, expiry and "used" are all required; "ended" alone may be missing.
    state.tokens.refreshTokens[digest(path, entry)] = IssuedTokens::Refresh{
        member(path, entry, "session", Json::value_t::string).get<std::string>(),
        member(path, entry, "scope", Json::value_t::string).get<std::string>(),
        instant(path, member(path, entry, "expiresAt", Json::value_t::string), "expiresAt"),
        member(path, entry, "used", Json::value_t::boolean).get<bool>(),
        optionalMember(path, entry, "ended", Json::value_t::boolean, false),
    };
  }
  const auto& orders = member(path, json, "orders", Json::value_t::object);
  state.preparing = numbers(path, member(path, orders, "preparing", Json::value_t::array));
  state.ready = numbers(path, member(path, orders, "ready", Json::value_t::array));
  // The queue holds each number once, in one column.
  std::set<std::int64_t> seen;
  // One set serves both columns, so preparing [7] with ready [7] fails just as [7, 7] in one
  // column does.
  for (const auto* list : {&state.preparing, &state.ready}) {
    for (const auto number : *list) {
      if (!seen.insert(number).second) {
        malformed(path, "order " + std::to_string(number) + " is in the queue twice");
      }
    }
  }
  return state;
}

std::string text(const DevServerState& state) {
  Json access = Json::array();
  for (const auto& [digest, entry] : state.tokens.accessTokens) {
    // The library makes an object of a braced list only if each element is a pair that begins with
    // a string; any other shape would become an array.
    access.push_back({{"sha256", digest},
                      {"session", entry.sessionId},
                      {"expiresAt", instantText(entry.expiresAt)},
                      {"ended", entry.ended}});
  }
  Json refresh = Json::array();
  for (const auto& [digest, entry] : state.tokens.refreshTokens) {
    refresh.push_back({{"sha256", digest},
                       {"session", entry.sessionId},
                       {"scope", entry.scope},
                       {"expiresAt", instantText(entry.expiresAt)},
                       {"used", entry.used},
                       {"ended", entry.ended}});
  }
  // An ordered_json keeps members in the order given here, so the version stands at the top of the
  // file.
  const Json json = {
      {"version", kVersion},
      {"accessTokens", std::move(access)},
      {"refreshTokens", std::move(refresh)},
      {"orders", {{"preparing", state.preparing}, {"ready", state.ready}}},
  };
  return json.dump(2) + "\n";
}

std::string systemError(const std::string& what, int error) {
  return what + ": " + g_strerror(error);
}

}  // namespace

DevServerState loadState(const std::string& path) {
  gchar* contents = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // On success the buffer belongs to this function, on failure the error does; each branch frees
  // the one it got.
  if (!g_file_get_contents(path.c_str(), &contents, &size, &error)) {
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    // Copied first, as the message is freed together with the error.
    const std::string message = error->message;
    g_error_free(error);
    if (missing) return {};
    throw StateFileError("cannot read the state file: " + message);
  }
  // Taking the length explicitly keeps a NUL inside the file from cutting the text short.
  const std::string text(contents, size);
  g_free(contents);
  return parse(path, text);
}

void saveState(const std::string& path, const DevServerState& state) {
  // Built before any file is opened: if the JSON library throws, for instance on a string that is
  // not UTF-8, the disk is untouched.
  const std::string bytes = text(state);
  const std::string temporary = path + ".tmp";
  // Never through a link someone put in our place; and the mode is set again in case an old
  // temporary file with a wider one is still there.
  const int fd =
      g_open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw StateFileError(systemError("cannot write " + temporary, errno));
  const auto fail = [&](const std::string& what) {
    // Read before close and unlink, which may overwrite errno. For the same reason `fail` has to
    // be called straight after the call that failed, and while the descriptor is still open. It
    // does not return.
    const int error = errno;
    close(fd);
    g_unlink(temporary.c_str());
    throw StateFileError(systemError(what + " " + temporary, error));
  };
  if (fchmod(fd, 0600) != 0) fail("cannot restrict");
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the data, so the next one continues at the offset reached; an
    // interrupted one is repeated from the same place.
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count >= 0) {
      written += static_cast<std::size_t>(count);
    } else if (errno != EINTR) {
      fail("cannot write");
    }
  }
  // Has to come before the rename. Otherwise a power failure could leave the final name on a file
  // whose contents never reached the disk.
  if (fsync(fd) != 0) fail("cannot flush");
  // Handled without `fail`, which would close the descriptor a second time; after a failed close
  // its number may already belong to another file.
  if (close(fd) != 0) {
    const int error = errno;
    g_unlink(temporary.c_str());
    throw StateFileError(systemError("cannot write " + temporary, error));
  }
  // The temporary file lies in the same directory because rename cannot cross file systems. If it
  // fails, the previous state file is still in place.
  if (g_rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    g_unlink(temporary.c_str());
    throw StateFileError(systemError("cannot replace " + path, error));
  }
}

}  // namespace pellora::devserver

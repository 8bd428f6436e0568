/*
 * Runs the development server as a child process and speaks HTTP to it, one blocking request at a
 * time. Requests make sense once `waitUntilListening` has returned true. They all pass through
 * `send`, which reports a failure to get any HTTP answer as status 0 with the reason in the body,
 * so callers can compare the status with 200 and print the body either way.
 */
#include "devserver_process.h"

#include <libsoup/soup.h>

#include <regex>
#include <utility>

namespace pellora::testing {

namespace {

// An attribute's value as the page wrote it (the approval page quotes with double quotes and
// escapes what it puts inside).
std::string unescapeHtml(std::string text) {
  // "&amp;" must stay last: "&amp;lt;" then becomes "&lt;", whereas decoding it first would turn
  // the text into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    // The search resumes after the character just put in, so "&amp;amp;" yields "&amp;" and is not
    // decoded twice.
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string_view(entity).size(), character);
    }
  }
  return text;
}

// `pattern` needs a capture group, whose text is returned. No match and an empty attribute both
// give an empty string.
std::string firstMatch(const std::string& text, const std::regex& pattern) {
  std::smatch match;
  return std::regex_search(text, match, pattern) ? unescapeHtml(match[1].str()) : std::string();
}

}  // namespace

DevServerProcess::DevServerProcess(std::string executable, std::uint16_t port,
                                   std::vector<std::string> options,
                                   std::map<std::string, std::string> environment)
    : executable_(std::move(executable)), port_(port) {
  options.insert(options.begin(), {"--port", std::to_string(port_)});
  process_ = std::make_unique<ProgramProcess>(
      ProgramProcess::Launch{executable_, options, std::move(environment)});
}

bool DevServerProcess::waitUntilListening(std::chrono::milliseconds limit) {
  // `url("")` gives the bare origin without a trailing slash, and the ready line has to match it
  // in full.
  return process_->waitForLine("pellora-devserver listening on " + url(""), limit);
}

std::string DevServerProcess::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

DevServerProcess::Reply DevServerProcess::control(const std::string& path,
                                                  const std::string& json) {
  return send("POST", url("/control" + path), "application/json", json);
}

DevServerProcess::Reply DevServerProcess::inspect(const std::string& path) {
  return send("GET", url("/control" + path), "", "");
}

// Posts back what the page's own form contains instead of fixed values, so a page with a broken
// form fails here.
DevServerProcess::Reply DevServerProcess::approveInBrowser(const std::string& verificationAddress) {
  const Reply page = send("GET", verificationAddress, "", "");
  if (page.status != 200) return page;
  // The form with the two buttons: its address, the hidden code, and the Approve button.
  const std::string action =
      firstMatch(page.body, std::regex(R"re(<form method="post" action="([^"]*)")re"));
  const std::string code = firstMatch(
      page.body, std::regex(R"re(<input type="hidden" name="user_code" value="([^"]*)")re"));
  // `[^>]*` cannot leave the tag, so the value comes from the same button that is labelled
  // Approve, not from the other one.
  const std::string approve = firstMatch(
      page.body, std::regex(R"re(<button[^>]*name="decision" value="([^"]*)"[^>]*>\s*Approve)re"));
  if (action.empty() || code.empty() || approve.empty()) {
    return {0, "the page shows no approval form"};
  }
  g_autofree gchar* form =
      soup_form_encode("user_code", code.c_str(), "decision", approve.c_str(), nullptr);
  // `url` only prepends the origin, so the form's action has to be a path starting with a slash.
  return send("POST", url(action), "application/x-www-form-urlencoded", form);
}

DevServerProcess::Reply DevServerProcess::send(const std::string& method,
                                               const std::string& address,
                                               const std::string& mediaType,
                                               const std::string& body) {
  // A session per request means no kept-open connection outlives a server restart. The timeout is
  // in seconds and ends a request the server never answers.
  g_autoptr(SoupSession) session = soup_session_new_with_options("timeout", 10, nullptr);
  g_autoptr(SoupMessage) message = soup_message_new(method.c_str(), address.c_str());
  if (message == nullptr) return {0, "not an address"};
  if (!mediaType.empty()) {
    g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(message, mediaType.c_str(), bytes);
  }
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) reply = soup_session_send_and_read(session, message, nullptr, &error);
  // Only transport failures end here. An HTTP error such as 404 still has a reply and goes back
  // with its own status.
  if (reply == nullptr) return {0, error->message};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(reply, &size));
  // GLib may give a null pointer for empty bytes, which `std::string` must not be built from.
  return {soup_message_get_status(message), std::string(data ? data : "", size)};
}

}  // namespace pellora::testing

/*
 * Builds a CommandLine from the arguments in one pass from left to right, starting with the
 * defaults in DevServerOptions. Each option is looked up in a single chain of names, and its value
 * is checked before it is stored. Bad input throws std::invalid_argument, so a caller gets a
 * complete result or none. An option given twice keeps the later value. The help text is a
 * separate literal that repeats the option names and defaults.
 */
#include "devserver_options.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace pellora::devserver {

namespace {

std::int64_t wholeNumber(std::string_view option, std::string_view text, std::int64_t lowest,
                         std::int64_t highest) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports where it stopped, so comparing that with the end of the text refuses
  // trailing characters: "10s" reads as 10 but stops at the "s". It accepts no leading blank or
  // "+", and a number too big for 64 bits comes back as an error instead of wrapping. Both bounds
  // are themselves allowed.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    throw std::invalid_argument(std::string(option) + " takes a whole number from " +
                                std::to_string(lowest) + " to " + std::to_string(highest) +
                                ", not '" + std::string(text) + "'");
  }
  return value;
}

std::chrono::seconds seconds(std::string_view option, std::string_view text) {
  // A day is plenty, and keeps every expiry far from overflowing.
  return std::chrono::seconds(wholeNumber(option, text, 1, 86400));
}

// The fault an option switches on, if it names one.
std::optional<bool Faults::*> faultOption(std::string_view name) {
  // Returning a pointer to member lets the parser set whichever flag matched with one statement.
  // The JSON names of the same flags are listed in faults.cc, so a new fault needs an entry in
  // both places.
  if (name == "--refuse-renewals") return &Faults::refuseRenewals;
  if (name == "--stall-handshake") return &Faults::stallHandshake;
  if (name == "--stall-connect") return &Faults::stallConnect;
  if (name == "--no-heart-beats") return &Faults::noHeartBeats;
  if (name == "--refuse-connect") return &Faults::refuseConnect;
  return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  auto& options = line.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view name = arguments[i];
    std::optional<std::string_view> inlineValue;
    // Only arguments that begin with "--" are split, so "-h=1" stays whole and ends as an unknown
    // option. The first "=" decides: "--state-file=a=b" gives the path "a=b".
    if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // The value of an option that needs one: "--name=V" or "--name V".
    const auto value = [&]() -> std::string_view {
      // An inline value counts even when it is empty, so "--port=" fails as a number instead of
      // swallowing the next argument.
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) {
        throw std::invalid_argument(std::string(name) + " needs a value");
      }
      // This moves the loop's own index, so the value is not read again as an option. The next
      // argument is taken whatever it looks like, and a branch must call value() at most once.
      return arguments[++i];
    };
    const auto noValue = [&] {
      if (inlineValue) throw std::invalid_argument(std::string(name) + " takes no value");
    };

    if (name == "--help" || name == "-h") {
      noValue();
      // Parsing goes on, so a bad argument further along still throws even though help was asked
      // for.
      line.help = true;
    } else if (name == "--port") {
      // The range is checked before the narrowing cast, so 65536 is refused rather than becoming
      // 0.
      options.port = static_cast<std::uint16_t>(
          wholeNumber(name, value(), 0, std::numeric_limits<std::uint16_t>::max()));
    } else if (name == "--code-lifetime") {
      options.codeLifetime = seconds(name, value());
    } else if (name == "--poll-interval") {
      options.pollInterval = seconds(name, value());
    } else if (name == "--token-lifetime") {
      options.tokenLifetime = seconds(name, value());
    } else if (name == "--no-receipt") {
      noValue();
      options.receiptOnDisconnect = false;
    } else if (name == "--simulate") {
      // The period is optional, so only "--simulate=S" carries one.
      options.simulatePeriod = inlineValue ? seconds(name, *inlineValue) : kDefaultSimulatePeriod;
    } else if (name == "--auto-approve") {
      noValue();
      options.autoApprove = true;
    } else if (name == "--state-file") {
      const auto path = value();
      if (path.empty()) throw std::invalid_argument("--state-file needs a path");
      // Copied, because the view points into the caller's argument text, which need not live as
      // long as the result.
      options.stateFile = std::string(path);
    } else if (const auto fault = faultOption(name)) {
      noValue();
      options.faults.*(*fault) = true;
    } else {
      // No value was fetched on the way here, so i still marks the argument as typed, including
      // any "=V" part.
      throw std::invalid_argument("unknown option '" + std::string(arguments[i]) + "'");
    }
  }
  return line;
}

// The defaults in this text are typed by hand, so a change in DevServerOptions or
// kDefaultSimulatePeriod has to be repeated here.
std::string usage() {
  return R"(Usage: pellora-devserver [OPTION...]

A local stand-in for the board's two servers on http://127.0.0.1:PORT (loopback only):
the identity provider's realm (device sign-in, token refresh, an approval page at
/realms/restaurant/device) and the queue service (STOMP over WebSocket at /ws/queue-display),
with a control API under /control.

  --port N             port to listen on (default 8080; 0 picks a free one)
  --code-lifetime S    seconds a device code stays valid (default 600)
  --poll-interval S    seconds the board must wait between polls (default 5)
  --token-lifetime S   seconds an access token lives (default 300; the board renews
                       120 seconds before expiry, so shorter lifetimes renew at once)
  --no-receipt         close the socket on DISCONNECT without sending the RECEIPT
  --simulate[=S]       run the kitchen simulator, one event every S seconds (default 4)
  --auto-approve       approve every sign-in request at once, without the page
  --state-file PATH    keep the issued tokens (as SHA-256 digests only) and the orders in
                       PATH, so a restart keeps the boards signed in; saved after every
                       change, a missing file starts empty
  -h, --help           show this text

Faults to play from the start (each can be switched later through /control/faults):
  --refuse-renewals    answer every refresh_token grant with 400 invalid_grant
  --stall-handshake    accept WebSocket connections but never answer the upgrade
  --stall-connect      open the WebSocket but never answer CONNECT
  --no-heart-beats     offer heart-beat:0,0 in CONNECTED and send no heart-beats
  --refuse-connect     answer every CONNECT with an ERROR frame and close

Control API (JSON):
  POST /control/orders {"number": N}    POST /control/orders/N/ready
  POST /control/orders/N/collect        POST /control/drop [{"abrupt": true}]
  GET  /control/state
  GET  /control/faults                  POST /control/faults {"stallConnect": true, ...}
      faults by name: refuseRenewals, stallHandshake, stallConnect, noHeartBeats,
      refuseConnect; a POST switches those it names and answers with all of them
  GET  /control/sessions                POST /control/sessions/end [{"session": ID}]
      sessions by the session_state of the token replies; ending one (every one without
      a body) refuses its tokens from then on and closes its connections
)";
}

}  // namespace pellora::devserver

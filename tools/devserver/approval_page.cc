/*
 * Builds the HTML for the verification address as plain strings. Three builders each assemble an
 * inner fragment, escaping the values they insert, and hand it to page, which adds the head, the
 * styles, the heading and the footer. The pages form a loop: the entry form leads by GET to the
 * decision page, its buttons POST the answer, and the result page links back to the start. No
 * state is kept between calls, so the code travels in the forms themselves.
 */
#include "approval_page.h"

namespace pellora::devserver {

namespace {

// Goes into the page unescaped, so it must stay constant text. The class names have to match those
// written by the builders below.
constexpr std::string_view kStyle = R"(
body { font-family: sans-serif; background: #f3f4f7; color: #1b1c20; display: flex;
       justify-content: center; padding-top: 10vh; margin: 0; }
main { background: #fff; border-radius: 16px; padding: 32px 40px; max-width: 420px;
       box-shadow: 0 2px 12px rgba(0,0,0,.12); text-align: center; }
h1 { font-size: 1.4rem; margin-top: 0; }
.code { font-family: monospace; font-size: 2rem; letter-spacing: .15em; margin: 16px 0; }
input { font-family: monospace; font-size: 1.4rem; text-transform: uppercase; width: 12ch;
        padding: 6px; text-align: center; }
button { font-size: 1rem; padding: 10px 24px; margin: 8px; border-radius: 20px; border: 0;
         cursor: pointer; }
.approve { background: #2e6bd6; color: #fff; }
.deny { background: #e3e5ea; color: #1b1c20; }
.notice { color: #b3261e; }
small { color: #5d5f66; }
)";

// The two arguments follow different rules: title is raw text and is escaped here in both places,
// while content is finished markup and is inserted as it stands. Callers must therefore escape
// values inside content themselves, and must not escape the title, or an ampersand would show as
// &amp;amp; in the source.
std::string page(std::string_view title, const std::string& content) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + htmlEscape(title) + " - Pellora development server</title>\n";
  html += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<main>\n";
  html += "<h1>" + htmlEscape(title) + "</h1>\n" + content;
  html +=
      "<p><small>Pellora development server: a local stand-in for the restaurant's sign-in."
      "</small></p>\n</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace

// Works in one pass over the input, so the ampersands it writes are not escaped again: a<b & c
// becomes a&lt;b &amp; c. Both kinds of quote are replaced, which lets the result stand inside a
// quoted attribute as well as in text. Bytes of multi-byte UTF-8 characters fall to the default
// case and pass unchanged.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The form uses GET, so submitting it puts user_code in the query string, where
// ApprovalEndpoint::handle looks for it.
std::string codeEntryPage(std::string_view action, std::string_view notice) {
  std::string content;
  if (!notice.empty()) content += "<p class=\"notice\">" + htmlEscape(notice) + "</p>\n";
  content += "<p>Enter the code shown on the board.</p>\n";
  content += "<form method=\"get\" action=\"" + htmlEscape(action) + "\">\n";
  content +=
      "<input name=\"user_code\" autocomplete=\"off\" autofocus required "
      "placeholder=\"XXXX-XXXX\">\n";
  content += "<p><button class=\"approve\" type=\"submit\">Continue</button></p>\n</form>\n";
  return page("Sign in a board", content);
}

std::string decisionPage(std::string_view action, std::string_view userCode) {
  std::string content = "<p>Check that the board shows this code:</p>\n";
  content += "<p class=\"code\">" + htmlEscape(userCode) + "</p>\n";
  content += "<form method=\"post\" action=\"" + htmlEscape(action) + "\">\n";
  // Carries the code into the POST, whose handler reads it from the form body and not from the
  // address.
  content += "<input type=\"hidden\" name=\"user_code\" value=\"" + htmlEscape(userCode) + "\">\n";
  // Both buttons share the name decision, and a browser sends only the one that was pressed, so
  // the form body holds a single decision value.
  content += "<button class=\"approve\" type=\"submit\" name=\"decision\" value=\"approve\">";
  content += "Approve</button>\n";
  content += "<button class=\"deny\" type=\"submit\" name=\"decision\" value=\"deny\">";
  content += "Deny</button>\n</form>\n";
  return page("Sign in a board", content);
}

std::string resultPage(std::string_view action, std::string_view title, std::string_view message) {
  std::string content = "<p>" + htmlEscape(message) + "</p>\n";
  content += "<p><a href=\"" + htmlEscape(action) + "\">Sign in another board</a></p>\n";
  return page(title, content);
}

}  // namespace pellora::devserver

#pragma once

#include <string>
#include <string_view>

namespace pellora::devserver {

// The small HTML pages at the verification address. Everything that came from a request is
// escaped before it goes into a page.
std::string htmlEscape(std::string_view text);

// A field to type the code shown on the board; `notice` (may be empty) says why it is asked
// again. The form GETs `action` with user_code.
std::string codeEntryPage(std::string_view action, std::string_view notice);

// The code to compare with the board's, and the two buttons. The form POSTs `action` with
// user_code and decision=approve or decision=deny.
std::string decisionPage(std::string_view action, std::string_view userCode);

// The end of the road: what happened, and a link back to the entry form.
std::string resultPage(std::string_view action, std::string_view title, std::string_view message);

}  // namespace pellora::devserver

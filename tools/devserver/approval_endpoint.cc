/*
 * Answers the browser side of the device sign-in: a GET or HEAD looks up a code and shows a page
 * for its state, and a POST records the person's decision. Both paths rest on the shared
 * IdentityProvider, which holds the requests, while this code only translates between HTTP, the
 * provider's enums and the HTML builders. Looking up a code goes through stateOf and only the POST
 * path calls decide. The two paths report the same situations differently: show answers 200
 * throughout, decide uses status codes such as 409 and 410.
 */
#include "approval_endpoint.h"

#include "approval_page.h"
#include "endpoints.h"
#include "form_decoding.h"
#include "http_replies.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>

namespace pellora::devserver {

namespace {

using RequestState = IdentityProvider::RequestState;
using DecisionOutcome = IdentityProvider::DecisionOutcome;

constexpr std::string_view kAction = kVerificationPath;

// The first field with the name wins, so a repeated name has no effect after its first value. A
// field present but empty gives an empty string, which callers can tell from a missing one.
std::optional<std::string> formValue(const http::FormFields& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace

void ApprovalEndpoint::handle(SoupServerMessage* message, GHashTable* query) {
  const auto method = requestMethod(message);
  if (method == "GET" || method == "HEAD") {
    // The string still belongs to the query table, so it is valid only while this request is being
    // handled. A null means that no code was given, and show then offers the plain entry form.
    const auto* typed =
        query ? static_cast<const char*>(g_hash_table_lookup(query, "user_code")) : nullptr;
    return show(message, typed);
  }
  if (method == "POST") return decide(message);
  soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow",
                               "GET, HEAD, POST");
  replyError(message, 405, "method not allowed");
}

void ApprovalEndpoint::show(SoupServerMessage* message, const char* typed) {
  if (!typed) return replyHtml(message, 200, codeEntryPage(kAction, ""));
  // Normalizing gives an optional, which is dereferenced only for pending, approved and denied.
  // This relies on stateOf reporting unknown for text that does not normalize; a new case that
  // uses the code needs the same guarantee.
  const auto code = IdentityProvider::normalizeUserCode(typed);
  switch (provider_.stateOf(typed)) {
    case RequestState::pending:
      return replyHtml(message, 200, decisionPage(kAction, *code));
    case RequestState::approved:
    case RequestState::denied:
      return replyHtml(message, 200,
                       resultPage(kAction, "Already answered",
                                  "The sign-in request " + *code + " has already been answered."));
    case RequestState::expired:
      return replyHtml(message, 200,
                       codeEntryPage(kAction, "That code has expired. The board shows a new one."));
    // Leaves the switch for the reply below, which repeats the text as typed, since there may be
    // no normalized form to show.
    case RequestState::unknown:
      break;
  }
  replyHtml(message, 200,
            codeEntryPage(kAction, "There is no sign-in request with the code \"" +
                                       std::string(typed) + "\"."));
}

void ApprovalEndpoint::decide(SoupServerMessage* message) {
  // A body of another media type and a body that does not decode both end as nullopt, so they
  // share the 400 below with a form that lacks a field.
  const auto fields = requestHasMediaType(message, "application/x-www-form-urlencoded")
                          ? formDecode(requestBody(message))
                          : std::nullopt;
  const auto typed = fields ? formValue(*fields, "user_code") : std::nullopt;
  const auto decision = fields ? formValue(*fields, "decision") : std::nullopt;
  // After this check the decision is one of exactly two words, which is why a single bool can
  // stand for it from here on.
  if (!typed || !decision || (*decision != "approve" && *decision != "deny")) {
    return replyHtml(message, 400, codeEntryPage(kAction, "The form was incomplete."));
  }
  const bool approve = *decision == "approve";
  const auto outcome = provider_.decide(
      *typed, approve ? IdentityProvider::Decision::approve : IdentityProvider::Decision::deny);
  switch (outcome) {
    case DecisionOutcome::done:
      return replyHtml(
          message, 200,
          approve ? resultPage(kAction, "Board signed in",
                               "The board receives its tokens at its next poll, within seconds.")
                  : resultPage(kAction, "Sign-in denied",
                               "The board shows that the request was denied."));
    // A second answer, for instance from another tab left open, lands here and is told so instead
    // of seeing a fresh success page.
    case DecisionOutcome::alreadyDecided:
      return replyHtml(message, 409,
                       resultPage(kAction, "Already answered",
                                  "This sign-in request has already been answered."));
    case DecisionOutcome::expired:
      return replyHtml(message, 410,
                       codeEntryPage(kAction, "That code has expired. The board shows a new one."));
    case DecisionOutcome::unknownCode:
      break;
  }
  replyHtml(
      message, 404,
      codeEntryPage(kAction, "There is no sign-in request with the code \"" + *typed + "\"."));
}

}  // namespace pellora::devserver

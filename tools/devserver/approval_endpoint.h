#pragma once

#include "identity_provider.h"

#include <glib.h>

typedef struct _SoupServerMessage SoupServerMessage;

namespace pellora::devserver {

// The verification address in a browser: GET shows the entry form, or, with ?user_code=, the
// code and the Approve and Deny buttons; POST records the decision.
class ApprovalEndpoint {
 public:
  explicit ApprovalEndpoint(IdentityProvider& provider) : provider_(provider) {}

  void handle(SoupServerMessage* message, GHashTable* query);

 private:
  void show(SoupServerMessage* message, const char* typedCode);
  void decide(SoupServerMessage* message);

  IdentityProvider& provider_;
};

}  // namespace pellora::devserver

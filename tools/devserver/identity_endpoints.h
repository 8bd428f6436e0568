#pragma once

#include "identity_provider.h"

#include <string>

typedef struct _SoupServerMessage SoupServerMessage;

namespace pellora::devserver {

// The realm's device authorization and token endpoints over HTTP: form POSTs in, JSON out, with
// the status codes and headers a real realm uses.
class IdentityEndpoints {
 public:
  // `verificationUrl`: the full address of the approval page.
  IdentityEndpoints(IdentityProvider& provider, std::string verificationUrl);

  void deviceAuthorization(SoupServerMessage* message);
  void token(SoupServerMessage* message);

 private:
  IdentityProvider& provider_;
  std::string verificationUrl_;
};

}  // namespace pellora::devserver

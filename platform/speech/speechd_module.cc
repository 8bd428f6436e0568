// libpellora_speechd.so: libspeechd behind the table of speechd_module.h.
#include "speech/speechd_module.h"

#include <speech-dispatcher/libspeechd.h>

#include <cstdlib>

namespace pellora::speech {
namespace {

SPDConnection* connectionOf(void* connection) {
  return static_cast<SPDConnection*>(connection);
}

void* open(const char* clientName, bool autospawn, char** error) {
  // Asked for here and freed here: the library's own lookup is not freed when the connection
  // fails.
  SPDConnectionAddress* address = spd_get_default_address(error);
  if (!address) return nullptr;
  SPDConnection* connection = spd_open2(clientName, "announcements", nullptr, SPD_MODE_SINGLE,
                                        address, autospawn ? 1 : 0, error);
  SPDConnectionAddress__free(address);
  return connection;
}

// The library's messages are malloc'd.
void freeError(char* error) {
  std::free(error);
}

int setLanguage(void* connection, const char* language) {
  return spd_set_language(connectionOf(connection), language);
}

int say(void* connection, const char* text) {
  // A message: it waits for a screen reader's current text rather than cutting it off.
  return spd_say(connectionOf(connection), SPD_MESSAGE, text);
}

void cancel(void* connection) {
  spd_cancel(connectionOf(connection));
}

void close(void* connection) {
  spd_close(connectionOf(connection));
}

constexpr SpeechdModule kModule{
    kSpeechdModuleVersion, open, freeError, setLanguage, say, cancel, close};

}  // namespace
}  // namespace pellora::speech

extern "C" __attribute__((visibility("default"))) const void* pellora_speechd_module() {
  return &pellora::speech::kModule;
}

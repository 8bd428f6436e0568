// libpellora_canberra.so: libcanberra behind the table of canberra_module.h.
#include "sound/canberra_module.h"

#include <canberra.h>

namespace pellora::sound {
namespace {

void close(void* context) {
  if (context) ca_context_destroy(static_cast<ca_context*>(context));
}

void* open(const char* applicationName, const char* applicationId, int* status) {
  ca_context* context = nullptr;
  *status = ca_context_create(&context);
  if (*status < 0) return nullptr;
  // PulseAudio's protocol alone (PipeWire speaks it too): without a sound server the board is
  // silent, rather than taking the sound card for itself through ALSA.
  *status = ca_context_set_driver(context, "pulse");
  if (*status >= 0) {
    *status = ca_context_change_props(context, CA_PROP_APPLICATION_NAME, applicationName,
                                      CA_PROP_APPLICATION_ID, applicationId, nullptr);
  }
  if (*status >= 0) *status = ca_context_open(context);
  if (*status >= 0) return context;
  close(context);
  return nullptr;
}

int play(void* context, std::uint32_t id, const char* eventId, const char* file) {
  ca_proplist* properties = nullptr;
  int status = ca_proplist_create(&properties);
  if (status < 0) return status;
  ca_proplist_sets(properties, CA_PROP_EVENT_ID, eventId);
  ca_proplist_sets(properties, CA_PROP_MEDIA_FILENAME, file);
  ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, "event");
  // Returns once the server has taken the stream; the sound then plays on its own.
  status =
      ca_context_play_full(static_cast<ca_context*>(context), id, properties, nullptr, nullptr);
  ca_proplist_destroy(properties);
  return status;
}

const char* describe(int status) {
  return ca_strerror(status);
}

bool lostServer(int status) {
  return status == CA_ERROR_DISCONNECTED || status == CA_ERROR_STATE;
}

constexpr CanberraModule kModule{kCanberraModuleVersion, open, play, close, describe, lostServer};

}  // namespace
}  // namespace pellora::sound

extern "C" __attribute__((visibility("default"))) const void* pellora_canberra_module() {
  return &pellora::sound::kModule;
}

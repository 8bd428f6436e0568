# The two server addresses are built into the program. Production defaults use TLS; plain
# http/ws is accepted only for loopback hosts (the local development servers).
set(PELLORA_IDENTITY_REALM_URL "https://auth.pellora.app/realms/restaurant"
    CACHE STRING "Address of the identity provider's realm (device and token endpoints are built from it)")
set(PELLORA_QUEUE_SOCKET_URL "wss://queue.pellora.app/ws/queue-display"
    CACHE STRING "Address of the queue service's STOMP WebSocket")

function(pellora_check_server_url name secure_scheme plain_scheme)
  set(url "${${name}}")
  if(NOT url MATCHES "^([a-z]+)://(\\[[^]]+\\]|[^/:?#]+)(:[0-9]+)?(/[^?#]*)?$")
    message(FATAL_ERROR "${name} is not an absolute ${secure_scheme} address: '${url}'")
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  string(TOLOWER "${CMAKE_MATCH_2}" host)
  if(scheme STREQUAL secure_scheme)
    return()
  endif()
  if(NOT scheme STREQUAL plain_scheme)
    message(FATAL_ERROR "${name} must use ${secure_scheme} (or ${plain_scheme} on a loopback host): '${url}'")
  endif()
  if(NOT host MATCHES "^(localhost|127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\])$")
    message(FATAL_ERROR "${name} uses unencrypted ${plain_scheme} with the host '${host}': "
                        "only loopback hosts (localhost, 127.x.x.x, [::1]) may go without ${secure_scheme}")
  endif()
endfunction()

pellora_check_server_url(PELLORA_IDENTITY_REALM_URL https http)
pellora_check_server_url(PELLORA_QUEUE_SOCKET_URL wss ws)
string(REGEX REPLACE "/+$" "" PELLORA_IDENTITY_REALM_URL_TRIMMED "${PELLORA_IDENTITY_REALM_URL}")

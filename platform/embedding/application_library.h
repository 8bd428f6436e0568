#pragma once

#include "embedding/pellora_embedding_abi.h"

namespace pellora::embedding {

// The entry of the application library at `path`, loaded for the rest of the process; nullptr,
// after a warning, when the library or its entry cannot be found.
PelloraAppEntry loadApplicationEntry(const char* path);

}  // namespace pellora::embedding

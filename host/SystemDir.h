// The stand-in for the Windows system directory, where the platform keeps its launcher settings
// (wvtn.ini): the environment variable LM_SYSTEM_DIR, else "<data folder>/system". A system path
// without a trailing separator. Read on every call, so tests can point it elsewhere.
#pragma once

#include <string>

namespace host {

std::string GetSystemDirectory();

}  // namespace host

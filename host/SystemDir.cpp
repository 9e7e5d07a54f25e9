/*
 * Looks the directory up anew on each call, treating an empty variable like an unset one.
 */
#include "host/SystemDir.h"

#include <cstdlib>

#include "host/Paths.h"

namespace host {

std::string GetSystemDirectory()
{
    const char* env = std::getenv("LM_SYSTEM_DIR");
    if (env && *env) {
        std::string dir = FromNativePath(env);
        // Keeps at least one character, so "/" stays the root while "/a//" becomes "/a".
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    return JoinPath(GetDataFolder(), "system");
}

}  // namespace host

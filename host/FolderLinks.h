#pragma once
// Folders the client shows as links in its own texts (the screenshot folder): each registered
// folder gets a token "folder:N", and only a registered token opens anything, so a link that
// arrives in text from outside can never name a path of its own.

#include <string>
#include <string_view>

namespace host {

// Registers folder (a system path) and answers its token "folder:N" (N from 1); a folder
// registered again keeps its token. "" for an empty path.
std::string RegisterFolderLink(std::string_view folder);
// The folder behind a token, "" for an unknown or malformed token.
std::string FolderOfLink(std::string_view token);
// Opens the folder of a registered token with the desktop's default application; false for an
// unknown token or when it could not be started.
bool OpenFolderLink(std::string_view token);
// Whether text has the form of a token ("folder:" and digits).
bool IsFolderLink(std::string_view text);

}  // namespace host

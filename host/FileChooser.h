#pragma once
// The file-open chooser: the stand-in for the common open dialog. By default zenity's file
// selection (an argument vector, waited for); without zenity a refusal with a log line. Tests
// install their own chooser.

#include <string>

namespace host {

// filter: "Name(*.ext)|*.ext||" (the dialog's form); initialFolder: a system path. The chosen
// path, or "" when the user cancelled or no chooser could be shown.
std::string ChooseFileToOpen(const std::string& filter, const std::string& initialFolder);

using FileChooser = std::string (*)(const std::string& filter, const std::string& initialFolder);
// Null restores the default.
void SetFileChooser(FileChooser chooser);

// The zenity arguments for the filter and folder (exposed for tests).
std::string ZenityFileFilter(const std::string& filter);

}  // namespace host

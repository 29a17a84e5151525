#pragma once
// The programs the desktop has registered for URL schemes: the MIME type
// "x-scheme-handler/<scheme>" looked up in the XDG MIME application lists (mimeapps.list under
// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and
// $XDG_DATA_DIRS/*/applications) and in the MimeType= lines of the desktop files under the data
// folders' "applications", as `xdg-mime query default` finds them. Nothing is run.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The desktop file id ("org.example.Maps.desktop") of the program that opens URLs of the scheme:
// the default one, else the first associated one; nullopt when there is none (or it is not
// installed, hidden, or not an application).
std::optional<std::string> schemeHandler(const std::string& scheme);

// The "x-scheme-handler/..." schemes a desktop file declares in its MimeType= line, lowercase.
std::vector<std::string> schemesOfDesktopFile(const std::filesystem::path& file);

}  // namespace platform

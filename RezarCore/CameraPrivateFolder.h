#pragma once
// The private per-user folder of the camera's runtime files: the single-instance lock, the
// shim's fallback inbox and every temporary folder of the camera transports. It lies in
// $XDG_RUNTIME_DIR when that folder is private (a directory, not a link, owned by this
// user, no access for others), else in /tmp/tazu-rezar-<uid>; the folder itself is made
// with mode 0700, its owner is checked and links are never followed. A shared, fixed path
// could be made in advance by another user to receive or replace the camera's files.

#include <optional>
#include <string>

namespace CameraPrivateFolder {

// The folder "tazu-rezar" of the runtime folder, made when missing; none when no private
// folder can be had (`error` then says why, in English, for the log).
std::optional<std::string> root(std::string *error = nullptr);

// A private folder `name` (one path component) inside `parent`, made when missing.
std::optional<std::string> child(const std::string &parent, const std::string &name, std::string *error = nullptr);

// `name` inside root().
std::optional<std::string> folder(const std::string &name, std::string *error = nullptr);

} // namespace CameraPrivateFolder

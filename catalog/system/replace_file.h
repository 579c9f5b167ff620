// Replacing a file whole: written beside it under a hidden name and renamed over it, so that a
// reader sees the old file or the new one, never half of either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Writes `bytes` as the file at `path` through a temporary file in the same folder, renamed
// over it at the end, so that until then, and after any failure, `path` stays as it was. The
// cause of a failure, in Japanese; nullopt on success.
std::optional<std::string> ReplaceFile(const std::string& path, std::string_view bytes);

// The cause, in Japanese, of a write that failed with the error number `err`.
std::string WriteCause(int err);

}  // namespace quorvel

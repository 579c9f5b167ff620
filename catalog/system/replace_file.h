// Replacing a file whole: written beside it under a hidden name and renamed over it, so that a
// reader sees the old file or the new one, never half of either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Writes `bytes` as the file at `path` through a temporary file in the same folder, renamed
// over it at the end, so that until then, and after any failure, `path` stays as it was. Without
// `replace`, a file at `path` is never replaced, also one that appeared while the bytes were
// written. The cause of a failure, in Japanese; nullopt on success. Leaves no temporary file
// behind on a failure or a signal that ends the program, and removes those of a run killed
// outright once they are an hour old.
std::optional<std::string> ReplaceFile(const std::string& path, std::string_view bytes,
                                       bool replace = true);

// The cause, in Japanese, of a write that failed with the error number `err`.
std::string WriteCause(int err);

}  // namespace quorvel

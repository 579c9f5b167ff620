// The choice of the search that the window remembers in the settings file: whether Enter
// searches with the keyword's romaji readings too.
#pragma once

namespace quorvel {

// False where the settings file is not there, says nothing of it, or is not a regular file.
bool RomajiByDefault();
// Writes the choice to the settings file, making it and its folder where they are not there;
// false where it cannot be written.
bool SetRomajiByDefault(bool on);

}  // namespace quorvel

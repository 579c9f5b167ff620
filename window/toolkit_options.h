// The window toolkit's own options on the program's command line: Qt takes them, the program
// never sees them.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// The window toolkit's own options (-platform NAME, -style=NAME, -reverse, …) taken out of the
// arguments after the program name, into `toolkit` with their values; what is left is the
// program's. Everything after "--" is the program's.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args,
                                               std::vector<std::string>& toolkit);

}  // namespace quorvel

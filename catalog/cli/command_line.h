// The command line: which mode the program runs in, and the modes that print to a terminal
// instead of opening the window.
#pragma once

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {

struct CommandLine {
  enum class Mode {
    kWindow,
    kList,
    kSearch,
    kRomajiWords,
    kCheck,
    kWatch,
    kMakeCatalog,
    kHelp,
    kVersion
  };
  Mode mode = Mode::kWindow;
  std::string keyword;                // UTF-8, for kSearch and kRomajiWords
  bool romaji = false;                // for kSearch: the keyword's romaji readings too
  bool utf8 = false;                  // for kMakeCatalog: write UTF-8, not CP932
  bool force = false;                 // for kMakeCatalog: replace an existing catalog
  bool update = false;                // for kMakeCatalog: keep it, and add the new files
  bool prune = false;                 // for an update: drop the records whose files are gone
  bool every = false;                 // for kCheck and kWatch: -v, no finding folded
  std::optional<std::string> folder;  // the application folder, when given
};

// Parses the arguments after the program name. nullopt for a wrong command line, with the
// reason in `error`.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

// The usage text, in Japanese.
std::string Usage();

// Runs a mode other than kWindow, printing UTF-8 lines to `out` and failures to `err`.
// Returns the exit status: 0, or 1 when the catalog cannot be read (for kCheck also when it
// has errors; for kMakeCatalog when it cannot be written). Where `err` is a terminal, a list or
// a search that runs for more than a second shows its progress there; where `out` is, --watch
// clears it before each report.
int RunCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err,
                   bool err_is_terminal = false, bool out_is_terminal = false);

// The last handler of the program: a failure nothing else expected, told on `err` in one line.
// Returns the exit status, 1.
int UnexpectedFailure(std::exception_ptr failure, std::ostream& err);

// The same words, for a message box.
std::string UnexpectedFailureMessage(std::exception_ptr failure);

}  // namespace quorvel

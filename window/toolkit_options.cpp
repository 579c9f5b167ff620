// The toolkit's options.
#include "window/toolkit_options.h"

#include <algorithm>
#include <iterator>

namespace quorvel {

std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args,
                                               std::vector<std::string>& toolkit) {
  // Qt's options for every program, and those of its X11 platform; Qt takes "--name" as
  // "-name", and "-name=value" only for the few below.
  static const char* const kWithValue[] = {
      "style",         "stylesheet", "platform",        "platformpluginpath",
      "platformtheme", "plugin",     "qwindowgeometry", "qwindowicon",
      "qwindowtitle",  "session",    "display",         "geometry",
      "dialogs",       "fontengine", "qmljsdebugger",   "name",
      "title",         "icon",       "visual"};
  static const char* const kWithEquals[] = {"style", "stylesheet", "dialogs", "fontengine",
                                            "qmljsdebugger"};
  static const char* const kAlone[] = {"reverse", "widgetcount", "nograb",
                                       "dograb",  "sync",        "testability"};
  std::vector<std::string> own;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      own.insert(own.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    // The keyword of --search is the program's, whatever it looks like.
    if (arg == "--search" && i + 1 < args.size()) {
      own.push_back(arg);
      own.push_back(args[++i]);
      continue;
    }
    std::string name;
    if (arg.size() > 1 && arg[0] == '-') name = arg.substr(arg[1] == '-' ? 2 : 1);
    const size_t equals = name.find('=');
    const std::string bare = name.substr(0, equals);
    const auto is = [&bare](const char* option) { return bare == option; };
    const auto among = [&is](const auto& names) {
      return std::any_of(std::begin(names), std::end(names), is);
    };
    if (equals == std::string::npos && among(kAlone)) {
      toolkit.push_back(arg);
    } else if (equals == std::string::npos && among(kWithValue)) {
      toolkit.push_back(arg);
      // The value after it belongs to the option; a missing one is left to Qt.
      if (i + 1 < args.size()) toolkit.push_back(args[++i]);
    } else if (equals != std::string::npos && among(kWithEquals)) {
      toolkit.push_back(arg);
    } else {
      own.push_back(arg);
    }
  }
  return own;
}

}  // namespace quorvel

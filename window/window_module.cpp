// Loading the window's module.
#include "window/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include "catalog/format/app_folder.h"
#include "catalog/text/chars.h"

namespace quorvel {

std::vector<std::string> WindowModulePaths(const std::string& program_folder) {
  const std::string folder = program_folder.empty() || program_folder.back() == '/'
                                 ? program_folder
                                 : program_folder + '/';
  return {folder + kWindowModuleName,
          folder + QUORVEL_WINDOW_MODULE_FROM_PROGRAM + "/" + kWindowModuleName,
          std::string(QUORVEL_WINDOW_MODULE_OF_PACKAGE) + "/" + kWindowModuleName};
}

int RunWindowModule(const CommandLine& command, const std::vector<std::string>& toolkit_options,
                    const char* program, std::ostream& err) {
  const std::vector<std::string> paths = WindowModulePaths(ProgramFolder());
  std::string why;
  for (const std::string& path : paths) {
    // A module that is not there is passed over; one that is there and does not load is told.
    if (access(path.c_str(), F_OK) != 0) continue;
    // Bound at once: a module that does not fit the program fails here, not in the middle of
    // the window.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* error = dlerror();
      why = error ? error : path;
      break;
    }
    auto* entry = reinterpret_cast<WindowEntry*>(dlsym(module, kWindowEntryName));
    if (!entry) {
      why = path + ": " + kWindowEntryName + " がありません";
      break;
    }
    // The module stays loaded until the process ends: the toolkit's threads and handlers may
    // still run in it while the program exits.
    return entry(command, toolkit_options, program);
  }
  if (why.empty()) {
    why = std::string(kWindowModuleName) + " がありません（探した場所: ";
    for (size_t i = 0; i < paths.size(); ++i) {
      why += (i > 0 ? "、" : "") + paths[i];
    }
    why += "）";
  }
  err << "quorvel-menu: ウィンドウを開けません: ウィンドウの部品を読み込めません: "
      << ControlsToSpaces(why) << std::endl;
  return 1;
}

}  // namespace quorvel

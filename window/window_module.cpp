// Loading the window's module.
#include "window/window_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "catalog/text/chars.h"

namespace quorvel {
namespace {

// The folder of the program's own file; nullopt where /proc cannot tell it.
std::optional<std::filesystem::path> OwnFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return std::nullopt;
  return exe.parent_path();
}

bool AnyoneMayWrite(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) != 0 || (st.st_mode & S_IWOTH) != 0;
}

}  // namespace

std::vector<std::string> WindowModulePaths(const std::optional<std::string>& program_folder) {
  std::vector<std::string> paths;
  if (program_folder) {
    const std::filesystem::path folder(*program_folder);
    paths.push_back((folder / kWindowModuleName).string());
    if (folder.filename() == QUORVEL_INSTALLED_PROGRAM_FOLDER) {
      paths.push_back((folder / QUORVEL_WINDOW_MODULE_FROM_PROGRAM / kWindowModuleName)
                          .lexically_normal()
                          .string());
    }
  }
  const std::string packaged =
      (std::filesystem::path(QUORVEL_WINDOW_MODULE_OF_PACKAGE) / kWindowModuleName).string();
  if (paths.empty() || paths.back() != packaged) paths.push_back(packaged);
  return paths;
}

int RunWindowModule(int argc, char** argv, std::ostream& err) {
  const std::optional<std::filesystem::path> own = OwnFolder();
  const std::vector<std::string> paths =
      WindowModulePaths(own ? std::optional<std::string>(own->string()) : std::nullopt);
  std::string why;
  for (const std::string& path : paths) {
    // A module that is not there is passed over; one that is there and does not load is told.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    if (AnyoneMayWrite(path) || AnyoneMayWrite(std::filesystem::path(path).parent_path())) {
      if (why.empty()) why = path + " は誰でも書き換えられる場所にあるので使いません";
      continue;
    }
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
      why = path + " は別の版のものです（" + kWindowEntryName + " がありません）";
      break;
    }
    // The module stays loaded until the process ends: the toolkit's threads and handlers may
    // still run in it while the program exits.
    return entry(argc, argv);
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

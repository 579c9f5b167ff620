// The command line.
#include "catalog/command_line.h"

#include <filesystem>

#include "catalog/app_folder.h"
#include "catalog/catalog_list.h"
#include "catalog/catalog_reader.h"
#include "catalog/search.h"
#include "catalog/text.h"

#ifndef QUORVEL_VERSION
// Turns the arguments into a mode with its settings, then carries out the modes that print text.
// Parsing touches no file and stops at the first mistake, leaving the reason in `error`. The run
// answers help and version before it looks for a folder; for a list or a search it settles the
// application folder first, then gathers the catalog's lines in one buffer. A catalog not found or
// not readable is told on `err`, with status 1.
#define QUORVEL_VERSION "0"
#endif

namespace quorvel {

// One pass from left to right. Help or version ends it at once, so in `--list a b --help` the two
// folders are never counted.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
  CommandLine command;
  std::vector<std::string> positional;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone `-` count as folders; after `--` so does a name that begins
    // with a dash.
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      command.mode = CommandLine::Mode::kHelp;
      return command;
    } else if (arg == "--version") {
      command.mode = CommandLine::Mode::kVersion;
      return command;
    } else if (arg == "--list" || arg == "--search") {
      if (command.mode != CommandLine::Mode::kWindow) {
        error = "--list と --search は一緒に使えません";
        return std::nullopt;
      }
      if (arg == "--list") {
        command.mode = CommandLine::Mode::kList;
      } else {
        if (i + 1 >= args.size()) {
          error = "--search にはキーワードが必要です";
          return std::nullopt;
        }
        command.mode = CommandLine::Mode::kSearch;
        // The next argument is the keyword whatever it looks like: `--search --list` looks for
        // `--list`. The increment keeps the loop from reading it again as an option.
        command.keyword = args[++i];
      }
    } else {
      error = "不明なオプションです: " + arg;
      return std::nullopt;
    }
  }
  if (positional.size() > 1) {
    error = "フォルダーは一つだけ指定できます";
    return std::nullopt;
  }
  if (!positional.empty()) command.folder = positional[0];
  return command;
}

std::string Usage() {
  return "使い方: quorvel-menu [FOLDER]\n"
         "       quorvel-menu --list [FOLDER]\n"
         "       quorvel-menu --search KEYWORD [FOLDER]\n"
         "\n"
         "カタログ（quorvelitiran.csv、シフトJIS）のファイルを一覧し、検索し、開きます。\n"
         "FOLDER を指定すると、そのフォルダーのカタログとファイルを使います。\n"
         "指定しなければ、プログラムのフォルダー、次に現在のフォルダーでカタログを\n"
         "探します（ウィンドウはどちらにもないときフォルダーを尋ねます）。\n"
         "オプションがなければウィンドウを開きます。\n"
         "\n"
         "  --list            カタログ一覧の行を表示します（UTF-8、1 行に 1 件）\n"
         "  --search KEYWORD  KEYWORD を含む検索結果の行を表示します\n"
         "                    （大文字と小文字、全角と半角を区別しません）\n"
         "  -h, --help        この説明を表示します\n"
         "  --version         バージョンを表示します\n"
         "\n"
         "終了コード: 0 成功、1 カタログを読み込めない、2 コマンドラインの誤り\n";
}

int RunCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err) {
  if (command.mode == CommandLine::Mode::kHelp) {
    out << Usage();
    return 0;
  }
  if (command.mode == CommandLine::Mode::kVersion) {
    // Adjacent string literals are joined here, so QUORVEL_VERSION must be defined as a quoted
    // string.
    out << "quorvel-menu " QUORVEL_VERSION "\n";
    return 0;
  }
  if (command.folder) {
    SetAppFolder(*command.folder);
  } else {
    const std::string here = std::filesystem::current_path().string();
    std::optional<std::string> found = FindCatalogFolder(ProgramFolder(), here);
    if (!found) {
      err << NoCatalogMessage(ProgramFolder(), here) << std::endl;
      return 1;
    }
    SetAppFolder(*found);
  }
  // The lines go out in large writes: a search may print hundreds of thousands.
  std::string pending;
  auto flush = [&] {
    out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    pending.clear();
  };
  // The lines come as UTF-8 already, encoded on the threads that read the catalog.
  auto print = [&](std::string_view lines) {
    pending.append(lines);
    // Tested after the append, so the buffer may pass 65536 bytes by one piece; a smaller rest
    // waits for the flush at the end.
    if (pending.size() > (1 << 16)) flush();
  };
  try {
    if (command.mode == CommandLine::Mode::kList) {
      ListCatalogText(CatalogFile(), print,
                      [&err](const std::string& warning) { err << warning << '\n'; });
    } else {
      const std::u16string keyword = DecodeUtf8(command.keyword);
      // A blank keyword finds nothing, as the search button does with it.
      if (!TrimSpaces(keyword).empty()) SearchFileText(CatalogFile(), keyword, print);
    }
  } catch (const CatalogError& e) {
    // The lines gathered before the failure still go out, ahead of the message.
    flush();
    out.flush();
    err << e.what() << std::endl;
    return 1;
  }
  flush();
  out.flush();
  return 0;
}

}  // namespace quorvel

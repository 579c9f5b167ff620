// The command line.
#include "catalog/cli/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <optional>

#include "catalog/cli/catalog_watch.h"
#include "catalog/cli/terminal_progress.h"
#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_file.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/search/romaji_words.h"
#include "catalog/search/search.h"
#include "catalog/system/output_pipe.h"
#include "catalog/text/chars.h"
#include "catalog/text/utf8.h"
#include "catalog/tools/catalog_check.h"
#include "catalog/tools/make_catalog.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "0"
#endif

namespace quorvel {

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
  CommandLine command;
  std::vector<std::string> positional;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
    } else if (arg == "--utf8") {
      command.utf8 = true;
    } else if (arg == "--force") {
      command.force = true;
    } else if (arg == "-v" || arg == "--verbose") {
      command.every = true;
    } else if (arg == "--update") {
      command.update = true;
    } else if (arg == "--prune") {
      command.prune = true;
    } else if (arg == "--romaji") {
      command.romaji = true;
    } else if (arg == "--list" || arg == "--search" || arg == "--check" || arg == "--watch" ||
               arg == "--make-catalog" || arg == "--romaji-words") {
      if (command.mode != CommandLine::Mode::kWindow) {
        error =
            "--list、--search、--romaji-words、--check、--watch、--make-catalog は一緒に使えません";
        return std::nullopt;
      }
      if (arg == "--list") {
        command.mode = CommandLine::Mode::kList;
      } else if (arg == "--check") {
        command.mode = CommandLine::Mode::kCheck;
      } else if (arg == "--watch") {
        command.mode = CommandLine::Mode::kWatch;
      } else if (arg == "--make-catalog") {
        command.mode = CommandLine::Mode::kMakeCatalog;
      } else {
        if (i + 1 >= args.size()) {
          error = arg + " にはキーワードが必要です";
          return std::nullopt;
        }
        command.mode =
            arg == "--search" ? CommandLine::Mode::kSearch : CommandLine::Mode::kRomajiWords;
        command.keyword = args[++i];
      }
    } else {
      error = "不明なオプションです: " + arg;
      return std::nullopt;
    }
  }
  if ((command.utf8 || command.force || command.update || command.prune) &&
      command.mode != CommandLine::Mode::kMakeCatalog) {
    error = std::string(command.utf8     ? "--utf8"
                        : command.force  ? "--force"
                        : command.update ? "--update"
                                         : "--prune") +
            " は --make-catalog と一緒に使います";
    return std::nullopt;
  }
  if (command.every && command.mode != CommandLine::Mode::kCheck &&
      command.mode != CommandLine::Mode::kWatch) {
    error = "-v は --check か --watch と一緒に使います";
    return std::nullopt;
  }
  if (command.romaji && command.mode != CommandLine::Mode::kSearch) {
    error = "--romaji は --search と一緒に使います";
    return std::nullopt;
  }
  if (command.mode == CommandLine::Mode::kRomajiWords && !positional.empty()) {
    error = "--romaji-words はフォルダーを指定しません";
    return std::nullopt;
  }
  if (command.prune && !command.update) {
    error = "--prune は --update と一緒に使います";
    return std::nullopt;
  }
  if (positional.size() > 1) {
    error = "フォルダーは一つだけ指定できます";
    return std::nullopt;
  }
  if (!positional.empty() && positional[0].empty()) {
    // A script's unset "$DIR": as a path it would name the root of the file system.
    error = "フォルダーが空です";
    return std::nullopt;
  }
  if (!positional.empty()) command.folder = positional[0];
  return command;
}

std::string Usage() {
  return "使い方: quorvel-menu [FOLDER]\n"
         "       quorvel-menu --list [FOLDER]\n"
         "       quorvel-menu --search KEYWORD [--romaji] [FOLDER]\n"
         "       quorvel-menu --romaji-words KEYWORD\n"
         "       quorvel-menu --check [-v] [FOLDER]\n"
         "       quorvel-menu --watch [-v] [FOLDER]\n"
         "       quorvel-menu --make-catalog [--utf8] [--force | --update [--prune]] [FOLDER]\n"
         "\n"
         "カタログ（quorvelitiran.csv、シフトJIS）のファイルを一覧し、検索し、開きます。\n"
         "BOM がなくても、全体が正しい UTF-8 で ASCII 以外を含むカタログは UTF-8 で読みます。\n"
         "FOLDER を指定すると、そのフォルダーのカタログとファイルを使います。\n"
         "指定しなければ、プログラムのフォルダー、次に現在のフォルダーでカタログを\n"
         "探します（ウィンドウはどちらにもないときフォルダーを尋ねます）。\n"
         "オプションがなければウィンドウを開きます。\n"
         "\n"
         "  --list            カタログ一覧の行を表示します（UTF-8、1 行に 1 件）\n"
         "  --search KEYWORD  KEYWORD を含む検索結果の行を表示します\n"
         "                    （大文字と小文字、全角と半角、ひらがなとカタカナ、\n"
         "                    〜と～などの字形の違いを区別しません）\n"
         "  --romaji          ローマ字の KEYWORD（gijiroku）を読み（ぎじろく）でも探し、\n"
         "                    辞書の言葉（議事録）も探します（--search）。辞書は skkdic の\n"
         "                    /usr/share/skk/SKK-JISYO.L、または環境変数\n"
         "                    QUORVEL_ROMAJI_DICTIONARY の SKK 形式のファイルです\n"
         "  --romaji-words KEYWORD\n"
         "                    --romaji で探す言葉を 1 行に 1 つ表示します\n"
         "  --check           カタログを調べ、問題を 1 件 1 行で表示します\n"
         "                    （FILE:LINE: エラー|警告|注記: …、最後に件数）。何も書きません\n"
         "  -v, --verbose     原因から続く問題も、原因の行にまとめずに 1 件ずつ表示します\n"
         "                    （--check、--watch）\n"
         "  --watch           --check を行い、カタログが保存されるたびに調べ直します\n"
         "                    （Ctrl+C で終わります）\n"
         "  --make-catalog    FOLDER（指定しなければ現在のフォルダー）の下のフォルダーから\n"
         "                    最初のカタログを作ります。載せられないファイルは理由とともに\n"
         "                    標準エラー出力に出します\n"
         "  --utf8            シフトJISでなく BOM 付きの UTF-8 で書きます（--make-catalog）\n"
         "  --force           今あるカタログを置き換えます（--make-catalog）\n"
         "  --update          今あるカタログのレコードを書いたとおりに残し、まだ載っていない\n"
         "                    ファイルのレコードを加えます（--make-catalog）。ファイルが\n"
         "                    なくなったレコードは標準エラー出力に出し、残します\n"
         "  --prune           ファイルがなくなったレコードを消します（--update）\n"
         "  -h, --help        この説明を表示します\n"
         "  --version         バージョンを表示します\n"
         "\n"
         "終了コード: 0 成功、1 カタログを読み込めない・書けない（--check ではエラーがある）、\n"
         "出力を書き込めない、ディスプレイがなくウィンドウを開けない、2 コマンドラインのエラー\n";
}

namespace {

// Output that could not be written, with the error number of the write that failed.
struct OutputFailed {
  int error;
};

std::string WriteCause(int error) {
  switch (error) {
    case ENOSPC:
      return "空き容量がありません";
    case EBADF:
      return "標準出力が閉じられています";
    default:
      return error ? std::strerror(error) : "出力できませんでした";
  }
}

// Where the catalog lies when the command line names no folder; nullopt, with the message
// written, when it is nowhere.
std::optional<std::string> FolderOrMessage(const CommandLine& command, std::ostream& err) {
  if (command.folder) return FolderOfArgument(*command.folder);
  const std::string here = CurrentFolder();
  std::optional<std::string> found = FindCatalogFolder(ProgramFolder(), here);
  if (!found) err << ControlsToSpaces(NoCatalogMessage(ProgramFolder(), here)) << std::endl;
  return found;
}

// The words a romaji search looks for, the dictionary's absence told on `err` in one line.
std::vector<std::u16string> RomajiAlternatives(std::u16string_view keyword, std::ostream& err) {
  std::string problem;
  const std::optional<RomajiDictionary> dictionary = RomajiDictionary::Open(
      RomajiDictionaryPath(std::getenv("QUORVEL_ROMAJI_DICTIONARY")), problem);
  if (!dictionary) err << ControlsToSpaces(problem) << std::endl;
  return FindRomajiWords(keyword, dictionary ? &*dictionary : nullptr).alternatives;
}

// Runs --check, --list or --search on the catalog of `app`, with the lines to `print`; the
// progress of a list or a search to `progress`, shown by `shown`, where they are given.
int RunOnCatalog(const CommandLine& command, const AppFolder& app, std::u16string_view keyword,
                 const std::vector<std::u16string>& romaji_words,
                 const std::function<void(std::string_view)>& print, std::ostream& out,
                 std::ostream& err, Progress* progress, TerminalProgress* shown) {
  // Named in the messages as the person typed it, near enough: relative to the current folder
  // when below it.
  const std::string path = ShownPath(app.CatalogPath(), CurrentFolder());
  const CommandLine::Mode mode = command.mode;
  if (mode == CommandLine::Mode::kCheck) {
    return CheckCatalog(OpenCatalogFile(path), app, out, command.every).errors > 0 ? 1 : 0;
  }
  // The scan tells UTF-8 as it reads: a UTF-8 file without a byte order mark is read once.
  const CatalogFile file = OpenCatalogFile(path, kMaxItemBytes, progress, kScanTellingBytes);
  // Only the program's own standard output: the tests' streams are no file.
  if (&out == &std::cout) WidenOutputPipe(STDOUT_FILENO);
  TextLines lines(print, Controls::kSpaces);
  if (mode == CommandLine::Mode::kList) {
    LoadCatalogList(file, lines, [&err, shown](const std::string& warning) {
      auto tell = [&] { err << ControlsToSpaces(warning) << '\n'; };
      if (shown) {
        shown->Around(tell);
      } else {
        tell();
      }
    });
  } else if (command.romaji) {
    SearchCatalogForAny(file, romaji_words, lines);
  } else {
    SearchCatalog(file, keyword, lines);
  }
  return 0;
}

}  // namespace

int RunCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err,
                   bool err_is_terminal, bool out_is_terminal) {
  Progress progress;
  std::optional<TerminalProgress> shown;
  // The lines go out in large writes: a search may print hundreds of thousands. A write that
  // fails stops the command, so that lost output is never reported as success.
  int status = 0;
  std::string pending;
  auto write = [&] {
    errno = 0;
    out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    pending.clear();
    if (out) out.flush();
  };
  auto flush = [&] {
    // The progress line steps aside for lines to the same terminal, and for every message.
    if (shown) {
      shown->Around(write);
    } else {
      write();
    }
    if (!out) throw OutputFailed{errno};
  };
  // The lines come as UTF-8 already, made on the threads that read the catalog, with every
  // control character a space: a catalog can neither move the terminal's cursor nor break a
  // line in two.
  auto print = [&](std::string_view lines) {
    pending.append(lines);
    if (pending.size() > (1 << 16)) flush();
  };
  try {
    try {
      if (command.mode == CommandLine::Mode::kHelp) {
        pending = Usage();
      } else if (command.mode == CommandLine::Mode::kVersion) {
        pending = "quorvel-menu " QUORVEL_VERSION "\n";
      } else if (command.mode == CommandLine::Mode::kRomajiWords) {
        for (const std::u16string& word : RomajiAlternatives(DecodeUtf8(command.keyword), err)) {
          pending += ControlsToSpaces(ToUtf8(word)) + "\n";
        }
      } else if (command.mode == CommandLine::Mode::kMakeCatalog) {
        status = MakeCatalog(
            command.folder.value_or("."),
            {command.utf8, command.force, command.update, command.prune, CurrentFolder()}, out,
            err);
      } else {
        const std::optional<std::string> folder = FolderOrMessage(command, err);
        if (!folder) return 1;
        const AppFolder app(*folder);
        if (command.mode == CommandLine::Mode::kWatch) {
          return WatchCatalog(app, ShownPath(app.CatalogPath(), CurrentFolder()), command.every,
                              out, err, out_is_terminal);
        }
        const std::u16string keyword = DecodeUtf8(command.keyword);
        // A blank keyword finds nothing, as the search button does with it.
        const bool blank =
            command.mode == CommandLine::Mode::kSearch && TrimSpaces(keyword).empty();
        const bool reads =
            command.mode == CommandLine::Mode::kList || command.mode == CommandLine::Mode::kSearch;
        // Before the catalog is read, so that the dictionary's absence is told first.
        std::vector<std::u16string> romaji_words;
        if (command.romaji && !blank) romaji_words = RomajiAlternatives(keyword, err);
        // Only now: what was written before stays clear of the progress line.
        if (reads && !blank && err_is_terminal) {
          shown.emplace(progress, err,
                        command.mode == CommandLine::Mode::kSearch ? "検索中" : "読み込み中");
        }
        if (!blank) {
          status = RunOnCatalog(command, app, keyword, romaji_words, print, out, err,
                                shown ? &progress : nullptr, shown ? &*shown : nullptr);
        }
      }
      flush();
      shown.reset();
    } catch (const CatalogError& e) {
      // The lines before the failure stay; nothing comes after the message.
      flush();
      shown.reset();
      err << ControlsToSpaces(e.what()) << std::endl;
      return 1;
    } catch (const OutputFailed&) {
      throw;
    } catch (...) {
      // The lines made before a failure nobody expected go out before it is told.
      flush();
      throw;
    }
  } catch (const OutputFailed& failed) {
    shown.reset();
    // A reader that went away (`| head -1`) wants no more and no message.
    if (failed.error != EPIPE) err << "書き込めません: " << WriteCause(failed.error) << std::endl;
    return 1;
  }
  return status;
}

std::string UnexpectedFailureMessage(std::exception_ptr failure) {
  std::string what = "不明な例外";
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    what = "メモリーが足りません";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  return "予期しないエラーのため終了します: " + ControlsToSpaces(what);
}

int UnexpectedFailure(std::exception_ptr failure, std::ostream& err) {
  err << "quorvel-menu: " << UnexpectedFailureMessage(failure) << std::endl;
  return 1;
}

}  // namespace quorvel

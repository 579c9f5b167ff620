// Making a first catalog with the built program: a tree of awkward names gives exactly the
// records the catalog can hold and a reason for every name left out, the result checks clean,
// and a folder that cannot be written keeps its old catalog and gains no partial file.
#include "catalog/tools/make_catalog.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/output_lines.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::Lines;
using test::ProgramRun;
using test::RunProgram;
using test::Slurp;
using test::TempFolder;

// A tree with every kind of name a catalog cannot hold, beside names it can.
void MakeAwkwardTree(const TempFolder& tree) {
  for (const char* file :
       {"Guide/intro.txt", "Guide/with space.txt", "Guide/a,b.txt", "Guide/archive.tar.gz",
        "Guide/.hidden", "Guide/quote\"d.txt", "Guide/ lead.txt", "Guide/〜.txt", "Guide/～.txt",
        "Guide/sub/x.txt", "案内/校内図.txt", "Minutes2024/a.txt",
        "Reports/minutes-of-the-meeting.txt", "Q\"s/x.txt", ".git/config", "top.txt", "😀/x.txt"}) {
    tree.Write(file, "");
  }
  fs::create_directory(tree.path() + "Empty");
}

TEST(MakeCatalog, AwkwardNamesLeftOutWithTheirReasonsAndTheResultChecksClean) {
  TempFolder tree;
  MakeAwkwardTree(tree);
  const std::string catalog = tree.path() + "quorvelitiran.csv";
  ProgramRun made = RunProgram({"--make-catalog", tree.path()});
  ASSERT_EQ(made.status, 0) << made.err;
  // Groups in the order of the folders' names, files in the order of theirs; CP932, every
  // item quoted, CRLF. ～ (U+FF5E) is CP932's 0x8160; 〜 (U+301C) is not in CP932.
  EXPECT_EQ(Slurp(catalog),
            "\"1Guide\",\"a,b.txt\",\"a,b\",\"\"\r\n"
            "\"1Guide\",\"archive.tar.gz\",\"archive.tar\",\"\"\r\n"
            "\"1Guide\",\"intro.txt\",\"intro\",\"\"\r\n"
            "\"1Guide\",\"with space.txt\",\"with space\",\"\"\r\n"
            "\"1Guide\",\"\x81\x60.txt\",\"\x81\x60\",\"\"\r\n"
            "\"2\x88\xC4\x93\xE0\",\"\x8D\x5A\x93\xE0\x90\x7D.txt\",\"\x8D\x5A\x93\xE0\x90\x7D\","
            "\"\"\r\n");
  EXPECT_EQ(
      Lines(made.err),
      (std::vector<std::string>{
          "載せません: .git/: 隠しフォルダーです（中身も載せません）",
          "載せません: Guide/ lead.txt: 名前の前後に空白があります。カタログを読むときに削られます",
          "載せません: Guide/.hidden: 隠しファイルです",
          "載せません: Guide/quote\"d.txt: 名前に二重引用符（\"）があります。引用符で囲んだ項目には"
          "書けません",
          "載せません: Guide/sub/: グループのフォルダーの中のフォルダーです（中身は載せません）",
          "載せません: Guide/〜.txt: 名前にシフトJIS（CP932）にない文字「〜」があります（--utf8 "
          "なら載せられます）",
          "載せません: Minutes2024/: フォルダー名が 11 文字あり、10 文字を超えます（中のファイルも"
          "載せません）",
          "載せません: Q\"s/: 名前に二重引用符（\"）があります。引用符で囲んだ項目には書けません"
          "（中のファイルも載せません）",
          "載せません: Reports/minutes-of-the-meeting.txt: 場所「Reports\\minutes-of-the-meeting."
          "txt」が 34 桁あり、31 桁を超えます",
          "載せません: top.txt: フォルダーの直下のファイルです（グループにするフォルダーに入れて"
          "ください）",
          "載せません: 😀/: 名前にシフトJIS（CP932）にない文字「😀」があります（--utf8 "
          "なら載せられます）（中のファイルも載せません）"}));
  EXPECT_EQ(made.out, catalog +
                          " を書きました: グループ 2 個、レコード 6 件（シフトJIS）、載せなかった"
                          "もの 11 件\n");
  // Readable by everyone, as any file the user makes, and no temporary file left beside it.
  EXPECT_EQ(fs::status(catalog).permissions() & fs::perms::others_read, fs::perms::others_read);
  EXPECT_EQ(Entries(tree.path()),
            (std::vector<std::string>{".git", "Empty", "Guide", "Minutes2024", "Q\"s", "Reports",
                                      "quorvelitiran.csv", "top.txt", "案内", "😀"}));

  ProgramRun check = RunProgram({"--check", tree.path()});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, catalog + ": シフトJIS として読みました\n" + catalog +
                           ": レコード 6 件、一覧の行 2 行、エラー 0 件、警告 0 件、注記 0 件\n");

  // A catalog that is there stays as it is without --force.
  const std::string first = Slurp(catalog);
  ProgramRun again = RunProgram({"--make-catalog", tree.path()});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(
      again.err,
      "カタログがすでにあります: " + catalog +
          "（置き換えるには --force、新しいファイルを加えるには --update を付けてください）\n");
  EXPECT_EQ(Slurp(catalog), first);
}

// Regression: a group folder that linked to /etc put shadow and gshadow into the catalog. Links
// that leave the tree are told and left out; links inside it are followed.
TEST(MakeCatalog, LinksOutOfTheTreeAreLeftOut) {
  TempFolder tree, outside;
  tree.Write("Guide/intro.txt", "");
  outside.Write("secret.txt", "");
  fs::create_directory_symlink(outside.path(), tree.path() + "Etc");
  fs::create_symlink(outside.path() + "secret.txt", tree.path() + "Guide/secret.txt");
  fs::create_symlink(tree.path() + "Guide/intro.txt", tree.path() + "Guide/again.txt");
  fs::create_directory_symlink("Guide", tree.path() + "Same");
  ProgramRun made = RunProgram({"--make-catalog", tree.path()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(Lines(made.err),
            (std::vector<std::string>{
                "載せません: Etc/: フォルダーの外を指すリンクです（中身も載せません）",
                "載せません: Guide/secret.txt: フォルダーの外を指すリンクです",
                "載せません: Same/secret.txt: フォルダーの外を指すリンクです"}));
  const std::string catalog = Slurp(tree.path() + "quorvelitiran.csv");
  EXPECT_EQ(catalog.find("secret"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("\"2Same\",\"intro.txt\""), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("\"1Guide\",\"again.txt\""), std::string::npos) << catalog;
}

TEST(MakeCatalog, Utf8HoldsWhatCp932CannotAndChecksWithNotesOnly) {
  TempFolder tree;
  MakeAwkwardTree(tree);
  tree.Write("quorvelitiran.csv", "old");
  const std::string catalog = tree.path() + "quorvelitiran.csv";
  ProgramRun made = RunProgram({"--make-catalog", "--utf8", "--force", tree.path()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(Slurp(catalog),
            "\xEF\xBB\xBF"
            "\"1Guide\",\"a,b.txt\",\"a,b\",\"\"\r\n"
            "\"1Guide\",\"archive.tar.gz\",\"archive.tar\",\"\"\r\n"
            "\"1Guide\",\"intro.txt\",\"intro\",\"\"\r\n"
            "\"1Guide\",\"with space.txt\",\"with space\",\"\"\r\n"
            "\"1Guide\",\"〜.txt\",\"〜\",\"\"\r\n"
            "\"1Guide\",\"～.txt\",\"～\",\"\"\r\n"
            "\"2案内\",\"校内図.txt\",\"校内図\",\"\"\r\n"
            "\"3😀\",\"x.txt\",\"x\",\"\"\r\n");
  EXPECT_EQ(Lines(made.err).size(), 9u) << made.err;
  ProgramRun check = RunProgram({"--check", tree.path()});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out,
            catalog + ": UTF-8 として読みました（先頭にバイト順マークがあります）\n" + catalog +
                ":5: 注記: シフトJIS（CP932）にない文字「〜」があります。Windows "
                "版のためにシフトJISで保存すると失われます。「〜」の代わりに「～」と書けます\n" +
                catalog +
                ":8: 注記: シフトJIS（CP932）にない文字「😀」があります。Windows "
                "版のためにシフトJISで保存すると失われます\n" +
                catalog + ": レコード 8 件、一覧の行 3 行、エラー 0 件、警告 0 件、注記 2 件\n");
}

// The write goes to a temporary file beside the catalog and is renamed over it: a folder that
// cannot take the temporary file keeps the old catalog whole and gains no file at all.
TEST(MakeCatalog, ReadOnlyFolderKeepsTheOldCatalogAndGetsNoPartialFile) {
  TempFolder tree;
  tree.Write("G/a.txt", "");
  const std::string catalog = tree.Write("quorvelitiran.csv", "1G,a.txt,old,\r\n");
  // Root writes anywhere, so the program runs as nobody when the tests run as root.
  const bool as_nobody = geteuid() == 0;
  ASSERT_EQ(chmod(tree.path().c_str(), 0555), 0);
  for (const char* how : {"--force", "--update"}) {
    tree.Write("G/b.txt", "");  // for the update to add
    ProgramRun replace = RunProgram({"--make-catalog", how, tree.path()}, as_nobody);
    if (as_nobody && replace.status == 127) GTEST_SKIP() << "cannot run the program as nobody";
    EXPECT_EQ(replace.status, 1) << how;
    EXPECT_EQ(replace.err, "カタログを書けません: " + catalog + ": 書き込みの権限がありません\n");
    EXPECT_EQ(replace.out, "");
    EXPECT_EQ(Slurp(catalog), "1G,a.txt,old,\r\n");
    EXPECT_EQ(Entries(tree.path()), (std::vector<std::string>{"G", "quorvelitiran.csv"}));
  }

  ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
  fs::remove(catalog);
  ASSERT_EQ(chmod(tree.path().c_str(), 0555), 0);
  ProgramRun fresh = RunProgram({"--make-catalog", tree.path()}, as_nobody);
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(Entries(tree.path()), std::vector<std::string>{"G"});
  chmod(tree.path().c_str(), 0755);
}

// --update keeps the catalog's records as their author wrote them, byte for byte and in their
// order, adds the files it does not name after the last record of their folder (a new folder's
// at the end), tells the records whose files are gone, and drops those only with --prune; the
// records it cannot match to a folder it always keeps.
TEST(MakeCatalog, UpdateKeepsTheAuthorsRecordsAndAddsTheNewFiles) {
  TempFolder tree;
  for (const char* file : {"Forms/kyuka.pdf", "Forms/shinsei.docx", "Forms/new.xlsx",
                           "Docs/renamed.txt", "Extra/e.txt"}) {
    tree.Write(file, "");
  }
  // Written by hand: unquoted and quoted items, a title with a comma, remarks over two lines,
  // a file gone, a file renamed, a folder that is not there and a group code cut short. Told
  // by the line each record begins on.
  const std::string by_hand =
      "2Forms,kyuka.pdf,\x8B\x78\x89\xC9\x82\xCC\x90\x5C\x90\xBF , \"\x8E\xE8\x8F\x91\x82\xAB\"\r\n"
      "\"2Forms\",\"shinsei.docx\",\"a, b\",\"line one\r\nline two\"\r\n"
      "2Forms,gone.pdf,Gone,\r\n"
      "3Docs,old.txt,Old,\r\n"
      "4Nowhere,x.txt,X,\r\n"
      "5Formsxxxxxxxx,kyuka.pdf,Cut,\r\n";
  const std::string catalog = tree.Write("quorvelitiran.csv", by_hand);
  ProgramRun update = RunProgram({"--make-catalog", "--update", tree.path()});
  ASSERT_EQ(update.status, 0) << update.err;
  const std::string kept =
      "2Forms,kyuka.pdf,\x8B\x78\x89\xC9\x82\xCC\x90\x5C\x90\xBF , \"\x8E\xE8\x8F\x91\x82\xAB\"\r\n"
      "\"2Forms\",\"shinsei.docx\",\"a, b\",\"line one\r\nline two\"\r\n"
      "2Forms,gone.pdf,Gone,\r\n";
  EXPECT_EQ(Slurp(catalog), kept +
                                "\"2Forms\",\"new.xlsx\",\"new\",\"\"\r\n"
                                "3Docs,old.txt,Old,\r\n"
                                "\"3Docs\",\"renamed.txt\",\"renamed\",\"\"\r\n"
                                "4Nowhere,x.txt,X,\r\n"
                                "5Formsxxxxxxxx,kyuka.pdf,Cut,\r\n"
                                "\"5Extra\",\"e.txt\",\"e\",\"\"\r\n");
  EXPECT_EQ(Lines(update.err),
            (std::vector<std::string>{
                "残します: " + catalog +
                    ":4: Forms\\gone.pdf: ファイルがありません（消すには --prune "
                    "を付けてください）",
                "残します: " + catalog +
                    ":5: Docs\\old.txt: ファイルがありません（消すには --prune "
                    "を付けてください）",
                "残します: " + catalog + ":6: Nowhere\\x.txt: フォルダーが見つかりません",
                "残します: " + catalog + ":7: Formsxxxxx\\kyuka.pdf: フォルダーが見つかりません"}));
  EXPECT_NE(update.out.find(
                "レコード 9 件（シフトJIS）、残したもの 6 件、加えたもの 3 件、消したもの 0 件"),
            std::string::npos)
      << update.out;

  ProgramRun prune = RunProgram({"--make-catalog", "--update", "--prune", tree.path()});
  ASSERT_EQ(prune.status, 0) << prune.err;
  EXPECT_EQ(
      Slurp(catalog),
      "2Forms,kyuka.pdf,\x8B\x78\x89\xC9\x82\xCC\x90\x5C\x90\xBF , \"\x8E\xE8\x8F\x91\x82\xAB\"\r\n"
      "\"2Forms\",\"shinsei.docx\",\"a, b\",\"line one\r\nline two\"\r\n"
      "\"2Forms\",\"new.xlsx\",\"new\",\"\"\r\n"
      "\"3Docs\",\"renamed.txt\",\"renamed\",\"\"\r\n"
      "4Nowhere,x.txt,X,\r\n"
      "5Formsxxxxxxxx,kyuka.pdf,Cut,\r\n"
      "\"5Extra\",\"e.txt\",\"e\",\"\"\r\n");
  EXPECT_EQ(Lines(prune.err),
            (std::vector<std::string>{
                "消します: " + catalog + ":4: Forms\\gone.pdf: ファイルがありません",
                "消します: " + catalog + ":6: Docs\\old.txt: ファイルがありません",
                "残します: " + catalog + ":8: Nowhere\\x.txt: フォルダーが見つかりません",
                "残します: " + catalog + ":9: Formsxxxxx\\kyuka.pdf: フォルダーが見つかりません"}));
  // Nothing new a second time: the catalog stays as it is.
  const std::string pruned = Slurp(catalog);
  ProgramRun again = RunProgram({"--make-catalog", "--update", tree.path()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Slurp(catalog), pruned);
}

// A UTF-8 catalog stays UTF-8, with its byte order mark or without; one that cannot be read is
// not replaced.
TEST(MakeCatalog, UpdateKeepsTheEncodingAndRefusesWhatItCannotRead) {
  for (const std::string mark : {"\xEF\xBB\xBF", ""}) {
    TempFolder tree;
    tree.Write("案内/地図.txt", "");
    tree.Write("案内/校内図.txt", "");
    const std::string catalog =
        tree.Write("quorvelitiran.csv", mark + "1案内,地図.txt,地図です,\r\n");
    ProgramRun update = RunProgram({"--make-catalog", "--update", tree.path()});
    ASSERT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(Slurp(catalog),
              mark + "1案内,地図.txt,地図です,\r\n\"1案内\",\"校内図.txt\",\"校内図\",\"\"\r\n");
    EXPECT_EQ(RunProgram({"--check", tree.path()}).status, 0) << "the result checks clean";
  }
  TempFolder broken;
  broken.Write("G/a.txt", "");
  const std::string catalog = broken.Write("quorvelitiran.csv", "1G,a.txt,\"never closed\r\n");
  ProgramRun update = RunProgram({"--make-catalog", "--update", broken.path()});
  EXPECT_EQ(update.status, 1);
  EXPECT_EQ(update.err.rfind("更新しません: カタログを読み込めません: " + catalog, 0), 0u)
      << update.err;
  EXPECT_EQ(Slurp(catalog), "1G,a.txt,\"never closed\r\n");
}

// On a full disk the update fails with the reason and keeps the old catalog whole, with no
// temporary file beside it. A file system of its own, where the test may mount one.
TEST(MakeCatalog, FullDiskKeepsTheOldCatalog) {
  TempFolder scratch;
  const std::string disk = scratch.path() + "disk/";
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{disk};
  fs::create_directory(disk + "G");
  for (int i = 0; i < 40; ++i) std::ofstream(disk + "G/" + std::to_string(i) + ".txt").flush();
  const std::string old = "1G,0.txt,old,\r\n";
  std::ofstream(disk + "quorvelitiran.csv", std::ios::binary) << old;
  // The rest of the disk taken up.
  {
    std::ofstream filler(disk + "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  ProgramRun update = RunProgram({"--make-catalog", "--update", disk});
  EXPECT_EQ(update.status, 1);
  EXPECT_NE(
      update.err.find("カタログを書けません: " + disk + "quorvelitiran.csv: 空き容量がありません"),
      std::string::npos)
      << update.err;
  EXPECT_EQ(Slurp(disk + "quorvelitiran.csv"), old);
  EXPECT_EQ(Entries(disk), (std::vector<std::string>{"G", "filler", "quorvelitiran.csv"}));
}

TEST(MakeCatalog, WrongFolderOrCommandLine) {
  TempFolder tree;
  ProgramRun none = RunProgram({"--make-catalog", tree.path() + "none"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "フォルダーがありません: " + tree.path() + "none\n");
  // Without FOLDER, the current folder.
  tree.Write("G/a.txt", "");
  ProgramRun here = RunProgram({"--make-catalog"}, false, tree.path());
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(Slurp(tree.path() + "quorvelitiran.csv"), "\"1G\",\"a.txt\",\"a\",\"\"\r\n");
  for (const char* option : {"--utf8", "--force"}) {
    ProgramRun run = RunProgram({"--list", option, tree.path()});
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find(std::string(option) + " は --make-catalog と一緒に使います"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
}  // namespace quorvel

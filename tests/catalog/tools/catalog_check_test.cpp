// The catalog check: broken catalogs and the exact lines it prints for each.
#include "catalog/tools/catalog_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "catalog/format/app_folder.h"
#include "tests/support/named_case.h"
#include "tests/support/output_lines.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::Cp932;
using test::Lines;
using test::TempFolder;

struct CheckCase : test::NamedCase<CheckCase> {
  std::string catalog;
  // Below the application folder: a file, a folder ("X/"), or a link ("L -> TARGET"). A name
  // may begin with "../": the application folder is a folder of its own inside the scratch one.
  std::vector<std::string> files;
  // The lines printed; "F" at the start of a line stands for the catalog's path.
  std::vector<std::string> lines;
};

// Makes the files of a case below `app`.
void MakeFiles(const TempFolder& root, const std::string& app,
               const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const size_t arrow = file.find(" -> ");
    if (arrow != std::string::npos) {
      fs::create_symlink(file.substr(arrow + 4), app + file.substr(0, arrow));
    } else if (file.back() == '/') {
      fs::create_directories(app + file);
    } else {
      root.Write("app/" + file, "");
    }
  }
}

// The lines of a check after its first, which says how the file was read (its own test below).
std::vector<std::string> AfterTheReading(const std::string& out) {
  std::vector<std::string> lines = Lines(out);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return lines;
  EXPECT_NE(lines[0].find("として読みました"), std::string::npos) << lines[0];
  lines.erase(lines.begin());
  return lines;
}

class Check : public testing::TestWithParam<CheckCase> {};

TEST_P(Check, PrintsEveryProblemOnItsLine) {
  const CheckCase& c = GetParam();
  TempFolder root;
  const std::string app = root.path() + "app/";
  fs::create_directory(app);
  MakeFiles(root, app, c.files);
  const std::string catalog = root.Write("app/quorvelitiran.csv", c.catalog);
  std::ostringstream out;
  const CheckCounts counts = CheckCatalog(OpenCatalogFile(catalog), AppFolder(app), out);
  std::vector<std::string> expected;
  for (const std::string& line : c.lines) expected.push_back(catalog + line.substr(1));
  EXPECT_EQ(AfterTheReading(out.str()), expected);
  EXPECT_EQ(counts.errors + counts.warnings + counts.notes,
            static_cast<int64_t>(expected.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogs, Check,
    testing::Values(
        CheckCase{"Clean",
                  // One record spans two lines inside quotes, and blank lines lie between:
                  // neither shifts anything.
                  "1Guide,intro.txt,\"\x82\xCD\x82\xB6\x82\xDF\x82\xC9\r\n2\",R\r\n"
                  "\r\n   \r\n"
                  "\"1Guide      \",\" faq.txt \",FAQ,\"a, b\"\r\n"
                  "2\x88\xC4\x93\xE0,\x8D\x5A\x93\xE0\x90\x7D.txt,T,\r\n",
                  {"Guide/intro.txt", "Guide/faq.txt", "案内/校内図.txt"},
                  {"F: レコード 3 件、一覧の行 2 行、エラー 0 件、警告 0 件、注記 0 件"}},
        CheckCase{"MissingFileAndFolder",
                  "1Guide,intro.txt,T,R\r\n1Guide,gone.txt,T,R\r\n2Forms,,T,R\r\n",
                  {"Guide/intro.txt", "Forms/"},
                  {"F:2: エラー: ファイル「Guide\\gone.txt」がありません",
                   "F:3: エラー: 「Forms\\」はファイルではなくフォルダーです",
                   "F: レコード 3 件、一覧の行 2 行、エラー 2 件、警告 0 件、注記 0 件"}},
        CheckCase{"PathOverThirtyOneColumns",
                  "1Reports,\x89\xEF\x8B\x63\x98\x5E\x82\xCC\x82\xDC\x82\xC6\x82\xDF.txt,T,R\r\n"
                  "1Reports,minutes-of-the-meeting.txt,T,R\r\n",
                  {"Reports/会議録のまとめ.txt", "Reports/minutes-of-the-meeting.txt"},
                  {"F:2: エラー: ファイルの場所「Reports\\minutes-of-the-meeting.txt」が 34 "
                   "桁あり、31 桁を超えるため、一覧の行から開けません",
                   "F: レコード 2 件、一覧の行 1 行、エラー 1 件、警告 0 件、注記 0 件"}},
        CheckCase{"ThreeItemsOnTheFirstLine",
                  // The file ends short on line 3; the cause is line 1, and the records between
                  // are read shifted.
                  "1A,a.txt,T\r\n2B,b.txt,T,R\r\n3C,c.txt,T,R\r\n",
                  {"A/a.txt", "B/b.txt", "C/c.txt"},
                  {"F:1: エラー: この行には項目が 3 個あります（レコードは 4 項目）。行の終わりも"
                   "コンマと同じく項目を区切るため、これより後のレコードはすべてずれて読まれます",
                   "F:2: エラー: ファイル「.txt\\T」がありません",
                   "F:3: エラー: レコードの途中でファイルが終わっています（4 項目のうち 3 "
                   "項目しかありません）。項目のずれは 1 行目から始まっています",
                   "F: レコード 2 件、一覧の行 2 行、エラー 3 件、警告 0 件、注記 0 件"}},
        CheckCase{"LastLineShort",
                  // No record follows, so none is shifted.
                  "1A,a.txt,T,R\r\n1A,b.txt,T\r\n\r\n",
                  {"A/a.txt", "A/b.txt"},
                  {"F:2: エラー: この行には項目が 3 個あります（レコードは 4 項目）",
                   "F:2: エラー: レコードの途中でファイルが終わっています（4 項目のうち 3 "
                   "項目しかありません）",
                   "F: レコード 1 件、一覧の行 1 行、エラー 2 件、警告 0 件、注記 0 件"}},
        CheckCase{"ShiftThatEvensOut",
                  // A comma too many on line 1 and one item too few on line 2 leave the count
                  // whole, so the reader never fails; the record between is still wrong.
                  "1A,a.txt,T,R,\r\n2B,b.txt,T\r\n3C,c.txt,T,R\r\n",
                  {"A/a.txt", "B/b.txt", "C/c.txt"},
                  {"F:1: エラー: この行には項目が 5 個あります（レコードは 4 項目）。行の終わりも"
                   "コンマと同じく項目を区切るため、これより後のレコードはすべてずれて読まれます",
                   "F:1: エラー: ファイル「\\2B」がありません",
                   "F:2: エラー: この行には項目が 3 個あります（レコードは 4 項目）。1 "
                   "行目からここまでのレコードがずれて読まれ、次の行から元に戻ります",
                   "F: レコード 3 件、一覧の行 3 行、エラー 3 件、警告 0 件、注記 0 件"}},
        // The cause first, and what it does to the records after it in one line.
        CheckCase{"TrailingCommasFoldTheShiftedRecords",
                  "11,a.txt,A,R\r\n11,b.txt,B,R,,\r\n11,c.txt,C,R\r\n22,d.txt,D,R\r\n"
                  "22,e.txt,E,R\r\n",
                  {"1/a.txt", "1/b.txt", "1/c.txt", "2/d.txt", "2/e.txt"},
                  {"F:2: エラー: この行には項目が 6 個あります（レコードは 4 項目）。行の終わりも"
                   "コンマと同じく項目を区切るため、これより後のレコードはすべてずれて読まれます",
                   "F:4: エラー: 2 行目からのずれで、ここまでのレコード 3 件が正しく読めません（"
                   "そのエラー 3 件、警告 1 件はこのためです。すべて見るには -v）",
                   "F:5: エラー: レコードの途中でファイルが終わっています（4 項目のうち 2 "
                   "項目しかありません）。項目のずれは 2 行目から始まっています",
                   "F: レコード 5 件、一覧の行 4 行、エラー 3 件、警告 0 件、注記 0 件"}},
        CheckCase{"TwoRecordsOnOneLine",
                  "1A,a.txt,T,R,1A,b.txt,T,R\r\n",
                  {"A/a.txt", "A/b.txt"},
                  {"F:1: 警告: この行には項目が 8 個あります（1 行に 1 レコード、4 "
                   "項目にしてください）",
                   "F: レコード 2 件、一覧の行 1 行、エラー 0 件、警告 1 件、注記 0 件"}},
        CheckCase{
            "GroupCodeCut",
            // Spaces after the eleventh character lose nothing; "4" is lost.
            "2Minutes2024,a.txt,T,R\r\n\"3Guide       \",b.txt,T,R\r\n",
            {"Minutes2024/a.txt", "Guide/b.txt"},
            {"F:1: 警告: グループコード「2Minutes2024」は 12 文字あり、フォルダー名になるのは "
             "2〜11 文字目の「Minutes202」だけです（「4」は使われません）",
             "F:1: エラー: "
             "ファイル「Minutes202\\a.txt」がありません。もしかして「Minutes2024\\a.txt」",
             "F: レコード 2 件、一覧の行 2 行、エラー 1 件、警告 1 件、注記 0 件"}},
        // The cut group code told first, and what it does to the group's records in one line.
        CheckCase{
            "CutFolderFoldsItsRecords",
            "2Minutes2024,a.txt,A,R\r\n2Minutes2024,b.txt,B,R\r\n2Minutes2024,c.txt,C,R\r\n"
            "3X,x.txt,X,R\r\n",
            {"Minutes2024/a.txt", "Minutes2024/b.txt", "Minutes2024/c.txt", "X/x.txt"},
            {"F:1: 警告: グループコード「2Minutes2024」は 12 文字あり、フォルダー名になるのは "
             "2〜11 文字目の「Minutes202」だけです（「4」は使われません）",
             "F:3: エラー: グループ「2Minutes2024」のここまでのレコード 3 件は、切れたフォルダー名"
             "「Minutes202」では開けません（そのエラー 3 件、警告 2 件はこのためです。すべて"
             "見るには -v）",
             "F: レコード 4 件、一覧の行 2 行、エラー 1 件、警告 1 件、注記 0 件"}},
        // A folder of the cut name is there: the records open, and the warning is told once.
        CheckCase{
            "CutFolderThatIsThere",
            "2Minutes2024,a.txt,A,R\r\n2Minutes2024,b.txt,B,R\r\n2Minutes2024,c.txt,C,R\r\n",
            {"Minutes202/a.txt", "Minutes202/b.txt", "Minutes202/c.txt"},
            {"F:1: 警告: グループコード「2Minutes2024」は 12 文字あり、フォルダー名になるのは "
             "2〜11 文字目の「Minutes202」だけです（「4」は使われません）",
             "F:3: 警告: グループ「2Minutes2024」のここまでのレコード 3 件は、切れたフォルダー名"
             "「Minutes202」のフォルダーを使います（その警告 2 件はこのためです。すべて見るには "
             "-v）",
             "F: レコード 3 件、一覧の行 1 行、エラー 0 件、警告 2 件、注記 0 件"}},
        CheckCase{"TitleAndRemarksCutOnScreen",
                  // Exactly 60 and 74 columns fit; a double-byte character counts two.
                  "1A,a.txt," + std::string(60, 'T') + "," + std::string(74, 'R') + "\r\n" +
                      "1A,b.txt,\"" + std::string(57, 'T') + "\x95\x5C\x91\xE8\"," +
                      std::string(75, 'R') + "\r\n",
                  {"A/a.txt", "A/b.txt"},
                  {"F:2: 警告: タイトルが 61 桁あり、画面では 60 桁で切れます",
                   "F:2: 警告: 備考が 75 桁あり、検索結果では 74 桁で切れます",
                   "F: レコード 2 件、一覧の行 1 行、エラー 0 件、警告 2 件、注記 0 件"}},
        CheckCase{"BytesNotCp932",
                  "1A,a.txt,T\x80X\x81,R\r\n1A,b.txt,\x82\xA0,\xFD\r\n",
                  {"A/a.txt", "A/b.txt"},
                  {"F:1: 警告: CP932 として読めないバイト 0x80 が 11 バイト目にあります（画面では"
                   "「\xEF\xBF\xBD」になります）。この行にはほかに 1 個あります",
                   "F:2: 警告: CP932 として読めないバイト 0xFD が 13 バイト目にあります（画面では"
                   "「\xEF\xBF\xBD」になります）",
                   "F: レコード 2 件、一覧の行 1 行、エラー 0 件、警告 2 件、注記 0 件"}},
        CheckCase{"HeaderRow",
                  "GroupCode,FileName,Title,Remarks\r\n1A,a.txt,T,R\r\n",
                  {"A/a.txt"},
                  // The cause first; its symptom, the file that is not there, folded into it.
                  {"F:1: エラー: 最初のレコードは表計算ソフトの見出し行のようです（一覧に行が"
                   "でき、開けません）。見出しの行は消してください（このレコードのほかの問題 1 "
                   "件はこのためです。すべて見るには -v）",
                   "F: レコード 2 件、一覧の行 2 行、エラー 1 件、警告 0 件、注記 0 件"}},
        CheckCase{"JapaneseHeaderRowWithoutRemarks",
                  Cp932("グループ,ファイル名,タイトル,\r\n1A,a.txt,T,R\r\n"),
                  {"A/a.txt"},
                  {"F:1: エラー: 最初のレコードは表計算ソフトの見出し行のようです（一覧に行が"
                   "でき、開けません）。見出しの行は消してください（このレコードのほかの問題 1 "
                   "件はこのためです。すべて見るには -v）",
                   "F: レコード 2 件、一覧の行 2 行、エラー 1 件、警告 0 件、注記 0 件"}},
        CheckCase{"EntryCalledTitleIsNoHeader",
                  "1Title,title.txt,Title,R\r\n",
                  {},
                  {"F:1: エラー: ファイル「Title\\title.txt」がありません",
                   "F: レコード 1 件、一覧の行 1 行、エラー 1 件、警告 0 件、注記 0 件"}},
        CheckCase{"SameKeyInTwoRuns",
                  "1A,a.txt,T,R\r\n2B,b.txt,T,R\r\n1a,c.txt,T,R\r\n1A,d.txt,T,R\r\n",
                  {"A/a.txt", "B/b.txt", "a/c.txt", "A/d.txt"},
                  {"F:3: 警告: グループ「1a」は 1 行目からの並びと続いていないため、一覧にもう"
                   "一つ行ができます",
                   "F: レコード 4 件、一覧の行 3 行、エラー 0 件、警告 1 件、注記 0 件"}},
        CheckCase{"SameFileTwice",
                  // Also through a link to it.
                  "1A,a.txt,T,R\r\n1A,\" a.txt\",T2,R\r\n2B,link.txt,T,R\r\n",
                  {"A/a.txt", "B/", "B/link.txt -> ../A/a.txt"},
                  {"F:2: 警告: ファイル「A\\a.txt」は 1 行目のレコードと同じファイルです",
                   "F:3: 警告: ファイル「B\\link.txt」は 1 行目のレコードと同じファイルです",
                   "F: レコード 3 件、一覧の行 2 行、エラー 0 件、警告 2 件、注記 0 件"}},
        CheckCase{
            "OutsideTheApplicationFolder",
            "1..,secret.txt,T,R\r\n2Out,x.txt,T,R\r\n3A,..\\..\\a.txt,T,R\r\n",
            {"../secret.txt", "../x.txt", "Out -> ..", "A/"},
            {"F:1: 警告: ファイル「..\\secret.txt」はアプリケーションフォルダーの外にあります",
             "F:2: 警告: ファイル「Out\\x.txt」はアプリケーションフォルダーの外にあります",
             "F:3: エラー: ファイル「A\\..\\..\\a.txt」がありません",
             "F:3: 警告: ファイル「A\\..\\..\\a.txt」はアプリケーションフォルダーの外にあります",
             "F: レコード 3 件、一覧の行 3 行、エラー 1 件、警告 3 件、注記 0 件"}},
        CheckCase{"Utf8CharactersCp932CannotHold",
                  "\xEF\xBB\xBF"
                  "1案内,校内図.txt,😀 〜 é ～,備考\r\n"
                  "1案内,地図.txt,T,\xFF\r\n",
                  {"案内/校内図.txt", "案内/地図.txt"},
                  {"F:1: 注記: シフトJIS（CP932）にない文字「😀〜é」があります。Windows "
                   "版のためにシフトJISで保存すると失われます。「〜」の代わりに「～」と書けます",
                   "F:2: 警告: UTF-8 として読めないバイト 0xFF が 22 バイト目にあります（画面では"
                   "「\xEF\xBF\xBD」になります）",
                   "F: レコード 2 件、一覧の行 1 行、エラー 0 件、警告 1 件、注記 1 件"}},
        // What the author most likely meant by a file or folder that is not there.
        CheckCase{
            "NearNames",
            Cp932("1休暇,休暇届.xlxs,T,R\r\n"   // another extension
                  "1休暇,KYUKA.PDF,T,R\r\n"     // letter case
                  "1休暇,kyuak.pdf,T,R\r\n"     // two letters swapped
                  "2Froms,report.docx,T,R\r\n"  // the folder
                  "2Forms,ac.txt,T,R\r\n"       // too short for a slip: no suggestion
                  "3Forms,nothing-like-it.txt,T,R\r\n"),
            {"休暇/休暇届.xlsx", "休暇/kyuka.pdf", "Forms/report.docx", "Forms/ab.txt"},
            {"F:1: エラー: "
             "ファイル「休暇\\休暇届.xlxs」がありません。もしかして「休暇\\休暇届.xlsx」",
             "F:2: エラー: ファイル「休暇\\KYUKA.PDF」がありません。もしかして「休暇\\kyuka.pdf」",
             "F:3: エラー: ファイル「休暇\\kyuak.pdf」がありません。もしかして「休暇\\kyuka.pdf」",
             "F:4: エラー: ファイル「Froms\\report.docx」がありません。もしかして"
             "「Forms\\report.docx」",
             "F:5: エラー: ファイル「Forms\\ac.txt」がありません",
             "F:6: エラー: ファイル「Forms\\nothing-like-it.txt」がありません",
             "F: レコード 6 件、一覧の行 4 行、エラー 6 件、警告 0 件、注記 0 件"}},
        CheckCase{
            "UsualReplacements",
            "\xEF\xBB\xBF"
            "1A,a.txt,9時〜5時,−1 ¥100\r\n",
            {"A/a.txt"},
            {"F:1: 注記: シフトJIS（CP932）にない文字「〜−¥」があります。Windows "
             "版のためにシフトJISで保存すると失われます。「〜」の代わりに「～」、「−」の代わりに"
             "「－」、「¥」の代わりに「￥」と書けます",
             "F: レコード 1 件、一覧の行 1 行、エラー 0 件、警告 0 件、注記 1 件"}},
        CheckCase{"UnclosedQuote",
                  // The quote, not the count of items, is the cause: only it is told.
                  "1A,a.txt,T,R\r\n1A,b.txt,\"T,R\r\n1A,c.txt,T,R\r\n",
                  {"A/a.txt", "A/b.txt", "A/c.txt"},
                  {"F:2: エラー: 引用符が閉じられないままファイルが終わっています",
                   "F: レコード 1 件、一覧の行 1 行、エラー 1 件、警告 0 件、注記 0 件"}}),
    test::CaseName());

// With every finding asked for (-v), the cause's symptoms follow it instead of being folded.
TEST(Check, EveryFindingListsTheSymptomsAfterTheirCause) {
  TempFolder root;
  const std::string app = root.path() + "app/";
  MakeFiles(root, app, {"A/a.txt"});
  const std::string catalog =
      root.Write("app/quorvelitiran.csv", "GroupCode,FileName,Title,Remarks\r\n1A,a.txt,T,R\r\n");
  std::ostringstream out;
  const CheckCounts counts = CheckCatalog(OpenCatalogFile(catalog), AppFolder(app), out, true);
  EXPECT_EQ(AfterTheReading(out.str()),
            (std::vector<std::string>{
                catalog + ":1: エラー: 最初のレコードは表計算ソフトの見出し行のようです（一覧に行が"
                          "でき、開けません）。見出しの行は消してください",
                catalog + ":1: エラー: ファイル「roupCode\\FileName」がありません",
                catalog + ": レコード 2 件、一覧の行 2 行、エラー 2 件、警告 0 件、注記 0 件"}));
  EXPECT_EQ(counts.errors, 2);
}

std::vector<std::string> CheckLines(const TempFolder& app) {
  const AppFolder folder(app.path());
  std::ostringstream out;
  CheckCatalog(OpenCatalogFile(folder.CatalogPath()), folder, out);
  return AfterTheReading(out.str());
}

// The bytes of a line are checked in pieces; a piece that ended between the two bytes of a
// pair would report both halves as bytes that are not CP932.
TEST(CheckLongLine, PairsAcrossPiecesStayWhole) {
  TempFolder app;
  app.Write("AB/a.txt", "");
  std::string title;
  for (int i = 0; i < 40000; ++i) {
    if (i == 30000) title += "\x80";
    title += "\x83\x41,";  // ア and a comma, inside the quotes
  }
  const std::string catalog = app.Write("quorvelitiran.csv", "1AB,a.txt,\"" + title + "\",R");
  EXPECT_EQ(CheckLines(app),
            (std::vector<std::string>{
                catalog + ":1: 警告: タイトルが 120001 桁あり、画面では 60 桁で切れます",
                catalog + ":1: 警告: CP932 として読めないバイト 0x80 が 90012 "
                          "バイト目にあります（画面では「\xEF\xBF\xBD」になります）",
                catalog + ": レコード 1 件、一覧の行 1 行、エラー 0 件、警告 2 件、注記 0 件"}));
}

// Regression: a line over 64 KiB without a byte below 0x40 (any Japanese text) was scanned again
// for every byte: 400 KB took most of a minute. Its bad byte, deep inside, is found where it is,
// in both encodings.
TEST(Check, LongLineOfJapaneseTextIsReadOnce) {
  for (const bool utf8 : {false, true}) {
    const std::string kanji = utf8 ? "\xE6\xBC\xA2" : "\x8A\xBF";  // 漢
    std::string half;
    while (half.size() < (size_t{2} << 20)) half += kanji;
    const std::string title = half + '\xFF' + half;
    const size_t bad_at = 9 + half.size();
    TempFolder root;
    root.Write("app/G/a.txt", "");
    std::string bytes = utf8 ? "\xEF\xBB\xBF" : "";
    bytes.append("1G,a.txt,").append(title).append(",r\r\n");
    const std::string catalog = root.Write("app/quorvelitiran.csv", bytes);
    std::ostringstream out;
    const CheckCounts counts =
        CheckCatalog(OpenCatalogFile(catalog), AppFolder(root.path() + "app/"), out);
    EXPECT_EQ(counts.errors, 0) << out.str();
    EXPECT_NE(out.str().find("0xFF が " + std::to_string(bad_at + 1) + " バイト目"),
              std::string::npos)
        << out.str().substr(0, 400);
  }
}

// A quoted item over 6,000 lines, each with a byte that is not CP932: the report cannot pass
// the item's first line until it ends, and the findings of its lines wait in a file, not in
// memory; they still come in line order, after the record's own finding and before those of the
// records after it.
TEST(Check, FindingsBeyondAnOpenQuoteKeepTheirOrder) {
  TempFolder app;
  app.Write("A/a.txt", "");
  std::string bytes = "1A,a.txt,T,\"x\r\n";
  for (int i = 0; i < 6000; ++i) bytes += "\x80 line " + std::to_string(i) + "\r\n";
  bytes += "\"tail\r\n1A,a.txt,\x80,R\r\n1A,a.txt,T\r\n";
  app.Write("quorvelitiran.csv", bytes);
  const std::vector<std::string> lines = CheckLines(app);
  ASSERT_EQ(lines.size(), 6006u);
  std::vector<int64_t> numbers;
  for (const std::string& line : lines) {
    const size_t colon = line.find(".csv:") + 5;
    numbers.push_back(std::atoll(line.c_str() + colon));
  }
  EXPECT_NE(lines[0].find(":1: 警告: 備考が"), std::string::npos) << lines[0];
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end() - 1));
  EXPECT_EQ(numbers[6000], 6001) << lines[6000];
  // Within a line, what the record shows before its bytes.
  EXPECT_NE(lines[6001].find(":6003: 警告: ファイル「A\\a.txt」は 1 行目"), std::string::npos)
      << lines[6001];
  EXPECT_NE(lines[6002].find(":6003: 警告: CP932 として読めないバイト"), std::string::npos)
      << lines[6002];
}

struct ReadingCase : test::NamedCase<ReadingCase> {
  std::string catalog;
  std::string reading;            // the first line, after "FILE: "
  std::vector<std::string> then;  // some of the lines after it, each with "F" for the file
};

class Reading : public testing::TestWithParam<ReadingCase> {};

// The check says first how it read the file, and why; a UTF-8 file read as Shift-JIS for a few
// stray bytes is told once, at the bytes, and the lines it garbles are folded into one warning.
TEST_P(Reading, SaysFirstHowItReadTheFile) {
  const ReadingCase& c = GetParam();
  TempFolder root;
  root.Write("app/G/a.txt", "");
  const std::string catalog = root.Write("app/quorvelitiran.csv", c.catalog);
  std::ostringstream out;
  CheckCatalog(OpenCatalogFile(catalog), AppFolder(root.path() + "app/"), out);
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], catalog + ": " + c.reading);
  for (const std::string& then : c.then) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), catalog + then.substr(1)), lines.end())
        << then << "\n"
        << out.str();
  }
}

// A UTF-8 catalog of 200 lines of Japanese with one stray byte on line 150.
std::string NearlyUtf8() {
  std::string out;
  for (int i = 1; i <= 200; ++i) {
    out += "1G,a.txt,\xE4\xBC\x91\xE6\x9A\x87\xE3\x81\xAE\xE7\x94\xB3\xE8\xAB\x8B";  // 休暇の申請
    if (i == 150) out += "\xFF";
    out += ",r\r\n";
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Reading,
    testing::Values(
        ReadingCase{"Utf8WithMark",
                    "\xEF\xBB\xBF"
                    "1G,a.txt,\xE4\xBC\x91,r\r\n",
                    "UTF-8 として読みました（先頭にバイト順マークがあります）",
                    {}},
        ReadingCase{
            "Utf8WithoutMark",
            "1G,a.txt,\xE4\xBC\x91,r\r\n",
            "UTF-8 として読みました（バイト順マークはありませんが、全体が正しい UTF-8 です）",
            {}},
        ReadingCase{"ShiftJis", "1G,a.txt,\x8B\x78,r\r\n", "シフトJIS として読みました", {}},
        ReadingCase{"AsciiOnly",
                    "1G,a.txt,T,r\r\n",
                    "シフトJIS として読みました（ASCII だけなので、UTF-8 として読んでも同じです）",
                    {}},
        ReadingCase{
            "KatakanaPairs",
            "1G,a.txt,\xCD\xB1\xCF\xBD,r\r\n",
            "シフトJIS として読みました（UTF-8 としても読めますが、シフトJIS で半角カタカナに"
            "なるバイトの組しかありません）",
            {}},
        ReadingCase{
            "StrayByteInUtf8",
            NearlyUtf8(),
            "シフトJIS として読みました。ほとんど UTF-8 ですが、UTF-8 として読めないバイトが "
            "1 個あるためです（最初は 150 行目の 25 バイト目の 0xFF）。そこを直すと UTF-8 "
            "として読みます",
            {"F: 警告: シフトJIS として読めないバイトのある行がほかに 200 行あります。UTF-8 "
             "として読めないバイトのためシフトJIS として読んだことによるもので、それを直すと"
             "なくなります"}}),
    test::CaseName());

}  // namespace
}  // namespace quorvel

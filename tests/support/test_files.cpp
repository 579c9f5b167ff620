// Scratch folders for the tests.
#include "tests/support/test_files.h"

#include <stdlib.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "catalog/format/app_folder.h"
#include "catalog/text/utf8.h"

namespace quorvel::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Write(const std::string& name, std::string_view bytes) const {
  std::filesystem::path file = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

std::string TempFolder::WriteCatalog(std::string_view bytes) const {
  return Write(kCatalogFileName, bytes);
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const char* const kSampleCatalog =
    "1Guide,intro.txt,\"はじめに\",\"このメニューの使い方\"\r\n"
    "1Guide,list.txt,\"ＬＩＳＴ of files\",\"全角の題名\"\r\n"
    "2Forms,form.pdf,\"申請書\",\"ｶﾀｶﾅ と list\"\r\n"
    "3案内,校内図.txt,\"校内案内図\",\"各教室 と ＰＣ室\"\r\n";

std::u16string U(std::string_view utf8) { return DecodeUtf8(utf8); }

std::u16string IcuDecodeCp932(std::string_view bytes) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-31j", &err);
  UConverterToUCallback replace = [](const void*, UConverterToUnicodeArgs* args, const char*,
                                     int32_t, UConverterCallbackReason reason, UErrorCode* e) {
    if (reason <= UCNV_IRREGULAR) {
      *e = U_ZERO_ERROR;
      const UChar fffd = 0xFFFD;
      ucnv_cbToUWriteUChars(args, &fffd, 1, 0, e);
    }
  };
  ucnv_setToUCallBack(conv, replace, nullptr, nullptr, nullptr, &err);
  std::u16string out(bytes.size() + 1, u'\0');
  int32_t n =
      ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  ucnv_close(conv);
  if (U_FAILURE(err)) throw std::runtime_error("ICU could not decode");
  out.resize(n);
  // Microsoft's table maps these three control bytes to themselves; ICU's swaps them.
  for (char16_t& unit : out) {
    if (unit == 0x1C)
      unit = 0x1A;
    else if (unit == 0x7F)
      unit = 0x1C;
    else if (unit == 0x1A)
      unit = 0x7F;
  }
  return out;
}

std::string Cp932(std::string_view utf8) {
  std::u16string text = DecodeUtf8(utf8);
  // The inverse of ICU's swap of three control bytes, so that each encodes to itself.
  for (char16_t& unit : text) {
    if (unit == 0x1A)
      unit = 0x1C;
    else if (unit == 0x1C)
      unit = 0x7F;
    else if (unit == 0x7F)
      unit = 0x1A;
  }
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-31j", &err);
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  std::string out(text.size() * 2 + 1, '\0');
  int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(text.data()),
                              static_cast<int32_t>(text.size()), &err);
  ucnv_close(conv);
  if (U_FAILURE(err)) throw std::runtime_error("not representable in CP932");
  out.resize(n);
  return out;
}

}  // namespace quorvel::test

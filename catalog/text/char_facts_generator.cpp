// Run by the build: asks ICU for the character facts and writes them out as the C++ source of
// BuiltInCharFacts(), so that the program starts without asking ICU.
//
//   char_facts_generator OUTPUT.cpp
#include <unicode/uversion.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "catalog/text/char_facts.h"

namespace {

// Turns one CharFacts value into C++ source text. main gets the facts from AskIcu, Write prints
// them as constexpr arrays through WriteArray, and the text ends with a function that copies those
// arrays back into a CharFacts. The array names stand both in the WriteArray calls and in the
// printed function, so a renamed or added array has to be changed in both places. The exit status
// is 0 on success, 1 on a caught exception and 2 on wrong usage.
template <typename T>
std::string Hex(T value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(value));
  return buf;
}

// One array of numbers, sixteen to a line.
template <typename Range, typename Item>
void WriteArray(std::ostream& out, const char* type, const char* name, const Range& items,
                Item item) {
  out << "constexpr " << type << " " << name << "[] = {";
  size_t i = 0;
  for (const auto& value : items) {
    // The line break comes before items 0, 16, 32 and so on; the comma left after the last item is
    // legal in an initializer.
    out << (i++ % 16 ? " " : "\n    ") << item(value) << ",";
  }
  out << "\n};\n\n";
}

void Write(std::ostream& out, const quorvel::CharFacts& facts) {
  UVersionInfo version;
  u_getVersion(version);
  char icu[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, icu);
  out << "// Written by char_facts_generator from ICU " << icu
      << " when the program was built.\n"
         "#include <algorithm>\n#include <iterator>\n\n"
         "#include \"catalog/text/char_facts.h\"\n\n"
         "namespace quorvel {\nnamespace {\n\n";
  WriteArray(out, "bool", "kLead", facts.lead, [](bool b) { return b ? "true" : "false"; });
  WriteArray(out, "char16_t", "kSingle", facts.single, Hex<char16_t>);
  WriteArray(out, "char16_t", "kPairs", facts.pairs, Hex<char16_t>);
  // Generic because the second number is 16 bits wide in some lists and 32 in kNarrow, which may
  // pack two UTF-16 units.
  auto pair = [](const auto& p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "{0x%X, 0x%X}", static_cast<unsigned>(p.first),
                  static_cast<unsigned>(p.second));
    return std::string(buf);
  };
  WriteArray(out, "std::pair<char16_t, uint16_t>", "kEncoded", facts.encoded, pair);
  WriteArray(out, "char16_t", "kDropped", facts.dropped, Hex<char16_t>);
  WriteArray(out, "std::pair<char16_t, char16_t>", "kWide", facts.wide, pair);
  WriteArray(out, "std::pair<char16_t, char32_t>", "kNarrow", facts.narrow, pair);
  WriteArray(out, "std::pair<char16_t, char16_t>", "kFolds", facts.folds, pair);
  // Vector deduces the element count from the array, so no count is printed that could disagree
  // with the items.
  out << "template <typename T, size_t N>\n"
         "std::vector<T> Vector(const T (&items)[N]) {\n"
         "  return std::vector<T>(items, items + N);\n"
         "}\n\n"
         "}  // namespace\n\n"
         "CharFacts BuiltInCharFacts() {\n"
         "  CharFacts facts;\n"
         "  std::copy(std::begin(kLead), std::end(kLead), facts.lead.begin());\n"
         "  std::copy(std::begin(kSingle), std::end(kSingle), facts.single.begin());\n"
         "  facts.pairs = Vector(kPairs);\n"
         "  facts.encoded = Vector(kEncoded);\n"
         "  facts.dropped = Vector(kDropped);\n"
         "  facts.wide = Vector(kWide);\n"
         "  facts.narrow = Vector(kNarrow);\n"
         "  facts.folds = Vector(kFolds);\n"
         "  return facts;\n"
         "}\n\n"
         "}  // namespace quorvel\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: char_facts_generator OUTPUT.cpp\n");
    return 2;
  }
  try {
    // Asked before any file is opened, so a failure in ICU leaves the disk untouched.
    const quorvel::CharFacts facts = quorvel::AskIcu();
    // Written beside the output and renamed, so that a failed run leaves no half a source that
    // the build would take as current.
    const std::string partial = std::string(argv[1]) + ".partial";
    {
      // The block ends the stream's life, which closes the file before it is renamed.
      std::ofstream out(partial);
      Write(out, facts);
      // Flushing brings out errors still held back by buffering; a failed open shows here too,
      // since the stream stays in its failed state.
      if (!out.flush()) throw std::runtime_error("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), argv[1]) != 0) {
      throw std::runtime_error(std::string("cannot rename to ") + argv[1]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "char_facts_generator: %s\n", e.what());
    return 1;
  }
  return 0;
}

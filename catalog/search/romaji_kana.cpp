// Romaji read as kana. The syllables are one table, in which no spelling begins another, so
// that at each place at most one syllable reads; the small tsu of a doubled consonant, the n
// and the long vowels are rules around it.
#include "catalog/search/romaji_kana.h"

#include <array>

namespace quorvel {
namespace {

struct Syllable {
  std::string_view letters;
  std::u16string_view kana;
};

// Hepburn, Kunrei and the spellings of the input methods, small kana through l and x.
constexpr Syllable kSyllables[] = {
    {"a", u"あ"},     {"i", u"い"},     {"u", u"う"},     {"e", u"え"},     {"o", u"お"},
    {"ka", u"か"},    {"ki", u"き"},    {"ku", u"く"},    {"ke", u"け"},    {"ko", u"こ"},
    {"kya", u"きゃ"}, {"kyi", u"きぃ"}, {"kyu", u"きゅ"}, {"kye", u"きぇ"}, {"kyo", u"きょ"},
    {"ga", u"が"},    {"gi", u"ぎ"},    {"gu", u"ぐ"},    {"ge", u"げ"},    {"go", u"ご"},
    {"gya", u"ぎゃ"}, {"gyi", u"ぎぃ"}, {"gyu", u"ぎゅ"}, {"gye", u"ぎぇ"}, {"gyo", u"ぎょ"},
    {"sa", u"さ"},    {"si", u"し"},    {"shi", u"し"},   {"su", u"す"},    {"se", u"せ"},
    {"so", u"そ"},    {"sha", u"しゃ"}, {"shu", u"しゅ"}, {"she", u"しぇ"}, {"sho", u"しょ"},
    {"sya", u"しゃ"}, {"syu", u"しゅ"}, {"sye", u"しぇ"}, {"syo", u"しょ"}, {"za", u"ざ"},
    {"zi", u"じ"},    {"ji", u"じ"},    {"zu", u"ず"},    {"ze", u"ぜ"},    {"zo", u"ぞ"},
    {"ja", u"じゃ"},  {"ju", u"じゅ"},  {"je", u"じぇ"},  {"jo", u"じょ"},  {"zya", u"じゃ"},
    {"zyu", u"じゅ"}, {"zye", u"じぇ"}, {"zyo", u"じょ"}, {"jya", u"じゃ"}, {"jyu", u"じゅ"},
    {"jye", u"じぇ"}, {"jyo", u"じょ"}, {"ta", u"た"},    {"ti", u"ち"},    {"chi", u"ち"},
    {"tu", u"つ"},    {"tsu", u"つ"},   {"te", u"て"},    {"to", u"と"},    {"cha", u"ちゃ"},
    {"chu", u"ちゅ"}, {"che", u"ちぇ"}, {"cho", u"ちょ"}, {"tya", u"ちゃ"}, {"tyu", u"ちゅ"},
    {"tye", u"ちぇ"}, {"tyo", u"ちょ"}, {"cya", u"ちゃ"}, {"cyu", u"ちゅ"}, {"cyo", u"ちょ"},
    {"tsa", u"つぁ"}, {"tsi", u"つぃ"}, {"tse", u"つぇ"}, {"tso", u"つぉ"}, {"thi", u"てぃ"},
    {"thu", u"てゅ"}, {"twu", u"とぅ"}, {"da", u"だ"},    {"di", u"ぢ"},    {"du", u"づ"},
    {"de", u"で"},    {"do", u"ど"},    {"dya", u"ぢゃ"}, {"dyu", u"ぢゅ"}, {"dyo", u"ぢょ"},
    {"dhi", u"でぃ"}, {"dhu", u"でゅ"}, {"dwu", u"どぅ"}, {"na", u"な"},    {"ni", u"に"},
    {"nu", u"ぬ"},    {"ne", u"ね"},    {"no", u"の"},    {"nya", u"にゃ"}, {"nyu", u"にゅ"},
    {"nyo", u"にょ"}, {"ha", u"は"},    {"hi", u"ひ"},    {"hu", u"ふ"},    {"fu", u"ふ"},
    {"he", u"へ"},    {"ho", u"ほ"},    {"hya", u"ひゃ"}, {"hyu", u"ひゅ"}, {"hyo", u"ひょ"},
    {"fa", u"ふぁ"},  {"fi", u"ふぃ"},  {"fe", u"ふぇ"},  {"fo", u"ふぉ"},  {"fyu", u"ふゅ"},
    {"ba", u"ば"},    {"bi", u"び"},    {"bu", u"ぶ"},    {"be", u"べ"},    {"bo", u"ぼ"},
    {"bya", u"びゃ"}, {"byu", u"びゅ"}, {"byo", u"びょ"}, {"pa", u"ぱ"},    {"pi", u"ぴ"},
    {"pu", u"ぷ"},    {"pe", u"ぺ"},    {"po", u"ぽ"},    {"pya", u"ぴゃ"}, {"pyu", u"ぴゅ"},
    {"pyo", u"ぴょ"}, {"ma", u"ま"},    {"mi", u"み"},    {"mu", u"む"},    {"me", u"め"},
    {"mo", u"も"},    {"mya", u"みゃ"}, {"myu", u"みゅ"}, {"myo", u"みょ"}, {"ya", u"や"},
    {"yu", u"ゆ"},    {"yo", u"よ"},    {"ye", u"いぇ"},  {"ra", u"ら"},    {"ri", u"り"},
    {"ru", u"る"},    {"re", u"れ"},    {"ro", u"ろ"},    {"rya", u"りゃ"}, {"ryu", u"りゅ"},
    {"ryo", u"りょ"}, {"wa", u"わ"},    {"wi", u"うぃ"},  {"we", u"うぇ"},  {"wo", u"を"},
    {"va", u"ゔぁ"},  {"vi", u"ゔぃ"},  {"vu", u"ゔ"},    {"ve", u"ゔぇ"},  {"vo", u"ゔぉ"},
    {"la", u"ぁ"},    {"li", u"ぃ"},    {"lu", u"ぅ"},    {"le", u"ぇ"},    {"lo", u"ぉ"},
    {"xa", u"ぁ"},    {"xi", u"ぃ"},    {"xu", u"ぅ"},    {"xe", u"ぇ"},    {"xo", u"ぉ"},
    {"lya", u"ゃ"},   {"lyu", u"ゅ"},   {"lyo", u"ょ"},   {"xya", u"ゃ"},   {"xyu", u"ゅ"},
    {"xyo", u"ょ"},   {"ltu", u"っ"},   {"xtu", u"っ"},   {"ltsu", u"っ"},  {"xtsu", u"っ"},
    {"lwa", u"ゎ"},   {"xwa", u"ゎ"},
};

bool IsVowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

// The syllable spelt at `at`, if any.
const Syllable* SyllableAt(std::string_view letters, size_t at) {
  for (const Syllable& s : kSyllables) {
    if (letters.substr(at, s.letters.size()) == s.letters) return &s;
  }
  return nullptr;
}

// A consonant whose doubling is the small tsu before it.
bool Doubles(char c) {
  return c != 'n' && !IsVowel(c) && c >= 'a' && c <= 'z' && c != 'l' && c != 'x' && c != 'q';
}

char At(std::string_view letters, size_t at) { return at < letters.size() ? letters[at] : '\0'; }

}  // namespace

std::optional<std::string> RomajiLetters(std::u16string_view keyword) {
  std::string letters;
  bool letter = false;
  for (const char16_t c : keyword) {
    char ascii;
    if (c >= u'Ａ' && c <= u'Ｚ') {
      ascii = static_cast<char>('a' + (c - u'Ａ'));
    } else if (c >= u'ａ' && c <= u'ｚ') {
      ascii = static_cast<char>('a' + (c - u'ａ'));
    } else if (c >= u'A' && c <= u'Z') {
      ascii = static_cast<char>('a' + (c - u'A'));
    } else if (c >= u'a' && c <= u'z') {
      ascii = static_cast<char>(c);
    } else if (c == u'-' || c == u'－') {
      ascii = '-';
    } else if (c == u'\'' || c == u'＇') {
      ascii = '\'';
    } else {
      return std::nullopt;
    }
    letter = letter || (ascii != '-' && ascii != '\'');
    letters += ascii;
  }
  if (!letter || letters.size() < 2 || letters.size() > 32) return std::nullopt;
  return letters;
}

std::vector<KanaStep> KanaSteps(std::string_view letters, KanaPlace place) {
  std::vector<KanaStep> steps;
  const size_t at = place.at;
  if (at >= letters.size()) {
    // A long vowel left out at the end: tokyo.
    if (place.vowel == 'o' || place.vowel == 'u') steps.push_back({u"う", 0, false});
    if (place.vowel == 'o') steps.push_back({u"お", 0, false});
    return steps;
  }
  const char c = letters[at];
  const char next = At(letters, at + 1);
  // A long vowel: written after the vowel it lengthens as ou, oo, oh, uu or with '-', and read
  // as any of the ways it is written in kana; or left out, as in tokyo and kyuka.
  const bool long_o = place.vowel == 'o';
  const bool long_u = place.vowel == 'u';
  const bool h_alone = c == 'h' && !IsVowel(next) && next != 'y';
  const bool marks =
      (long_o || long_u) && (c == '-' || c == 'u' || (long_o && (c == 'o' || h_alone)));
  if (marks) {
    // The written o or u reads as its own syllable below, exactly.
    const std::u16string_view exact = c == '-' ? u"ー" : c == 'o' ? u"お" : u"う";
    for (const std::u16string_view kana : {u"う", u"お", u"ー"}) {
      if (long_u && kana == u"お") continue;
      if (kana == exact && (c == 'o' || c == 'u')) continue;
      steps.push_back({std::u16string(kana), 1, kana == exact});
    }
  }
  if (long_o || long_u) {
    steps.push_back({u"う", 0, false});
    if (long_o) steps.push_back({u"お", 0, false});
  }
  if (c == '-') {
    if (!long_o && !long_u) steps.push_back({u"ー", 1, true});
    return steps;
  }
  if (h_alone && long_o) return steps;
  if (c == 'n') {
    if (IsVowel(next) || next == 'y') {
      // Read on as na or nya; or, as Hepburn writes shinyo for しんよう, an n of its own.
      steps.push_back({u"ん", 1, false});
    } else if (next == '\'') {
      steps.push_back({u"ん", 2, true});
      return steps;
    } else if (next == 'n') {
      const char third = At(letters, at + 2);
      if (IsVowel(third) || third == 'y') {
        // konnichiha: the n of its own, then ni; or the input method's nn, then a vowel.
        steps.push_back({u"ん", 1, true});
        steps.push_back({u"ん", 2, false});
      } else {
        steps.push_back({u"ん", 2, true});
      }
      return steps;
    } else {
      steps.push_back({u"ん", 1, true});
      return steps;
    }
  }
  if (c == 'm' && (next == 'b' || next == 'p')) {
    // Hepburn's m before b and p: shimbun.
    steps.push_back({u"ん", 1, true});
    return steps;
  }
  if ((Doubles(c) && next == c) || (c == 't' && next == 'c' && At(letters, at + 2) == 'h')) {
    if (SyllableAt(letters, at + 1)) steps.push_back({u"っ", 1, true});
    return steps;
  }
  if (const Syllable* s = SyllableAt(letters, at)) {
    steps.push_back({std::u16string(s->kana), s->letters.size(), true});
  }
  return steps;
}

KanaPlace After(std::string_view letters, KanaPlace place, const KanaStep& step) {
  KanaPlace after{place.at + step.letters, 0};
  // Only a syllable's own vowel may be lengthened, once: not a long vowel read, nor the vowel
  // written as one (the u of ou).
  const bool lengthens = place.vowel == 'o' || place.vowel == 'u';
  const char first = step.letters > 0 ? letters[place.at] : '\0';
  const bool mark = lengthens && step.letters == 1 &&
                    (first == 'o' || first == 'u' || first == 'h' || first == '-');
  if (step.letters > 0 && !mark && step.kana != u"ん" && step.kana != u"っ" && step.kana != u"ー") {
    const char last = letters[after.at - 1];
    if (last == 'o' || last == 'u') after.vowel = last;
  }
  return after;
}

std::optional<std::u16string> RomajiToHiragana(std::u16string_view keyword) {
  const std::optional<std::string> letters = RomajiLetters(keyword);
  if (!letters) return std::nullopt;
  std::u16string kana;
  for (KanaPlace place; place.at < letters->size();) {
    const std::vector<KanaStep> steps = KanaSteps(*letters, place);
    const KanaStep* exact = nullptr;
    for (const KanaStep& step : steps) {
      if (step.exact) exact = &step;
    }
    if (!exact) return std::nullopt;
    kana += exact->kana;
    place = After(*letters, place, *exact);
  }
  return kana;
}

std::u16string Katakana(std::u16string_view hiragana) {
  std::u16string out(hiragana);
  for (char16_t& c : out) {
    if (c >= u'ぁ' && c <= u'ゖ') c = static_cast<char16_t>(c + (u'ァ' - u'ぁ'));
  }
  return out;
}

}  // namespace quorvel

// The CP932 (Shift-JIS) codec: Microsoft's table, ICU's "windows-31j", with the three control
// bytes ICU swaps mapped to themselves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Decodes CP932 bytes. Every byte or pair that is not valid CP932 becomes one U+FFFD; the bytes
// after it are decoded as usual.
std::u16string DecodeCp932(std::string_view bytes);

// DecodeCp932 into `out`, reusing its storage.
void DecodeCp932Into(std::string_view bytes, std::u16string& out);

// Where DecodeCp932 puts a U+FFFD: the 0-based position of each byte, or of the first byte of
// each pair of the right shape that names no character, that it replaces, in order.
std::vector<size_t> InvalidCp932Bytes(std::string_view bytes);

// How many of the bytes make whole bytes and pairs as DecodeCp932 reads them from the first:
// all but a lead byte at the end, whose trail byte may follow. Bytes read in pieces cut there
// decode as the whole does.
size_t WholeCp932Prefix(std::string_view bytes);

// Whether CP932 holds the character: some byte or pair decodes to it, and it encodes back to
// that byte or pair.
bool InCp932(char32_t ch);

// The CP932 bytes of the text; nullopt when CP932 does not hold one of its characters.
std::optional<std::string> EncodeCp932(std::u16string_view text);

// The characters of the text that CP932 does not hold, each once, in the order they come.
std::u16string CharsNotInCp932(std::u16string_view text);

}  // namespace quorvel

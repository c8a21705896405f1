#include "processing/text/letter_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace travik {

namespace {

// The C library's Unicode character data, the same whatever locale the
// program was started in; without it only a to z have an upper case.
locale_t unicodeCharacters() {
  static const locale_t characters = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return characters;
}

char32_t upperCaseLetter(char32_t letter) {
  if (letter < 0x80 || !unicodeCharacters()) return letter >= U'a' && letter <= U'z' ? letter - (U'a' - U'A') : letter;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(letter), unicodeCharacters()));
}

// The code point of the UTF-8 sequence at text[at], and its length in bytes;
// length 0 when the bytes there are no UTF-8 (an overlong form, a surrogate,
// beyond U+10FFFF, cut short).
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  length = lead < 0x80                   ? 1
           : lead >= 0xC2 && lead < 0xE0 ? 2
           : lead >= 0xE0 && lead < 0xF0 ? 3
           : lead >= 0xF0 && lead < 0xF5 ? 4
                                         : 0;
  if (length == 0 || at + length > text.size()) {
    length = 0;
    return 0;
  }
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      length = 0;
      return 0;
    }
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) length = 0;
  return point;
}

void encode(char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
    return;
  }
  const int length = point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLead[length] | (point >> (6 * (length - 1))));
  for (int i = length - 2; i >= 0; --i) out += static_cast<char>(0x80 | ((point >> (6 * i)) & 0x3F));
}

}  // namespace

std::string upperCaseLetters(std::string_view text) {
  std::string upper;
  upper.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    const char32_t point = decode(text, at, length);
    if (length == 0) {
      upper += text[at++];
      continue;
    }
    encode(upperCaseLetter(point), upper);
    at += length;
  }
  return upper;
}

}  // namespace travik

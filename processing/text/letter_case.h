// Letter case as the system ignores it: both texts upper-cased letter by
// letter, every letter and not only a to z ("sérial" and "SÉRIAL" are one
// serial number).  SQLite's upper() knows ASCII only, so such comparisons are
// made here rather than in a statement.
#pragma once

#include <string>
#include <string_view>

namespace travik {

// The UTF-8 text with every letter replaced by its upper-case letter
// (Unicode's one-to-one mapping: "ß" stays, "é" becomes "É"); bytes that are
// no UTF-8 stay as they are.
std::string upperCaseLetters(std::string_view text);

}  // namespace travik

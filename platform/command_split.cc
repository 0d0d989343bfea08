/*
 * Splits a line in one pass with two flags: quoted lets blanks into the current word, and in_word
 * tells an empty word from none, so a "" b gives three words.
 */
#include "platform/command_split.h"

#include "platform/dos_command_paths.h"

namespace qelmo {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;  // "" is an empty word
    } else if (IsBlank(c) && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

}  // namespace qelmo

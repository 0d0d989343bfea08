/*
 * Answers a "--" option first, then refuses a line without a file, and otherwise returns the exit
 * code of the program's own run.
 */
#include "checkers/checker_main.h"

#include <iostream>

#include "checkers/checker_args.h"

namespace qelmo {

int CheckerMain(const CheckerProgram& program, int argc, char** argv) {
  // With argc 0 the range must stay empty, so nothing is skipped.
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (const std::string& word : words) {
    if (word.starts_with("--") && word.size() > 2) return AnswerOption(program.text, word, std::cout, std::cerr);
  }
  std::vector<std::string> checked = words;
  // Edits a copy; run still gets the words taken out here.
  if (program.take_own_words != nullptr) program.take_own_words(&checked);
  const CheckerArgs args = ParseCheckerArgs(checked, program.switches);
  if (args.file.empty()) return UsageError(program.text, args.error, std::cerr);
  return program.run(words, std::cerr);
}

}  // namespace qelmo

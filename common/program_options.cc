/*
 * Sorts a command-line word into help, version, unknown or no option, and turns that answer into
 * text on a caller's stream plus an exit code. ClassifyOption alone decides what a word is;
 * AnswerOption and AnswerNoArguments dispatch on its result to the printing functions. Nothing
 * here exits the process or holds state, so the caller must return the code it gets.
 */
#include "common/program_options.h"

#include "common/terminal_text.h"

#ifndef QELMO_VERSION
#define QELMO_VERSION "0.0.0"
#endif

namespace qelmo {

std::string_view QelmoVersion() { return QELMO_VERSION; }

std::string_view QelmoRelease() {
  const std::string_view version = QelmoVersion();
  const size_t major_end = version.find('.');
  // "1.77.0" is cut at its second dot to give "1.77". With one dot or none the length is npos, and
  // the whole version comes back.
  return version.substr(0, major_end == std::string_view::npos ? major_end : version.find('.', major_end + 1));
}

StandardOption ClassifyOption(std::string_view word) {
  if (word == "--help" || word == "-h") return StandardOption::kHelp;
  if (word == "--version" || word == "-V") return StandardOption::kVersion;
  // The size test leaves a lone "-" as kNone, an ordinary argument.
  if (word.size() > 1 && word[0] == '-') return StandardOption::kUnknown;
  return StandardOption::kNone;
}

int PrintHelp(const ProgramText& program, std::ostream& out) {
  out << "Usage: " << program.usage << "\n" << program.help;
  if (!program.help.empty() && program.help.back() != '\n') out << "\n";
  out.flush();
  return 0;
}

int PrintVersion(const ProgramText& program, std::ostream& out) {
  out << program.name << " (Qelmo) " << QelmoVersion() << "\n";
  out.flush();
  return 0;
}

int UsageError(const ProgramText& program, std::string_view problem, std::ostream& err) {
  err << program.name << ": " << problem << " (usage: " << program.usage << "; try " << program.name
      << " --help)\n";
  err.flush();
  return kUsageError;
}

int AnswerOption(const ProgramText& program, std::string_view word, std::ostream& out, std::ostream& err) {
  switch (ClassifyOption(word)) {
    case StandardOption::kHelp:
      return PrintHelp(program, out);
    case StandardOption::kVersion:
      return PrintVersion(program, out);
    // kNone lands here too and would be reported as an unknown option, so callers must rule it out
    // first.
    default:
      break;
  }
  // Control bytes of a hostile word must not reach the sysop's terminal.
  return UsageError(program, "unknown option " + TerminalText(word), err);
}

int AnswerNoArguments(const ProgramText& program, int argc, char** argv, std::ostream& out,
                      std::ostream& err) {
  // -1 cannot be mistaken for an exit code, since the answers below are 0 or kUsageError.
  if (argc < 2) return -1;
  if (ClassifyOption(argv[1]) != StandardOption::kNone) return AnswerOption(program, argv[1], out, err);
  return UsageError(program, "no arguments expected", err);
}

}  // namespace qelmo

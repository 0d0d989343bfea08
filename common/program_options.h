// The command-line conventions every Qelmo program shares: --help prints the
// program's help text and --version its name and the release, both on
// stdout with exit 0; an unknown option or a missing argument is a usage
// error: one line on stderr ("NAME: PROBLEM (usage: USAGE; try NAME --help)")
// and exit kUsageError. Each program decides which of its words are options
// (the door's only argument is a file name; qelmo-xfer passes everything
// after the driver to the driver; the checkers' own options start with "/").
#ifndef QELMO_COMMON_PROGRAM_OPTIONS_H_
#define QELMO_COMMON_PROGRAM_OPTIONS_H_

#include <ostream>
#include <string>
#include <string_view>

namespace qelmo {

inline constexpr int kUsageError = 2;

// The release of this build ("1.77.0"), from the project's version.
std::string_view QelmoVersion();

// The same without the patch level ("1.77"), as the door's banner and the
// editor's title write it.
std::string_view QelmoRelease();

struct ProgramText {
  std::string_view name;   // "qelmo-ra"
  std::string_view usage;  // "qelmo-ra [CONFIG-FILE]"
  std::string_view help;   // the rest of --help, after the usage line
};

enum class StandardOption { kNone, kHelp, kVersion, kUnknown };

// What `word` is: --help (or -h), --version (or -V), another word starting
// with "-" (kUnknown), or no option at all ("-" alone included).
StandardOption ClassifyOption(std::string_view word);

// Prints the help or the version line to `out`; returns 0.
int PrintHelp(const ProgramText& program, std::ostream& out);
int PrintVersion(const ProgramText& program, std::ostream& out);

// Writes the one-line usage error to `err`; returns kUsageError.
int UsageError(const ProgramText& program, std::string_view problem, std::ostream& err);

// For a word ClassifyOption did not call kNone: answers --help or
// --version on `out`, or reports the unknown option on `err`. Returns the
// exit code.
int AnswerOption(const ProgramText& program, std::string_view word, std::ostream& out, std::ostream& err);

// For a program that takes no arguments: -1 when there are none (go on),
// else the exit code after --help, --version or the usage error.
int AnswerNoArguments(const ProgramText& program, int argc, char** argv, std::ostream& out,
                      std::ostream& err);

}  // namespace qelmo

#endif  // QELMO_COMMON_PROGRAM_OPTIONS_H_

// Splitting a command line into words: at blanks and tabs; double quotes
// group blanks into a word and are removed ("" gives an empty word).
#ifndef QELMO_PLATFORM_COMMAND_SPLIT_H_
#define QELMO_PLATFORM_COMMAND_SPLIT_H_

#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

// The words of a command line. Empty or blank lines give none.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_COMMAND_SPLIT_H_

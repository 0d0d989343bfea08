#include "platform/program_report.h"

namespace qelmo {
namespace {

// The line as it last stood: the text after its last CR, tabs as blanks,
// other control bytes dropped, outer blanks removed.
std::string Plain(std::string_view line) {
  const size_t cr = line.find_last_of('\r');
  if (cr != std::string_view::npos) line.remove_prefix(cr + 1);
  std::string out;
  for (char ch : line) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\t') {
      out += ' ';
    } else if (byte >= 32 && byte != 127) {
      out += ch;
    }
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace

void ProgramReport::Add(std::string_view text) {
  if (text.size() >= kProgramReportBytes) {
    tail_.assign(text.substr(text.size() - kProgramReportBytes));
    cut_ = true;
  } else {
    tail_.append(text);
    if (tail_.size() > kProgramReportBytes) {
      tail_.erase(0, tail_.size() - kProgramReportBytes);
      cut_ = true;
    }
  }
}

std::vector<std::string> ProgramReport::Lines() const {
  std::string_view rest = tail_;
  // Once the cap dropped bytes, the first line kept is only the end of one.
  if (cut_) {
    const size_t end = rest.find('\n');
    if (end != std::string_view::npos) rest.remove_prefix(end + 1);
  }
  std::vector<std::string> lines;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A CR right before the LF ends the line; it is no rewrite.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string plain = Plain(line);
    if (!plain.empty()) lines.push_back(std::move(plain));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

std::string ProgramReport::Last(size_t count) const {
  const std::vector<std::string> lines = Lines();
  std::string out;
  const size_t from = lines.size() > count ? lines.size() - count : 0;
  for (size_t i = from; i < lines.size(); ++i) {
    if (!out.empty()) out += " / ";
    out += lines[i];
  }
  return out;
}

}  // namespace qelmo

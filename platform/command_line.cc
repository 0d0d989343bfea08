/*
 * Builds command lines from words that are checked before they are added, and writes batch files
 * in one step. Arguments and batch lines pass through the same control byte test. CommandLine
 * keeps either a text or an error: the first refusal empties the text, and later additions leave
 * that first error in place.
 */
#include "platform/command_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/command_split.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

// Takes an unsigned char so that bytes from 128 up count as text; as a signed char they would be
// negative and fall below 32.
bool IsControl(unsigned char c) { return c < 32 || c == 127; }

std::string ControlProblem(std::string_view text) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n') return "holds a line end";
    if (IsControl(c)) return "holds a control character";
  }
  return "";
}

}  // namespace

std::string ArgumentProblem(std::string_view argument, TextSource source) {
  std::string problem = ControlProblem(argument);
  if (!problem.empty()) return problem;
  if (argument.find('"') != std::string_view::npos) return "holds a double quote";
  if (source == TextSource::kCaller && !argument.empty() && argument.front() == '-') return "starts with \"-\"";
  return "";
}

CommandLine::CommandLine(std::string_view command) {
  if (command.empty()) {
    error_ = "no command";
    return;
  }
  std::string problem = ControlProblem(command);
  if (!problem.empty()) {
    error_ = "command " + problem;
    return;
  }
  text_ = command;
}

bool CommandLine::Add(std::string_view argument, TextSource source) {
  if (!ok()) return false;
  std::string problem = ArgumentProblem(argument, source);
  if (!problem.empty()) {
    error_ = "argument " + problem;
    text_.clear();
    return false;
  }
  text_ += ' ';
  // Looking for a space is enough, since a tab was refused above as a control byte. An empty
  // argument needs the quotes too, or it would vanish when the line is split.
  if (argument.empty() || argument.find(' ') != std::string_view::npos) {
    text_ += '"';
    text_ += argument;
    text_ += '"';
  } else {
    text_ += argument;
  }
  return true;
}

std::string CommandLine::Text() const { return ok() ? text_ : std::string(); }

std::vector<std::string> CommandLine::Words() const {
  if (!ok()) return {};
  return SplitCommandLine(text_);
}

std::string BatchFileText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

Status WriteBatchFile(const std::string& host_path, const std::vector<std::string>& lines) {
  // All lines are checked before the temporary file is made, so a refusal leaves the directory
  // untouched.
  for (const std::string& line : lines) {
    if (const std::string problem = ControlProblem(line); !problem.empty()) {
      return Status::DosError(kDosInvalidFunction, "batch line refused: " + problem);
    }
  }
  // Whatever else goes wrong is "access denied" to DOS.
  auto failed = [&](int err) {
    const DosCode code = err == ENOENT ? kDosPathNotFound : err == ENOSPC ? kDosDiskFull : kDosAccessDenied;
    return Status::DosError(code, "cannot write " + host_path + ": " + std::strerror(err));
  };
  const size_t slash = host_path.rfind('/');
  // "dl.bat" gives ".", "/dl.bat" gives "/" and "/a/dl.bat" gives "/a". The temporary file must be
  // in the target's own directory, because rename cannot cross file systems.
  const std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
  std::string temp = JoinHost(dir, ".qelmo-batch.XXXXXX");
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return failed(errno);
  const bool written = WriteAll(fd.get(), BatchFileText(lines));
  // Saved here because Close and unlink may change errno.
  const int write_errno = errno;
  // Close comes first in the condition so that it runs even after a failed write; a failed close
  // counts as a failed write.
  if (!fd.Close() || !written) {
    unlink(temp.c_str());
    return write_errno == ENOSPC ? failed(ENOSPC) : Status::DosError(kDosAccessDenied, "cannot write " + temp);
  }
  // rename replaces the name itself, so a symbolic link standing there is not followed.
  if (rename(temp.c_str(), host_path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    unlink(temp.c_str());
    return Status::DosError(kDosAccessDenied, "cannot rename " + temp + " to " + host_path + ": " + why);
  }
  return Status::Ok();
}

}  // namespace qelmo

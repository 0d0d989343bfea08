/*
 * Turns the words after the program name into one command, then turns the operands of a send into
 * files with a host path, a log name and, where needed, a reason they cannot go. Parsing is a
 * single left-to-right pass: an optional direction, the driver, then a mix of options and
 * operands, and the direction has to be settled first because it picks which letters take values
 * and which are refused. Expansion is a separate, later step that touches the file system. A bad
 * word or list ends the whole command with an error, while a bad file stays in the list so that it
 * can be logged as failed.
 */
#include "xfer/xfer_command.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "common/text_util.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// One row of the option table. takes_value matters when the word has no "=": the parser then keeps
// the next word with the option, which would otherwise become an operand.
struct LongOption {
  const char* name;
  bool takes_value;
  bool verbosity;         // dropped: the adapter owns the driver's report
  bool refused_receiving;  // would let the sender overwrite, escape or run commands
};

// lrzsz 0.12's long options, both programs.
constexpr LongOption kLongOptions[] = {
    {"append", false, false, true},        {"twostop", false, false, false},
    {"try-4k", false, false, false},       {"start-4k", false, false, false},
    {"try-8k", false, false, false},       {"start-8k", false, false, false},
    {"ascii", false, false, false},        {"binary", false, false, false},
    {"bufsize", true, false, false},       {"command", true, false, false},
    {"command-tries", true, false, false}, {"dot-to-slash", false, false, false},
    {"delay-startup", true, false, false}, {"escape", false, false, false},
    {"rename", false, false, false},       {"full-path", false, false, false},
    {"immediate-command", true, false, false}, {"help", false, false, false},
    {"1k", false, false, false},           {"packetlen", true, false, false},
    {"framelen", true, false, false},      {"min-bps", true, false, false},
    {"min-bps-time", true, false, false},  {"newer", false, false, false},
    {"newer-or-longer", false, false, false}, {"16-bit-crc", false, false, false},
    {"disable-timeouts", false, false, false}, {"protect", false, false, false},
    {"resume", false, false, true},        {"restricted", false, false, false},
    {"quiet", false, true, false},         {"stop-at", true, false, false},
    {"tcp-server", false, false, false},   {"tcp-client", true, false, false},
    {"unlink", false, false, false},       {"unrestrict", false, false, true},
    {"verbose", false, true, false},       {"windowsize", true, false, false},
    {"xmodem", false, false, false},       {"overwrite", false, false, true},
    {"overwrite-or-skip", false, false, true}, {"ymodem", false, false, false},
    {"zmodem", false, false, false},       {"timeout", true, false, false},
    {"with-crc", false, false, false},     {"allow-remote-commands", false, false, true},
    {"null", false, false, false},         {"errors", true, false, false},
    {"o-sync", false, false, false},       {"timesync", false, false, false},
    {"keep-uppercase", false, false, false}, {"version", false, false, false},
};

// After one of these letters the rest of the word is its value, or the next word when nothing
// follows. The sets differ by direction: "-L 512" is an option and its value when sending, but an
// option and an operand when receiving.
constexpr std::string_view kSendValueLetters = "BcCiLlmMstw";
constexpr std::string_view kReceiveValueLetters = "BmMstw";
// Compared letter by letter inside a bundle, so "-by" is refused just as "-y" is.
constexpr std::string_view kReceiveRefusedLetters = "y+rUC";

bool Contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// Cuts after the last slash, backslash or colon, so "C:\BIN\SZ" and "C:sz" both give "sz". An
// extension stays: "SZ.EXE" gives "sz.exe", which matches no known driver and so needs a direction
// word.
std::string BaseName(std::string_view path) {
  size_t cut = path.find_last_of("/\\:");
  std::string base(cut == std::string_view::npos ? path : path.substr(cut + 1));
  for (char& c : base) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return base;
}

// Leaves `*direction` unset when it returns false; the caller must not read it then.
bool DirectionOf(const std::string& base, XferDirection* direction) {
  static const char* const kSend[] = {"sz", "sb", "sx", "lsz", "lsb", "lsx"};
  static const char* const kReceive[] = {"rz", "rb", "rx", "lrz", "lrb", "lrx"};
  for (const char* name : kSend) {
    if (base == name) {
      *direction = XferDirection::kSend;
      return true;
    }
  }
  for (const char* name : kReceive) {
    if (base == name) {
      *direction = XferDirection::kReceive;
      return true;
    }
  }
  return false;
}

// The long option `name` (without "--" and "=value") stands for: the exact
// one, else the only one it abbreviates. Null when unknown or ambiguous;
// `refused` is set when any option it could abbreviate is refused.
const LongOption* FindLongOption(std::string_view name, bool* any_refused) {
  *any_refused = false;
  const LongOption* only = nullptr;
  int matches = 0;
  for (const LongOption& option : kLongOptions) {
    std::string_view candidate = option.name;
    // An exact name wins at once and replaces what earlier rows left in `*any_refused`. Without
    // this "newer" would be ambiguous, as it also begins "newer-or-longer".
    if (candidate == name) {
      *any_refused = option.refused_receiving;
      return &option;
    }
    if (!name.empty() && candidate.substr(0, name.size()) == name) {
      ++matches;
      only = &option;
      // Remembered even if the name turns out ambiguous: "re" begins rename, resume and
      // restricted, so the result is null, yet the flag is set because resume is refused.
      if (option.refused_receiving) *any_refused = true;
    }
  }
  return matches == 1 ? only : nullptr;
}

}  // namespace

Result<XferCommand> ParseXferCommand(const std::vector<std::string>& words) {
  XferCommand command;
  size_t i = 0;
  bool direction_given = false;
  // Looked for in the first word alone. Once the driver has been read, the same word is treated as
  // one of the driver's options.
  if (i < words.size() && (words[i] == "--send" || words[i] == "--receive")) {
    command.direction = words[i] == "--send" ? XferDirection::kSend : XferDirection::kReceive;
    direction_given = true;
    ++i;
  }
  if (i >= words.size() || words[i].empty()) {
    return Status::Error("no protocol driver given");
  }
  command.driver = words[i++];
  command.driver_base = BaseName(command.driver);
  XferDirection named;
  if (DirectionOf(command.driver_base, &named)) {
    // A direction given in words outranks the one the driver's name implies.
    if (!direction_given) command.direction = named;
  } else if (!direction_given) {
    return Status::Error("driver " + command.driver + " needs --send or --receive before it");
  }
  const bool receiving = command.direction == XferDirection::kReceive;
  const std::string_view value_letters = receiving ? kReceiveValueLetters : kSendValueLetters;

  bool options_end = false;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" counts as an operand, as does every word after "--". The "--" itself is not
    // handed on; DriverFileWord later protects host paths that begin with a dash.
    if (options_end || word.size() < 2 || word[0] != '-') {
      command.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    bool needs_value = false;
    std::string kept;
    if (word[1] == '-') {
      std::string_view body = std::string_view(word).substr(2);
      size_t equals = body.find('=');
      std::string_view name = body.substr(0, equals);
      bool refused = false;
      const LongOption* option = FindLongOption(name, &refused);
      // Tested before the null check, so an ambiguous abbreviation that could mean a refused
      // option is turned away instead of being left for the driver to interpret.
      if (receiving && refused) {
        return Status::Error("option " + word + " is not allowed when receiving");
      }
      if (option != nullptr && option->verbosity) continue;
      // "--stop-at=T" is complete in one word, "--stop-at T" needs the next. An unknown or
      // ambiguous option is passed on without claiming a value.
      needs_value = option != nullptr && option->takes_value && equals == std::string_view::npos;
      kept = word;
    } else {
      kept = "-";
      // Rebuilds the bundle letter by letter. Receiving "-vbw1024" drops v, keeps b, then finds
      // that w takes a value and copies "1024" whole, giving "-bw1024". The break keeps the
      // value's own characters from being read as option letters.
      for (size_t k = 1; k < word.size(); ++k) {
        char letter = word[k];
        if (receiving && Contains(kReceiveRefusedLetters, letter)) {
          return Status::Error(std::string("option -") + letter + " is not allowed when receiving");
        }
        if (letter == 'v' || letter == 'q') continue;
        kept += letter;
        if (Contains(value_letters, letter)) {
          if (k + 1 < word.size()) {
            kept += word.substr(k + 1);
          } else {
            needs_value = true;
          }
          break;
        }
      }
      // A word such as "-vq" loses all its letters, and the bare dash left over must not reach the
      // driver.
      if (kept == "-") continue;
    }
    command.options.push_back(kept);
    if (needs_value) {
      if (i + 1 >= words.size()) {
        return Status::Error("option " + word + " needs a value");
      }
      // Taken as it stands, even when it begins with a dash, and stepped over so that the loop
      // does not parse it again.
      command.options.push_back(words[++i]);
    }
  }
  // Checked after the loop because operands and options may be mixed in any order.
  if (receiving && command.operands.size() > 1) {
    return Status::Error("a receive driver takes at most one name to store the file under");
  }
  return command;
}

bool IsLoggableName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // The unsigned value matters: where char is signed, bytes from 0x80 up would be negative,
    // compare below a blank and be rejected.
    if (u <= ' ' || u == 0x7f) return false;
  }
  return true;
}

// Replaces byte for byte, so the length is kept: "A B" becomes "A?B".
std::string LoggableForm(std::string_view name) {
  if (name.empty()) return "?";
  std::string out(name);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f) c = '?';
  }
  return out;
}

std::string DriverFileWord(const std::string& host_path) {
  return !host_path.empty() && host_path[0] == '-' ? "./" + host_path : host_path;
}

// Sets log_name on every path out, so a name that fails can still be logged. Callers must go by
// `problem`, not by an empty host_path: the last check can set a problem after the path has been
// mapped.
XferFile MapXferName(std::string_view given) {
  XferFile file;
  file.given = std::string(given);
  if (!IsLoggableName(given)) {
    file.log_name = LoggableForm(given);
    file.problem = "name holds a blank or a control byte";
    return file;
  }
  std::string host;
  if (!ResolveDosPath(given, &host).ok() || host.empty()) {
    file.log_name = file.given;
    file.problem = "path not found";
    return file;
  }
  file.host_path = host;
  // The check above has ruled out an empty name, so given[0] exists. "C:FOO" counts as absolute
  // here, since a drive is named.
  bool absolute = given[0] == '/' || (given.size() >= 2 && given[1] == ':');
  file.log_name = absolute ? file.given : DosPathOf(host);
  // Checked again because a relative name takes its directories from the host path, and one of
  // those may hold a blank although the given name does not.
  if (!IsLoggableName(file.log_name)) {
    file.log_name = LoggableForm(file.log_name);
    file.problem = "full path holds a blank or a control byte";
  }
  return file;
}

Result<std::vector<XferFile>> ExpandSendOperands(const std::vector<std::string>& operands) {
  std::vector<XferFile> files;
  auto add = [&](std::string_view name) {
    // The cap covers all operands together, not each list; false here means just that the cap is
    // reached.
    if (files.size() >= kMaxFiles) return false;
    XferFile file = MapXferName(name);
    struct stat st;
    if (file.problem.empty()) {
      if (stat(file.host_path.c_str(), &st) != 0) {
        file.problem = "file not found";
      } else if (!S_ISREG(st.st_mode)) {
        file.problem = "not a regular file";
      }
    }
    files.push_back(std::move(file));
    return true;
  };
  for (const std::string& operand : operands) {
    // A lone "@" is taken as a file name.
    if (operand.size() < 2 || operand[0] != '@') {
      if (!add(operand)) {
        return Status::Error("too many files");
      }
      continue;
    }
    std::string list_host;
    std::string contents;
    struct stat st;
    // The order counts: type and size are checked before the list is read, so a device or a huge
    // file is not loaded. The size is tested again afterwards because the file may have grown in
    // between.
    if (!ResolveDosPath(std::string_view(operand).substr(1), &list_host).ok() ||
        stat(list_host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxListBytes ||
        !ReadWholeFile(list_host, &contents).ok() || contents.size() > kMaxListBytes) {
      return Status::Error("cannot read list file " + operand.substr(1));
    }
    for (std::string_view line : SplitLines(contents, static_cast<int>(kMaxFiles) + 1)) {
      std::string name = Trim(line);
      if (name.empty()) continue;
      // A listed name goes straight to `add`, so a line starting with "@" is a file name and does
      // not open another list.
      if (!add(name)) {
        return Status::Error("too many files");
      }
    }
  }
  return files;
}

}  // namespace qelmo

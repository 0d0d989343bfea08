// The caller's line: see caller_line.h.
#include "door/drop_files/caller_line.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "common/text_util.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// A port the drop file names, through QELMO_COMn.
CallerLine PortLine(int port_number, const EnvironmentLookup& environment) {
  CallerLine line;
  line.port_number = port_number;
  const std::string name = "QELMO_COM" + std::to_string(port_number);
  const char* value = environment(name);
  line.setting = LinkSettingForPort(port_number, value);
  if (value == nullptr) {
    // An unset variable is no problem in itself, as LinkSettingForPort may still supply a line for
    // the number. Only a value that is set but not understood fills `problem`.
    line.described = name + " unset: " + (line.setting ? line.setting->path : std::string("no line"));
  } else {
    line.described = name + "=" + value;
    if (!line.setting) line.problem = line.described + ": not a line setting";
  }
  return line;
}

CallerLine Local(std::string described) {
  CallerLine line;
  line.local = true;
  line.described = std::move(described);
  return line;
}

bool IsSocket(int64_t fd) {
  struct stat st {};
  // The range is checked before the cast, since a handle of 2^32 would otherwise be cut to
  // descriptor 0. A descriptor that is not open fails fstat and counts as no socket.
  return fd >= 0 && fd <= (int64_t{1} << 30) && fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

CallerLine ChooseCallerLine(const DropFile& drop, const EnvironmentLookup& environment) {
  if (drop.format != DropFormat::kDoor32 || !drop.handed_line) {
    // Ports count from 0 here, so 0 looks up QELMO_COM1, and a negative one means there is no
    // remote caller.
    if (drop.comm_port < 0) return Local("local session");
    return PortLine(drop.comm_port + 1, environment);
  }
  const HandedLine& handed = *drop.handed_line;
  const std::string where = std::string(DropFormatName(drop.format)) + " line 2";
  if (handed.comm_type == 0 && handed.handle == 0) return Local("local session");
  // A setting of the sysop's wins over what the host hands over.
  const int port_number = drop.comm_port + 1;
  // Type 1 goes by its port number whether or not the variable exists. For the other types the
  // variable decides, and being set is enough, even to an empty value.
  if (handed.comm_type == 1 || environment("QELMO_COM" + std::to_string(port_number)) != nullptr) {
    return PortLine(port_number, environment);
  }

  CallerLine line;
  line.handed_over = true;
  LinkSetting setting;
  // Tested before the type, so -1 means standard input and output under type 2 as well as type 0.
  if (handed.handle == -1) {
    setting.kind = LinkSetting::Kind::kStdio;
    line.described = where + ": -1, standard input and output";
  } else if (handed.comm_type == 2 || IsSocket(handed.handle)) {
    // Type 2 is taken as given, while a handle under another type must prove to be an open socket
    // or the session becomes local.
    setting.kind = LinkSetting::Kind::kDescriptor;
    setting.fd = static_cast<int>(handed.handle);
    line.described = where + ": descriptor " + std::to_string(handed.handle);
  } else {
    return Local(where + ": descriptor " + std::to_string(handed.handle) + " is no socket, so a local session");
  }

  // Unset and empty both work as "auto".
  const char* telnet = environment("QELMO_TELNET");
  const std::string_view choice = telnet == nullptr ? std::string_view("auto") : std::string_view(telnet);
  if (EqualsIgnoreCase(choice, "yes")) {
    setting.telnet = true;
  } else if (EqualsIgnoreCase(choice, "auto") || choice.empty()) {
    setting.telnet = drop.host == DropHost::kWwiv;  // the caller's own telnet socket
  } else if (!EqualsIgnoreCase(choice, "no")) {
    line.problem = "QELMO_TELNET=" + std::string(choice) + ": expected yes, no or auto";
    // Returns before `setting` is stored, so the result carries a problem and no line, even where
    // the handle was usable.
    return line;
  }
  if (setting.telnet) line.described += " (telnet)";
  line.setting = setting;
  return line;
}

CallerLine ChooseCallerLine(const DropFile& drop) {
  return ChooseCallerLine(drop, [](const std::string& name) { return std::getenv(name.c_str()); });
}

bool DropFileLineIsStdio(const std::string& host_path) {
  std::string contents;
  // A file that cannot be read or parsed answers false instead of raising an error.
  if (!ReadWholeFile(host_path, &contents, nullptr, kSmallFileLimit).ok()) return false;
  DropFile drop;
  if (ParseDropFileAs(DropFormatOf(host_path, contents), contents, &drop) != DropFileStatus::kOk) return false;
  // Goes through the full choice with the process environment, so a QELMO_COMn set for the port
  // can turn a handed-over -1 into a false answer.
  const CallerLine line = ChooseCallerLine(drop);
  return line.setting && line.setting->kind == LinkSetting::Kind::kStdio;
}

}  // namespace qelmo

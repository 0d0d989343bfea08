/*
 * Brings a file back from tape at a caller's request and removes it again later. OfferTapeRestore
 * notes the name in "temp.lst", runs the configured tape command and looks for the file in the
 * tape directory; if it is there, restored_files_pending is set, otherwise ForgetRestore takes the
 * name out. CleanUpRestored later deletes the files named in the list, then the list itself. The
 * list and the flag are what ties a restore to its clean-up.
 */
#include "door/library/downloads/tape_restore.h"

#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/external_program.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/local_screen.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/core/log_file.h"
#include "door/core/system_log.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/catalogue/offered_files.h"
#include "platform/command_line.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr char kRestoredList[] = "temp.lst";
constexpr int kMaxRestoredNames = 1000;

// Looks through the file lists of the accessible areas; an area whose list is missing or cannot be
// opened is passed over.
bool Listed(const Door& d, const std::string& name) {
  for (const Area& a : d.library.areas.accessible) {
    const std::string& area = a.path;
    if (!ListExists(area)) continue;
    FilesBbsReader reader;
    if (!reader.Open(ListPathOf(area)).ok()) continue;
    std::string line;
    while (reader.Next(&line)) {
      // Matches the start of the line, case included: GAME.ZIP is found in a line that begins
      // "GAME.ZIP" and goes on with other text.
      if (line.compare(0, name.size(), name) == 0) return true;
    }
  }
  return false;
}

// Takes a restore that brought nothing back out of "temp.lst": the names of
// earlier restores stay, so their files are still cleaned up; an empty list
// goes.
void ForgetRestore(const std::string& name) {
  std::string host;
  std::string contents;
  bool exists = false;
  if (!ResolveDosPath(kRestoredList, &host).ok() || !ReadWholeFile(host, &contents, &exists).ok() || !exists)
    return;
  std::vector<std::string> kept;
  for (std::string_view line : SplitLines(contents, kMaxRestoredNames)) {
    const std::string listed = Trim(line);
    // With A.ZIP and B.ZIP listed and B.ZIP not restored, A.ZIP alone is written back.
    if (!listed.empty() && listed != name) kept.push_back(listed);
  }
  if (kept.empty()) {
    DeleteFile(kRestoredList);
    return;
  }
  std::string text;
  for (const std::string& listed : kept) text += listed + "\r\n";
  ThrowIfFailed(ReplaceFileContents(host, text), std::string(kRestoredList) + " not written");
}

}  // namespace

void OfferTapeRestore(Door& d, const std::string& name) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  const std::string& crlf = d.session.crlf;
  Print(c, k.cyan + "File may be off line," + crlf + k.bright_white +
               "Do You Wish to Attempt To Retrieve File from Tape Drive Y/N ? ");
  const std::string key = UpperCased(GetKey(c));
  NewLines(c, 1);
  if (key != "Y") return;
  // The never-offered rule is tested here as well, so it holds whatever the caller of this
  // function checked before.
  if (IsNeverOffered(name) || !Listed(d, name)) {
    Print(c, crlf + k.bright_red + "File not Listed in directory!" + crlf);
    return;
  }
  NewLines(c, 1);
  Print(c, k.bright_cyan + "File Restoration will take a few minutes...Please be patient...");
  NewLines(c, 1);
  const WallTime now = c.clock->Now();
  WriteSystemLogLine(d, d.session.log_date + " " + HourMinute(now) + "  Attempted Tape Restore of " + name);
  // Noted before the tape runs, so a file that arrives is already named for the clean-up.
  AppendToLog(kRestoredList, name + "\r\n", kRestoredList);

  // The name stands where "F$" is, as one word: a plain name without
  // blanks, quotes, control bytes or a leading "-".
  std::string command = d.config.tape_command;
  // The added blank keeps the name apart from what follows: "restore F$/y" with GAME.ZIP becomes
  // "restore GAME.ZIP /y".
  ReplaceAll(command, "F$", name + " ");
  const CommandLine line(command);
  // A refused name or command still goes on to the file check below, which takes the name out of
  // the list again if the file is not there.
  if (name.find(' ') != std::string::npos || !IsPlainDosFileName(name) ||
      !ArgumentProblem(name, TextSource::kCaller).empty() || !line.ok()) {
    ShowLocal(c, "Tape command not run for " + name + "\r\n");
  } else {
    ExternalProgram tape;
    tape.command_line = line.Text();
    tape.attach = Attach::kLocalNoInput;
    RunExternal(c, tape);
  }
  ClearLocal(c);
  Print(c, k.cyan + "Returned from Tape Backup" + crlf);
  // The file's presence decides, not the result of the tape program. The caller then has to enter
  // the name again, as nothing is added to the download here.
  if (FileExists(d.config.tape_directory + name)) {
    Print(c, k.bright_cyan + "Re-Enter Filename, Restore Was successful" + crlf);
    d.library.restored_files_pending = true;
  } else {
    // Only this restore is forgotten: files restored before it in this
    // call are still waiting for their clean-up.
    Print(c, k.bright_red + "File not found on Tape!" + crlf);
    ForgetRestore(name);
  }
  HitEnter(c);
}

void CleanUpRestored(LibraryState& library, const std::string& tape_directory) {
  library.restored_files_pending = false;
  std::string host;
  std::string contents;
  bool exists = false;
  // Without a readable list there are no names to go by, so no restored file is deleted, just the
  // list if there is one.
  if (!ResolveDosPath(kRestoredList, &host).ok() || !ReadWholeFile(host, &contents, &exists).ok() || !exists) {
    DeleteFile(kRestoredList);
    return;
  }
  for (std::string_view line : SplitLines(contents, kMaxRestoredNames)) {
    const std::string name = Trim(line);
    // Each line is tested again before it is joined to the directory, so one with a drive or
    // directory part deletes nothing.
    if (IsPlainDosFileName(name)) DeleteFile(tape_directory + name);
  }
  DeleteFile(kRestoredList);
}

}  // namespace qelmo

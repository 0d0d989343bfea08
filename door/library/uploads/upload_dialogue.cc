/*
 * Holds the messages and questions a caller sees while an upload is processed. Each method wraps
 * its output in a lambda given to the batch's Talk, which decides whether it runs; a method that
 * returns an answer therefore sets the fallback first and lets the lambda overwrite it. The
 * console, colours, line end and batch are held by reference and must outlive the object.
 */
#include "door/library/uploads/upload_dialogue.h"

#include "common/terminal_text.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/library/uploads/upload_names.h"

namespace qelmo {

void UploadDialogue::NotReceived() {
  batch_.Talk([&] {
    NewLines(c_, 1);
    Print(c_, k_.bright_red + "File Not Recieved...");
    HitEnter(c_);
  });
}

void UploadDialogue::FileDone() {
  batch_.Talk([&] { NewLines(c_, 1); });
}

// Needs no key, unlike the messages that end in HitEnter; processing goes straight on.
void UploadDialogue::StoredAs(const std::string& safe) {
  batch_.Talk([&] {
    NewLines(c_, 1);
    Print(c_, k_.bright_red + "That file name cannot be listed; your file is stored as " + k_.bright_white + safe);
    NewLines(c_, 1);
  });
}

void UploadDialogue::CheckStarts(const std::string& name) {
  batch_.Talk([&] {
    NewLines(c_, 1);
    // Such files are kept for the sysop (renamed, or left unlisted), so the
    // caller is not told they are deleted.
    Print(c_, k_.bright_cyan + "Scanning Uploads for Virus and Converting Archives," + crlf_ + k_.bright_red +
                  "Infected or Corrupted Files will not be Listed!");
    NewLines(c_, 2);
    Print(c_, k_.bright_cyan + "Checking " + name + k_.bright_red + "...Please be Patient");
    NewLines(c_, 1);
  });
}

void UploadDialogue::HeldForSysop(const std::string& name) {
  batch_.Talk([&] {
    Print(c_, k_.bright_cyan + "  Could not check " + k_.bright_white + name + k_.bright_red + " Held for the Sysop!");
    NewLines(c_, 1);
    HitEnter(c_);
  });
}

void UploadDialogue::VirusFound(const std::string& name) {
  batch_.Talk([&] {
    Print(c_, "Virus Detected in " + k_.bright_white + name + k_.bright_red + " File Renamed!");
    NewLines(c_, 1);
    HitEnter(c_);
  });
}

void UploadDialogue::DamagedArchive(const std::string& name) {
  batch_.Talk([&] {
    Print(c_, k_.bright_cyan + "  Corrupted Archive " + k_.bright_white + name + k_.bright_red + " Check Upload!");
    NewLines(c_, 1);
    HitEnter(c_);
  });
}

void UploadDialogue::NoVirus() {
  batch_.Talk([&] {
    Print(c_, k_.bright_cyan + "No Virus Detected in this File!");
    NewLines(c_, 1);
  });
}

void UploadDialogue::AlreadyOnBoard(const std::string& name, const std::string& shown) {
  batch_.Talk([&] {
    // An empty `shown` leaves out the " as ..." part, so the caller learns that a copy exists but
    // not where.
    Print(c_, k_.bright_red + name + ": already on the board" + (shown.empty() ? std::string() : " as " + shown));
    NewLines(c_, 1);
    HitEnter(c_);
  });
}

bool UploadDialogue::WantsPrivate() {
  // This answer stands when Talk does not run the lambda: the upload stays public.
  bool wanted = false;
  batch_.Talk([&] {
    NewLines(c_, 1);
    Print(c_, k_.cyan + "Is this a Private upload for Sysop Only? Y/N>");
    const std::string key = GetKey(c_);
    // Only Y or y counts as yes; any other key, Enter included, means a public upload.
    wanted = key == "Y" || key == "y";
    // The key is echoed with control bytes dropped, so that an escape or Enter cannot move the
    // cursor.
    Print(c_, TerminalText(key, {.drop_controls = true}));
    NewLines(c_, 1);
  });
  return wanted;
}

void UploadDialogue::ArchiveDescription(const std::string& name, const std::vector<std::string>& lines) {
  batch_.Talk([&] {
    NewLines(c_, 1);
    Print(c_, k_.bright_cyan + "Description For " + k_.bright_white + name + k_.bright_cyan +
                  " taken from the archive:");
    // The line break comes before each line because the heading above ends without one; an empty
    // line thus still shows as a blank row.
    for (const std::string& line : lines) {
      NewLines(c_, 1);
      Print(c_, k_.bright_white + line);
    }
    NewLines(c_, 1);
  });
}

std::string UploadDialogue::Description(const std::string& name) {
  // Stays empty if the lambda is not run, which is the one way the caller of this method gets "".
  std::string description;
  batch_.Talk([&] {
    NewLines(c_, 1);
    do {
      // Flushed before every attempt, so keys typed ahead, or left over from the last try, do not
      // answer the prompt.
      FlushInput(c_);
      // Cleaned before the test below, so an answer of nothing but blanks or control bytes is
      // asked for again.
      description = CleanDescription(
          InputLine(c_, k_.bright_white + "Enter Description For " + ListNameField(name) + crlf_, k_.white_on_blue, 79));
    } while (description.empty());
  });
  return description;
}

void UploadDialogue::ListedAlready() {
  batch_.Talk([&] {
    NewLines(c_, 1);
    Print(c_, k_.bright_red + "That file is listed already; it was received, thank you.");
    NewLines(c_, 1);
  });
}

void UploadDialogue::NotListed(const std::string& name) {
  batch_.Talk([&] {
    NewLines(c_, 1);
    Print(c_, k_.bright_red + "Sorry, " + name + " could not be listed; the Sysop has been told.");
    NewLines(c_, 1);
  });
}

}  // namespace qelmo

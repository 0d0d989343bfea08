/*
 * Runs a full-screen form over the 25 lines of a configuration file, held as one array of strings
 * from load to save. A static table ties each file line to its label, screen cells, allowed
 * characters and help, and drawing, padding and editing all walk that table. Control alternates
 * between asking for a name and editing that file, until the edit loop asks for the main menu or
 * no name is given. EditField never changes a value's length, so values are padded before they are
 * edited and trimmed before they are saved.
 */
#include "editor/door_form.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/door_config.h"
#include "common/status.h"
#include "common/text_util.h"
#include "editor/edit_field.h"
#include "editor/editor_files.h"
#include "editor/getfield.h"
#include "editor/notice.h"

namespace qelmo {
namespace {

constexpr int kLabelAttr = 31;
constexpr int kValueAttr = 30;
constexpr int kFrameAttr = 27;
constexpr int kHelpAttr = 29;
constexpr int kKeyLineAttr = 116;

constexpr std::string_view kAny = "";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kTime = "0123456789:";
constexpr std::string_view kSwitch = "EDed";
constexpr std::string_view kFlag = "abcdxABCDX12345678";

struct DoorField {
  int line;  // 1-25, the file line
  std::string_view label;
  int label_row, label_column, value_row, value_column;
  int width;  // nominal edit width; 0: as loaded
  std::string_view allowed;
  // Applied to the whole value after EditField returns, so a lower-case letter can be typed and is
  // changed when the field is left.
  bool upper;
  std::string_view help;
  // Blanks written around the help text; they place it and overwrite cells that the previous
  // field's help may have left.
  int spaces_before, spaces_after;
};

// In tab order.
constexpr std::array<DoorField, kDoorConfigLineCount> kFields = {{
    {1, "BBS Path: ", 3, 8, 3, 18, 25, kAny, false,
     "Enter Full path to System Directory", 15, 18},
    {24, "BBS Node: ", 4, 8, 4, 18, 0, kDigits, false,
     "Enter 1 if BBS Writes DORINFO1.DEF,2 for DORINFO2.DEF Etc...", 3, 3},
    {2, "BBS Name: ", 5, 8, 5, 18, 25, kAny, false, "Enter Your System Name", 22, 22},
    {3, "U/L Path: ", 7, 8, 7, 18, 26, kAny, false, "Enter Complete Upload Path", 20, 20},
    {4, "BBS Log: ", 9, 8, 9, 17, 27, kAny, false,
     "Enter Complete Path and name of BBS System Log", 10, 10},
    {5, "Zip View Program: ", 11, 8, 11, 26, 17, kAny, false,
     "  Enter the name of your Zip Veiwing program (Leave Blank if NONE)  ", 0, 0},
    {11, "Default Archive Extension: ", 13, 8, 13, 35, 3, kAny, false,
     "Enter Default File Archive Extension", 15, 15},
    {14, "Minimum Baud Rate: ", 15, 8, 15, 27, 5, kDigits, false,
     "Enter Minimum Baud Rate For File Transfers", 12, 4},
    {15, "D/L Hours Start: ", 17, 8, 17, 25, 5, kTime, false,
     "Enter DownLoad Hours (Do Not Span Midnight)", 12, 12},
    {16, "End: ", 17, 32, 17, 37, 5, kTime, false,
     "Enter DownLoad Hours (Do Not Span Midnight)", 12, 12},
    {19, "Tape: ", 19, 8, 19, 14, 0, kSwitch, true,
     "Enter [D]isable or [E]nable For Tape Drive Support)", 7, 10},
    {18, "Cmd: ", 20, 8, 20, 13, 62,
     kAny, false, "Enter the Command For your Tape Software (F$ is where file will be)", 0, 0},
    {6, "D/L Ratio Exempt Flag: ", 3, 45, 3, 68, 2, kFlag, true,
     " Flag(example D2 or XX if not used) To Be exempt from the D/L Ratio ", 0, 0},
    {21, "# of File Directories: ", 4, 45, 4, 68, 0, "23", false,
     "Enter # of File directories you want displayed on 1 line(2 or 3)", 1, 3},
    {7, "File Ratio K-1: ", 6, 45, 6, 61, 3, kDigits, false,
     "Enter the BBS File Ratio(Entering 10 will be a 10k to 1k Ratio)", 2, 1},
    {8, "D/L's Before Ratio Check: ", 7, 45, 7, 71, 3, kDigits, false,
     "Enter Number of D/L's before Ratio is Checked", 10, 10},
    {9, "Flag to Enable D/L's: ", 9, 45, 9, 67, 2, kFlag, true,
     "Flag to Enable D/L's to User(Example A1 or XX if not Used)", 4, 5},
    {22, "Flag to Enable U/L's: ", 10, 45, 10, 67, 2, kFlag, true,
     "Flag to Enable U/L's to User(Example A1 or XX if not Used)", 4, 5},
    {10, "Enable Virus Scan?: ", 12, 45, 12, 65, 0, kSwitch, true,
     "Enter [D]isable or [E]nable (McAffe SCAN.EXE must be in path!)", 2, 2},
    {12, "Enable Hot Keys: ", 13, 45, 13, 62, 0, kSwitch, true,
     "Enter [D]isable or [E]nable for Hot Key Support)", 9, 9},
    {23, "Private Files: ", 14, 45, 14, 60, 0, kSwitch, true,
     "Enter [D]isable or [E]nable for Private Uploads)", 9, 9},
    {25, "Dir: ", 15, 45, 15, 50, 25, kAny, false,
     "Enter Directory For Private Uploads (Must exist if enabled)", 4, 4},
    {13, "U/L Credit Multiplier: ", 16, 45, 16, 68, 3, kDigits, false,
     "Enter Upload Credit Time Multiplier 0=No Credit for Upload", 4, 4},
    {17, "Log Off From Qelmo?: ", 17, 45, 17, 66, 0, kSwitch, true,
     "Enter [D]isable or [E]nable to allow loggoff from within Qelmo)", 2, 2},
    {20, "Tape Directory: ", 19, 45, 19, 61, 12, kAny, false,
     "Enter Directory For Restored Tape Files to be Written To", 5, 5},
}};

// The download flag's line: padded each time its field is entered, not
// when the form is prepared.
constexpr int kDownloadFlagLine = 9;
// The start hour gets its colon when its field is left, the end hour when its field is entered.
constexpr int kStartTimeLine = 15;
constexpr int kEndTimeLine = 16;
constexpr int kFirstTab = 1;
// Must equal the number of entries in kFields, since tab - 1 indexes that table.
constexpr int kLastTab = 25;
constexpr int kUpFromFirstTab = 24;

using Lines = std::array<std::string, kDoorConfigLineCount>;

// Only lengthens: a loaded value longer than its nominal width stays whole and simply makes a
// longer field.
void PadTo(std::string& value, std::size_t width) {
  if (value.size() < width) value.append(width - value.size(), ' ');
}

// Fills all 25 lines, so the ones a short or missing file does not supply still hold a value.
void SetDefaults(Lines& lines) { lines = DoorConfigLines(DefaultDoorConfig()); }

// The lines the file has replace those in `lines`. Returns the file's
// bytes, or nothing when it is missing or cannot be read.
std::optional<std::string> Load(const std::string& name, Lines& lines) {
  std::string contents;
  bool exists = false;
  if (!LoadEditorFile(name, &contents, &exists).ok() || !exists) return std::nullopt;
  std::vector<std::string> read = ReadConfigLines(contents);
  // A short file replaces only the front of the array: with 20 lines read, lines[20] to lines[24]
  // keep what they held.
  for (std::size_t i = 0; i < read.size(); ++i) lines[i] = std::move(read[i]);
  return contents;
}

// What makes a loaded file one the editor must not save over without a
// copy: the door would refuse it (fewer than 25 lines, a number out of
// range and the like), or a save would drop what it holds after line 25
// (blanks and a DOS end-of-file mark aside). Empty when it is sound, or
// holds nothing but blanks.
std::string ConfigProblem(std::string_view contents) {
  constexpr std::string_view kBlank = " \t\r\n\x1a";
  if (contents.find_first_not_of(kBlank) == std::string_view::npos) return {};  // nothing to lose
  DoorConfig config;
  if (const Status status = ReadDoorConfig(contents, &config); !status.ok()) return status.ToString();
  const std::vector<std::string_view> lines = SplitLines(contents, kDoorConfigLineCount);
  const std::string_view last = lines.back();
  std::size_t rest = static_cast<std::size_t>(last.data() + last.size() - contents.data());
  if (rest < contents.size() && contents[rest] == '\r') ++rest;
  if (rest < contents.size() && contents[rest] == '\n') ++rest;
  if (contents.find_first_not_of(kBlank, rest) != std::string_view::npos) {
    return "more than 25 lines; what follows line 25 is not saved";
  }
  return {};
}

// Gives the fields their edit width, since EditField can only fill cells the value already has: a
// ratio of "10" with width 3 becomes "10 ". Fields of width 0 keep their loaded length, so a node
// number loaded as "1" offers one cell. Needed again after each trim or reload.
void Pad(Lines& lines) {
  for (const DoorField& f : kFields) {
    std::string& value = lines[f.line - 1];
    if (f.width > 0) {
      if (f.line != kDownloadFlagLine) PadTo(value, static_cast<std::size_t>(f.width));
    } else {
      // A line shown as loaded that is empty would have no cell to type in.
      PadTo(value, 1);
    }
  }
}

void DrawFrame(Editor& editor, const std::string& name) {
  WriteBackdrop(editor.screen);
  DrawBox(editor.screen, 2, 5, 22, 75, kFrameAttr, 2, 1);
  PutText(editor.screen, "[ The Qelmo Configuration File ]", 2, 21, kFrameAttr);
  if (!name.empty()) PutText(editor.screen, "[ Editing : " + name + " ]", 22, 30, kFrameAttr);
}

// Must follow DrawFrame, whose backdrop and box would otherwise be painted over the fields.
void Draw(Editor& editor, const Lines& lines) {
  for (const DoorField& f : kFields) {
    PutText(editor.screen, f.label, f.label_row, f.label_column, kLabelAttr);
    PutText(editor.screen, lines[f.line - 1], f.value_row, f.value_column, kValueAttr);
  }
  PutText(editor.screen,
          " [F8]-Quit  [F9]-Abort  [F10]-Save  [PgDn]-Last  [PgUp]-First  [Arrows]-Up/Down ", 25, 1,
          kKeyLineAttr);
}

// Overwrites the third character and moves nothing: "08.00" becomes "08:00". Values under three
// characters are left alone.
void SetThirdToColon(std::string& value) {
  if (value.size() >= 3) value[2] = ':';
}

// Asks for the file name; empty when the sysop gave none.
std::string AskFileName(Editor& editor) {
  DrawFrame(editor, "");
  OpenWindow(editor.screen, 10, 15, 14, 53, 47, 2, 1);
  PutText(editor.screen, "[ Enter Configuration File Name ]", 10, 18, 47);
  GetFieldRequest request;
  request.row = 12;
  request.column = 28;
  // The same 12 characters that ConfigFileName keeps at most.
  request.length = 12;
  request.type = "x";
  request.fill_code = 176;
  request.foreground = 15;
  request.background = 1;
  request.final_foreground = 15;
  request.final_background = 2;
  request.start_insert = 0;
  request.sound_on = 1;
  request.initial_text = "Qelmo.cnf";
  std::string name, exit_key;
  // The exit key is not looked at, so Esc with the suggested name still in the field opens that
  // file like Enter does.
  GETFIELD(editor, request, &name, &exit_key);
  // Leaves the window open; RunEditor drops saved windows before it shows the menu again.
  if (name.empty()) return name;
  CloseWindow(editor.screen);
  return ConfigFileName(name);
}

enum class FormEnd { kMainMenu, kAskAgain };

// Edits one file until F8, F9 or a damaged file that could not be dealt with ends it. The lines
// are local, so leaving with F8 or F9 discards whatever was not saved with F10.
FormEnd EditForm(Editor& editor, const std::string& name) {
  Lines lines;
  SetDefaults(lines);
  const std::optional<std::string> loaded = Load(name, lines);
  Pad(lines);
  DrawFrame(editor, name);
  Draw(editor, lines);
  if (loaded) {
    // A damaged file is kept as it is before F10 can write over it.
    if (const std::string problem = ConfigProblem(*loaded); !problem.empty()) {
      std::vector<std::string> notes = KeepDamaged(editor, name, *loaded, problem);
      // Without notes the form ends here, before F10 can be reached.
      if (notes.empty()) return FormEnd::kMainMenu;
      notes.push_back("F10 saves what the form shows (defaults for the lines it lacks).");
      ShowNoticeLines(editor, notes);
    }
  }
  int tab = kFirstTab;
  for (;;) {
    const DoorField& f = kFields[tab - 1];
    std::string& value = lines[f.line - 1];
    if (f.line == kDownloadFlagLine) PadTo(value, 2);
    if (f.line == kEndTimeLine) SetThirdToColon(value);
    PutText(editor.screen,
            std::string(f.spaces_before, ' ') + std::string(f.help) +
                std::string(f.spaces_after, ' '),
            21, 7, kHelpAttr);
    // The count 20 lets table entries 0 to 20 end editing, which is Esc through F10, as
    // exit_key::F(10) is 20. A smaller count would cut off F10; the shifted function keys start at
    // 21 and stay outside.
    const int exit = EditField(editor, f.allowed, value, f.value_row, f.value_column,
                               MakeAttr(3, 0), 20);
    // Done before the exit key is acted on, so F10 pressed inside a field saves the upper-cased
    // value too.
    if (f.upper) UpperCase(value);
    if (f.line == kStartTimeLine) SetThirdToColon(value);

    if (exit == exit_key::kUp) {
      tab = tab == kFirstTab ? kUpFromFirstTab : tab - 1;
    } else if (exit == exit_key::F(8)) {
      ClearScreen(editor.screen);
      return FormEnd::kMainMenu;
    } else if (exit == exit_key::F(9)) {
      return FormEnd::kAskAgain;
    } else if (exit == exit_key::F(10)) {
      // Takes off the padding so that it does not reach the file; Pad below restores it for
      // editing.
      for (std::string& line : lines) line = Trim(line);
      // The reload makes the form show what the file now holds. When the save fails, the trimmed
      // edits stay in `lines` and are shown again for another try.
      if (SaveOrNotify(editor, name, WriteConfigLines(lines))) Load(name, lines);
      Pad(lines);
      DrawFrame(editor, name);
      Draw(editor, lines);
      tab = kFirstTab;
    } else if (exit == exit_key::kPgUp) {
      tab = kFirstTab;
    } else if (exit == exit_key::kPgDn) {
      tab = kLastTab;
    } else {
      // Each remaining exit key moves forward, Esc, Enter, Down and Shift+Tab alike, and wraps
      // from the last field to the first.
      tab = tab == kLastTab ? kFirstTab : tab + 1;
    }
  }
}

}  // namespace

std::string ConfigFileName(const std::string& typed) {
  std::string name = typed;
  // A dot anywhere in the name counts as an extension, so "A.B" stays as typed.
  if (name.find('.') == std::string::npos) name += ".CNF";
  // Cuts from the front, which preserves the extension: "ABCDEFGHIJKL" grows to 16 characters and
  // ends as "EFGHIJKL.CNF".
  if (name.size() > 12) name = name.substr(name.size() - 12);
  return name;
}

// F9 comes back round to the name prompt, and the next EditForm starts from the defaults again.
void RunDoorForm(Editor& editor) {
  for (;;) {
    const std::string name = AskFileName(editor);
    if (name.empty()) return;
    if (EditForm(editor, name) == FormEnd::kMainMenu) return;
  }
}

}  // namespace qelmo

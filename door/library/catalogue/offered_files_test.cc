/*
 * Runs IsNeverOffered over one table that sets names to be held back beside near misses that must
 * pass.
 */
#include "door/library/catalogue/offered_files.h"

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(IsNeverOfferedTest, DoorFilesDotFilesAndQuarantineNamesAreHeldBack) {
  struct Case {
    const char* name;
    bool never;
  };
  // The near misses sit one step outside a rule: "DORINFO.DEF" has no digits, "NOTES.V00" lies
  // below V01, "NOTES.V1" is a digit short and "NOTES.VIRX" a letter too long.
  const Case cases[] = {
      {"FILES.BBS", true},     {"files.bbs", true},      {"Files.Bak", true},     {"FILES.BBS   ", true},
      {".qelmo.lck", true},    {".qelmo-tmp.FILES.BBS.x1Y2z3", true},            {".hidden", true},
      {"DL.LST", true},        {"dl.bat", true},         {"S.BAT", true},         {"temp.lst", true},
      {"Download.log", true},  {"Uploads.log", true},    {"error.qx", true},      {"desc.qx", true},      {"EXITINFO.BBS", true},
      {"DORINFO1.DEF", true},  {"dorinfo12.def", true},  {"EVIL.EXE.VIR", true},  {"evil.exe.vir", true},
      {"EVIL.EXE.V01", true},  {"EVIL.EXE.V99", true},   {"README.VIR", true},    {"", true},
      // Ordinary files, listed or not.
      {"GAME.ZIP", false},     {"FILES.ZIP", false},     {"FILES.BB", false},     {"DORINFO.DEF", false},
      {"DORINFOX.DEF", false}, {"EVIL.EXE", false},      {"VIRUS.TXT", false},    {"NOTES.V00", false},
      {"NOTES.V1", false},     {"NOTES.VIRX", false},    {"DL.ZIP", false},       {"README", false},
  };
  // EXPECT lets the loop go on after a mismatch, so one run names each wrong entry.
  for (const Case& c : cases) EXPECT_EQ(IsNeverOffered(c.name), c.never) << c.name;
}

}  // namespace
}  // namespace qelmo

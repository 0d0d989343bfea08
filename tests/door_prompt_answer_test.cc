// End-to-end: a caller who answers a prompt the moment its text arrives
// keeps the answer. The real qelmo-ra on a fixture BBS; each answer is sent
// as soon as the text it answers has been read, with no pause, so a prompt
// that dropped typed-ahead keys after its text went out would swallow the
// answer and the door would wait on. The browser's prompt is met where the
// caller first sees it coming: its end-of-list line, and the tag status
// before the command line. In local mode the sysop's key at the menu
// after an outside program (the archive viewer) is taken too: the screen
// from before the program, with its old prompt, is not shown again ahead of
// the door's own next screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door/demo_bbs.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

struct Step {
  const char* wait;  // text that must arrive first
  std::string send;  // sent at once after it
};

struct Case {
  const char* name;
  bool graphics;
  int listed_files;  // in the utilities area; above 22 the browser also meets a full page
  std::vector<Step> steps;
};

// Hot keys on; the utilities area lists `files` files that are all there
// (and new since 01-01-00).
void WriteBbs(FixtureBbs& bbs, bool graphics, int files) {
  bbs.config[11] = "E";
  bbs.drop_lines[9] = graphics ? "1" : "0";
  bbs.Write();
  std::string list;
  for (int i = 1; i <= files; ++i) {
    const std::string name = std::string(i < 10 ? "FILE0" : "FILE") + std::to_string(i) + ".ZIP";
    list += name + "   [0] File number " + std::to_string(i) + "\r\n";
    bbs.dir().Write("FILES/UTILS/" + name, std::string(static_cast<size_t>(1000 + i), 'x'));
  }
  bbs.dir().Write("FILES/UTILS/FILES.BBS", list);
}

TEST(DoorPromptAnswerTest, AnAnswerSentTheMomentItsPromptArrivesIsTaken) {
  const std::vector<Case> cases = {
      {"new files: at the end-of-list line", true, 3,
       {{kPrompt, "N"}, {"Check For New Files From [", "01-01-00\r"}, {"End Of List.....", "Q"}, {kPrompt, "R"}}},
      {"new files: at the tag status", true, 3,
       {{kPrompt, "N"}, {"Check For New Files From [", "01-01-00\r"}, {"End Of List.....", ""}, {" RemTime:", "Q"},
        {kPrompt, "R"}}},
      {"new files, no graphics: at the end-of-list line", false, 3,
       {{kPrompt, "N"}, {"Check For New Files From [", "01-01-00\r"}, {"End Of List.....", "Q"}, {kPrompt, "R"}}},
      {"area list: at the end-of-list line", true, 3,
       {{kPrompt, "L"}, {kPrompt, "A"}, {"End of List...", "Q"}, {"File Directories", ""}, {kPrompt, "="},
        {kPrompt, "R"}}},
      {"area list: at the tag status", true, 3,
       {{kPrompt, "L"}, {kPrompt, "A"}, {"End of List...", ""}, {" RemTime:", "Q"}, {"File Directories", ""},
        {kPrompt, "="}, {kPrompt, "R"}}},
      {"area list: at the tag status of a full page", true, 30,
       {{kPrompt, "L"}, {kPrompt, "A"}, {"FILE01.ZIP", ""}, {" RemTime:", "Q"}, {"File Directories", ""},
        {kPrompt, "="}, {kPrompt, "R"}}},
      {"area list, no graphics: at the end-of-list line", false, 3,
       {{kPrompt, "L"}, {kPrompt, "A"}, {"End of List...", "Q"}, {"File Directories", ""}, {kPrompt, "="},
        {kPrompt, "R"}}},
      {"file-name search and its pause", true, 3,
       {{kPrompt, "S"}, {"Enter Filename to Search For >", "*.ZIP\r"}, {"Hit Enter To Continue...", "\r"},
        {kPrompt, "R"}}},
      {"keyword search and its pause", true, 3,
       {{kPrompt, "K"}, {"Enter String to Search For >", "number\r"}, {"Hit Enter To Continue...", "\r"},
        {kPrompt, "R"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureBbs bbs;
    WriteBbs(bbs, c.graphics, c.listed_files);
    DoorProcess door(bbs, DoorOptions{});
    bool answered = true;
    for (const Step& step : c.steps) {
      if (!door.WaitForText(step.wait)) {
        ADD_FAILURE() << "no \"" << step.wait << "\": the answer before it was lost\n" << door.raw();
        answered = false;
        break;
      }
      if (!step.send.empty()) door.Send(step.send);
    }
    if (answered) {
      EXPECT_EQ(door.WaitForExit(), 0) << door.raw();
    }
  }
}

TEST(DoorPromptAnswerTest, InLocalModeTheMenuAfterTheViewerTakesTheSysopsFirstKey) {
  TempDir demo;
  ASSERT_TRUE(MakeDemoBbs(demo, false));
  DoorOptions options;
  options.local_pty = true;  // the demo caller is on COM0: the sysop's terminal
  options.dszlog = demo.Path("c/BBS/DSZLOG.TXT");
  DoorProcess door(demo.Path("c"), demo.Path("c/BBS"), options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("V");
  ASSERT_TRUE(door.WaitForText("Archive to view")) << door.raw();
  door.Send("pkz204g\r");
  ASSERT_TRUE(door.WaitForText("Press Enter to return to Qelmo")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  ASSERT_TRUE(door.WaitForText("Returning to")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0);
}

}  // namespace
}  // namespace qelmo

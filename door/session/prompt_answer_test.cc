// The prompts that drop typed-ahead keys drop them before the prompt goes
// out: a caller who answers the moment the prompt arrives keeps the answer.
// Each answer here arrives as soon as its prompt has been written, so a
// purge after the prompt would swallow it and the door would wait for a key
// that never comes.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "door/library/downloads/completion.h"
#include "door/library/listings/area_directory.h"
#include "door/library/listings/file_list.h"
#include "door/library/listings/new_files.h"
#include "door/library/uploads/received_files.h"
#include "door/library/uploads/upload_request.h"
#include "door/library/uploads/upload_test_util.h"

namespace qelmo {
namespace {

using Answers = std::vector<std::pair<std::string, std::string>>;  // prompt text, answer

void AnswerAtOnce(FakeLink& link, const Answers& answers) {
  for (const auto& [prompt, answer] : answers) link.InputAfterSent(prompt, answer);
}

TEST(PromptAnswerTest, AnswerSentTheMomentThePromptArrivesIsKept) {
  struct Case {
    const char* name;
    bool graphics;
    Answers answers;
    // Runs the screen and says whether it ended as the answers ask.
    std::function<bool(LibraryHarness&)> run;
  };
  const auto one_area = [](LibraryHarness& t) {
    t.AddArea("A", "Area", "ONE.ZIP  one\r\n");
    t.AddFile("A/ONE.ZIP", 10);
  };
  const std::vector<Case> cases = {
      {"area directory", true, {{" Choice ", "="}},
       [&](LibraryHarness& t) {
         one_area(t);
         return ShowAreaDirectory(t.d).place == Place::kMainMenu;
       }},
      {"new files date", false, {{"Check For New Files From [05-31-24] >", "\r"}, {"C/R >", "Q"}},
       [&](LibraryHarness& t) {
         one_area(t);
         return ListNewFiles(t.d).place == Place::kMainMenu;
       }},
      {"plain listing", false, {{"C/R >", "Q"}},
       [&](LibraryHarness& t) {
         one_area(t);
         return ListArea(t.d, 1).kind == ListStep::Kind::kToDirectory;
       }},
      {"graphics listing", true, {{"C/R\x1b[0;1;35m >", "Q"}},
       [&](LibraryHarness& t) {
         one_area(t);
         return ListArea(t.d, 1).kind == ListStep::Kind::kToDirectory;
       }},
      // The browser's own lead-in: the end-of-list line and the tag status
      // show before its command line does.
      {"new files end of list", true, {{"Check For New Files From [", "\r"}, {"End Of List.....", "Q"}},
       [&](LibraryHarness& t) {
         one_area(t);
         return ListNewFiles(t.d).place == Place::kMainMenu;
       }},
      {"new files tag status", true, {{"Check For New Files From [", "\r"}, {" RemTime:", "Q"}},
       [&](LibraryHarness& t) {
         one_area(t);
         return ListNewFiles(t.d).place == Place::kMainMenu;
       }},
      {"listing end of list", true, {{"End of List...", "Q"}},
       [&](LibraryHarness& t) {
         one_area(t);
         return ListArea(t.d, 1).kind == ListStep::Kind::kToDirectory;
       }},
      {"plain listing end of list", false, {{"End of List...", "Q"}},
       [&](LibraryHarness& t) {
         one_area(t);
         return ListArea(t.d, 1).kind == ListStep::Kind::kToDirectory;
       }},
  };
  for (const Case& c : cases) {
    LibraryHarness t(c.graphics);
    AnswerAtOnce(*t.h.link_ptr, c.answers);
    bool ended_as_asked = false;
    try {
      ended_as_asked = c.run(t);
    } catch (...) {  // a lost answer: the door waited until it hung up
    }
    EXPECT_TRUE(ended_as_asked) << c.name << "\n" << t.Sent();
  }
}

TEST(PromptAnswerTest, UploadNamesAndStartKeySentAtOnceAreKept) {
  UploadHarness u;
  u.d.session.upload_allowed = true;
  u.d.config.archive_extension = "ZIP";
  u.d.library.protocols.upload_protocols = {{"Z", "Zmodem", 30, "qelmo-xfer rz -b", "D", 95}};
  u.Keys("Z");
  AnswerAtOnce(*u.lib.h.link_ptr, {{"Enter Filename # 1 >", "NEW1\r"},
                                   {"Enter Filename # 2 >", "\r"},
                                   {"Hit enter to start your Upload...or <", "A"}});
  EXPECT_EQ(UploadRequest(u.d, TransferSides{DownloadSide(), UploadSide()}).place, Place::kMainMenu);
  const std::string sent = u.Sent();
  EXPECT_NE(sent.find("Enter Filename # 2 >"), std::string::npos) << sent;
  EXPECT_NE(sent.find(">bort...A"), std::string::npos) << sent;  // the start key, echoed
  EXPECT_TRUE(u.lib.h.runner.calls.empty());
}

}  // namespace
}  // namespace qelmo

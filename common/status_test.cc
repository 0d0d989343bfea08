/*
 * Checks the states a Status can be in and what a Result makes of them. A table puts each way of
 * building a Status through the same set of queries. AtLine is then shown to give a changed copy,
 * and a Result is followed from holding a value, through changing it in place and moving it out,
 * to being built from a failure instead.
 */
#include "common/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmo {
namespace {

TEST(StatusTest, EachKindSaysWhatItIs) {
  struct Case {
    Status status;
    bool ok, end_of_data, error;
    std::string reason;
    DosCode code;
    std::string text;
  };
  // Each row sets exactly one of ok, end_of_data and error. End of data has kDosOk as its code, so
  // dos_code() alone does not tell it from success.
  const Case cases[] = {
      {Status::Ok(), true, false, false, "", kDosOk, "ok"},
      {Status(), true, false, false, "", kDosOk, "ok"},
      {Status::EndOfData(), false, true, false, "end of data", kDosOk, "end of data"},
      {Status::Error("bad item"), false, false, true, "bad item", kDosGeneralFailure, "bad item"},
      {Status::Error("bad item", 7), false, false, true, "bad item", kDosGeneralFailure, "bad item (line 7)"},
      {Status::DosError(kDosAccessDenied, "locked"), false, false, true, "locked", kDosAccessDenied, "locked"},
      // No error stands for "no error": a caller that tests dos_code() still sees a failure.
      {Status::DosError(kDosOk, "odd"), false, false, true, "odd", kDosGeneralFailure, "odd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.status.ok(), c.ok);
    EXPECT_EQ(c.status.end_of_data(), c.end_of_data);
    EXPECT_EQ(c.status.error(), c.error);
    EXPECT_EQ(c.status.reason(), c.reason);
    EXPECT_EQ(c.status.dos_code(), c.code);
    EXPECT_EQ(c.status.ToString(), c.text);
  }
}

TEST(StatusTest, AtLineKeepsEverythingElse) {
  const Status original = Status::DosError(kDosLockViolation, "held");
  const Status moved = original.AtLine(12);
  EXPECT_EQ(moved.line(), 12);
  EXPECT_EQ(original.line(), 0);
  EXPECT_TRUE(moved.error());
  EXPECT_EQ(moved.reason(), "held");
  EXPECT_EQ(moved.dos_code(), kDosLockViolation);
}

TEST(ResultTest, HoldsAValueOrTheReasonThereIsNone) {
  Result<std::vector<int>> value = std::vector<int>{1, 2};
  ASSERT_TRUE(value.ok());
  EXPECT_TRUE(value.status().ok());
  EXPECT_EQ(value->size(), 2u);
  value->push_back(3);
  EXPECT_EQ(*value, (std::vector<int>{1, 2, 3}));
  // Moving the Result lets the vector be taken out of it, so `value` is not read again below.
  const std::vector<int> taken = std::move(value).value();
  EXPECT_EQ(taken.size(), 3u);

  const Result<std::vector<int>> none = Status::DosError(kDosFileNotFound, "no such file");
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(none.status().reason(), "no such file");
  EXPECT_EQ(none.status().dos_code(), kDosFileNotFound);
}

}  // namespace
}  // namespace qelmo

// What a transfer's batch keeps and raises.
#include "door/library/transfer/transfer_batch.h"

#include <gtest/gtest.h>

#include "common/dos_code.h"
#include "door/console/door_exit.h"

namespace qelmo {
namespace {

// The throw is needed because KeepSessionEnd takes the exception being handled; called outside a
// handler it would find none.
void Ends(TransferBatch& batch, int code) {
  try {
    throw DoorEnded{code};
  } catch (const DoorEnded&) {
    batch.KeepSessionEnd();
  }
}

// The same for KeepError, with a DoorError in flight.
void Fails(TransferBatch& batch, RunTimeCode code) {
  try {
    throw DoorError(code);
  } catch (const DoorError&) {
    batch.KeepError();
  }
}

// The counter reaches 2, not 3: the talk that ends the session has already counted itself when it
// throws, and the one after it is never run.
TEST(TransferBatchTest, TalkStopsForGoodOnceTheSessionHasEnded) {
  TransferBatch batch(TransferBatch::Raises::kSessionEndFirst);
  int said = 0;
  EXPECT_TRUE(batch.Talk([&] { ++said; }));
  EXPECT_FALSE(batch.CallerGone());
  EXPECT_FALSE(batch.Talk([&] {
    ++said;
    throw DoorEnded{kExitNormal};
  }));
  EXPECT_TRUE(batch.CallerGone());
  EXPECT_FALSE(batch.Talk([&] { ++said; }));
  EXPECT_EQ(said, 2);
  EXPECT_THROW(batch.Finish(), DoorEnded);
  batch.Finish();  // forgotten once raised
}

// Two of each kind are kept with different codes, so the test shows both which kind is raised and
// that the earlier one survived: exit code 7 rather than 8, file not found rather than disk full.
TEST(TransferBatchTest, FinishRaisesInTheOrderTheBatchWasMadeWith) {
  for (const auto raises : {TransferBatch::Raises::kSessionEndFirst, TransferBatch::Raises::kErrorFirst}) {
    TransferBatch batch(raises);
    Fails(batch, kErrFileNotFound);
    Fails(batch, kErrDiskFull);  // only the first error is kept
    Ends(batch, 7);
    Ends(batch, 8);
    bool ended_first = false;
    try {
      batch.Finish();
    } catch (const DoorEnded& e) {
      ended_first = true;
      EXPECT_EQ(e.exit_code, 7);
    } catch (const DoorError& e) {
      EXPECT_EQ(e.code(), kErrFileNotFound);
    }
    EXPECT_EQ(ended_first, raises == TransferBatch::Raises::kSessionEndFirst);
    batch.Finish();  // both forgotten
  }
}

TEST(TransferBatchTest, OnlyTheFirstFileIsTheFirst) {
  TransferBatch batch(TransferBatch::Raises::kErrorFirst);
  EXPECT_TRUE(batch.FirstFile());
  EXPECT_FALSE(batch.FirstFile());
}

}  // namespace
}  // namespace qelmo

// The demo BBS (demo/make_demo.py) written into a test's directory, as the
// end-to-end tests run the door on it.
#ifndef QELMO_TESTS_SUPPORT_DOOR_DEMO_BBS_H_
#define QELMO_TESTS_SUPPORT_DOOR_DEMO_BBS_H_

#include <gtest/gtest.h>

#include "tests/support/door/door_harness.h"
#include "tests/support/temp_dir.h"

namespace qelmo {

// Writes the demo BBS as shipped with drive C: at `demo`/c (its door
// directory c/BBS), its content index built by this build's qelmo-index. With `caller_on_line` the demo caller's drop file names
// COM1 instead of the local keyboard (COM0).
::testing::AssertionResult MakeDemoBbs(const TempDir& demo, bool caller_on_line);

// The options for the demo caller on a line: the demo's DSZLOG and drive C:.
DoorOptions DemoCallerOptions(const TempDir& demo);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_DOOR_DEMO_BBS_H_

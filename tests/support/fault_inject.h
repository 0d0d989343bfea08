// Injected write failures for the end-to-end tests: a small LD_PRELOAD
// library (tests/support/preload/qelmo_fault_inject.cc, built as
// qelmo_fault_inject.so) that makes one chosen system call of the program
// it is loaded into fail with a chosen errno, so a test can watch the real
// door meet a full disk or a failing one at exactly that step.
//
// Driven by two environment variables, read once when the library loads and
// then removed from the environment, so the programs the door starts never
// inject anything (they load the library, inert):
//
//   QELMO_FAULT         rule[;rule...]   rule = kind:pattern:count:error
//     kind     write   write, pwrite, pwritev, pwritev2, writev, and a
//                      FICLONE ioctl (a copy made by sharing blocks);
//              fsync   fsync, fdatasync;
//              rename  rename, renameat, renameat2 (either name matching).
//     pattern  an fnmatch glob, any case, on the file's base name, or on
//              the whole path when it holds a "/". A descriptor's name is
//              its /proc/self/fd link; only regular files and directories
//              count, never the caller's line or a pipe.
//     count    N   only the Nth matching call of that kind fails;
//              N+  the Nth and every later one fail (a disk refusing all).
//     error    ENOSPC, EIO, EDQUOT, EROFS, EACCES, EPERM, or a number;
//              or "short": the call (write or pwrite) writes half of its
//              bytes and returns that count, and the next matching call
//              fails with ENOSPC (a disk filling up half-way through).
//   QELMO_FAULT_REPORT  a file that gets one line per failed call,
//                      "kind path errno" ("kind path short" for a cut
//                      write), so a test can check that the fault it asked
//                      for did happen.
//   QELMO_FAULT_ARM     a path: calls are counted only while it exists, so
//                      a test can start counting once the door is waiting
//                      at a known point (the menu), past its start-up.
//
// A failed call writes, syncs or renames nothing. Only calls that go through
// the dynamic symbols are seen (glibc's own internal calls, e.g. inside
// mkostemp or fclose, are not). Under AddressSanitizer the sanitizer's own
// interceptors run first and reach these through RTLD_NEXT, so the library
// works in the sanitizer build too; it is built without sanitizer flags,
// since it is also loaded into the door's non-sanitized children.
#ifndef QELMO_TESTS_SUPPORT_FAULT_INJECT_H_
#define QELMO_TESTS_SUPPORT_FAULT_INJECT_H_

#include <string>
#include <utility>
#include <vector>

namespace qelmo {

// The built library's path.
std::string FaultInjectLibrary();

// The variables that load the library into a door and inject `rule`
// (QELMO_FAULT's syntax), reporting to `report_path`, counting only while
// `arm_path` exists (counting from the start when empty); for
// DoorOptions::environment.
std::vector<std::pair<std::string, std::string>> FaultEnvironment(const std::string& rule,
                                                                  const std::string& report_path,
                                                                  const std::string& arm_path = "");

// The report's lines (empty when no call failed or there is no report).
std::vector<std::string> InjectedFaults(const std::string& report_path);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_FAULT_INJECT_H_

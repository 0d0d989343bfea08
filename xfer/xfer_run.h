// qelmo-xfer: runs an lrzsz protocol driver on the caller's link and writes
// the transfer log the door reads (doc/transfer-log.md) to the file named by
// DSZLOG: "z" sent whole, "Z" received whole and stored, "E" failed, skipped
// or refused. Without DSZLOG nothing is logged; the exit code still tells.
//
// Results come from the driver's report on its standard error
// (driver_report.h), never from what the sender claims: a file counts only
// when the driver reported it through to its end, and a received file only
// as it is on disk (receive_store.h with a NAME, batch_receive.h without).
// One driver run serves the whole batch, since lrzsz ends its session after
// one batch. The report is copied to the local side, never to the link.
//
// Exit code: the driver's own (0; 1 some files failed; 128 protocol failure;
// 128 + N signal N), turned into 1 when the driver said 0 but a file failed,
// was refused or could not be logged, or when a NAME got no file. 2 for a
// command line the adapter cannot carry out (nothing transferred), 127 when
// the driver cannot be started.
#ifndef QELMO_XFER_XFER_RUN_H_
#define QELMO_XFER_XFER_RUN_H_

#include <string>
#include <vector>

namespace qelmo {

// `words` are the adapter's arguments after its own name.
int RunXfer(const std::vector<std::string>& words);

}  // namespace qelmo

#endif  // QELMO_XFER_XFER_RUN_H_

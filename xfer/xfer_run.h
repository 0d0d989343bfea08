// qelmo-xfer: runs an lrzsz protocol driver on the caller's link and writes
// the transfer log the door reads (common/transfer_log.h) to the file named
// by DSZLOG, one line per file: "z" sent whole, "Z" received whole and
// stored, "E" failed, skipped or refused. Without DSZLOG nothing is logged;
// the exit code still tells.
//
// Results come from the driver's own report on its standard error, read as
// it runs (xfer/driver_report.h), in one driver run for the whole batch:
// lrzsz ends its session after one batch, so a caller's receiver would not
// take a second run, and batch mode keeps its speed. The driver runs with
// LC_ALL=C so the report is in the wording it is read in; the report is also
// copied to the adapter's own standard error (the door's local side), never
// to the link.
//
// Sending: every file is checked first (a regular file with a name a log
// line can hold); the ones that fail are not handed to the driver and are
// logged "E". A file is "z" only when the driver announced it, in argument
// order, and reported it through to its end; its count is its size on disk.
//
// Receiving with a NAME: the driver writes into a private directory
// (xfer/receive_store.h); the first file the sender offers is stored under
// NAME whatever the sender called it, every further one is refused, and an
// existing NAME is never replaced (all files are refused when it exists at
// the start). Receiving without a name (a batch): the driver runs in a
// flat private directory in its restricted mode (ZMODEM_RESTRICTED), and
// what it left there is judged on disk and moved into the current
// directory without ever replacing anything (xfer/batch_receive.h): a file
// is "Z", under the name it was stored as, only when it is a regular file
// with a plain name that the driver reported whole at its size on disk;
// everything else is removed and logged "E".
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

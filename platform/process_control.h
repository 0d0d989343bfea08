// Starting one program and waiting for it.
//
// Attach::kLocal: the child inherits stdin/stdout/stderr. Attach::kCaller:
// stdin and stdout are the caller's descriptor (made blocking while the child
// runs, restored afterwards); stderr stays the door's. No other descriptor
// reaches a child. The door blocks in waitpid meanwhile, with SIGINT and
// SIGQUIT ignored (as system() does); the child starts with default signal
// dispositions and an empty signal mask.
#ifndef QELMO_PLATFORM_PROCESS_CONTROL_H_
#define QELMO_PLATFORM_PROCESS_CONTROL_H_

#include <string>
#include <vector>

#include "platform/command_runner.h"

namespace qelmo {

// Starts `host_path` with `argv` (argv[0] included) and waits. Returns the
// exit code, 128 + signal, or -1 when it could not be started (errno kept).
int SpawnAndWait(const std::string& host_path, const std::vector<std::string>& argv, Attach attach,
                 int caller_fd);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_PROCESS_CONTROL_H_

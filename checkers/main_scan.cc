// scan FILE [/NOMEM]: scans one uploaded file for viruses with ClamAV
// (clamd or clamscan).
// Exit 0 clean, 1 virus found (file renamed), 2 not checked. See
// checkers/scan_program.h; the command line as checker_main.h takes it.
#include <string>
#include <vector>

#include "checkers/checker_main.h"
#include "checkers/scan_program.h"

namespace {

// A raw string, so line breaks and column alignment reach the reader as typed. The behaviour it
// describes lives elsewhere: RunScanProgram returns the exit codes and ScratchDirectory reads
// TMPDIR, taking it only when it is an absolute path. A change there has to be repeated here.
constexpr char kHelp[] = R"(Scans one uploaded file for viruses with ClamAV, as the door's upload check
runs it ("Scan.exe" in the door's s.bat finds this program beside the door):
through a running clamd when one answers, else with clamscan. FILE is a DOS
path through the drive map, a host path, or a name in the current directory,
matched without regard to case; it must be a regular file. An archive in it,
wherever a tool would find one, is first listed, tested and unpacked (as zzap
does), and FILE is scanned together with everything unpacked from it. An
infected file is renamed (NAME.EXT.VIR style) and left for the sysop.
Messages go to stderr, the sysop's side.

Options:
  /NOMEM         accepted for the old scanner's sake; nothing to do here
  --help         this text
  --version      the program's version
A word starting with a single "-" is a file name.

Environment:
  QELMO_CLAMD_SOCKET  clamd to check through: its socket (an absolute path)
                   or tcp:HOST:PORT; "none": clamscan always. Unset: Debian's
                   /run/clamav/clamd.ctl, unless QELMO_CLAMAV_DB is set. A
                   clamd that does not answer PING: clamscan, and said so
  QELMO_CLAMAV_DB  ClamAV database (a directory or a .cvd/.ndb/... file) for
                   clamscan; unset: ClamAV's own, kept by freshclam (clamd
                   always uses its own)
  QELMO_DRIVE_X    host directory of DOS drive X:
  TMPDIR           where unpacked data is kept during the check (else /tmp)
  PATH             where clamscan and the archive tools are found

Exit codes:
  0  clean
  1  a virus was found; the file has been renamed
  2  not checked: no such file, an archive encrypted, damaged or past a
     bound, clamd failing during the check or past a limit of its own, no
     clamscan, no virus database, clamscan failed, or a usage error
)";

// Filled by position: name, usage line and help, then the switches, then a hook that edits the
// words, then the function that does the work. scan needs no hook, where zzap uses one to take out
// /D:OUT. RunScanProgram parses with a "NOMEM" list of its own, so a new switch must be added in
// both places.
const qelmo::CheckerProgram kProgram = {
    {"scan", "scan FILE [/NOMEM]", kHelp}, {"NOMEM"}, nullptr, qelmo::RunScanProgram};

}  // namespace

// CheckerMain's result becomes the exit status, by which the door decides on the upload.
int main(int argc, char** argv) { return qelmo::CheckerMain(kProgram, argc, argv); }

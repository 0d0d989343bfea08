// zzap FILE [/V]: tests one uploaded archive, and with /V scans it for
// viruses. Exit 0 passed, 1 virus found (file renamed), 2 damaged or not
// checked. zzap FILE /D:OUT writes the description file it carries to OUT.
// See checkers/zzap_program.h; the command line as checker_main.h takes it.
#include <string>
#include <vector>

#include "checkers/checker_main.h"
#include "checkers/zzap_program.h"

namespace {

constexpr char kHelp[] = R"(Tests one uploaded archive with the matching tool, as the door's upload check
runs it for archive names ("Zzap.exe" in the door's s.bat finds this program
beside the door). The kind comes from the file's content: ZIP (unzip), 7z
(7z), LZH/ICE (lha), ARJ (arj), RAR, ZOO, ARC/PAK, CAB, tar (lsar from unar),
gzip, bzip2, xz, zstd, lz4, lzip, .lzma, .Z (decompressed whole), found wherever
such a tool would find one (behind a self-extractor's program or other data,
after another archive); each is listed, tested and unpacked, and what it
holds checked in turn. A file with no archive passes this step. With /V the
file is then scanned for viruses as scan does, with everything unpacked from
it. Messages go to stderr.

With /D:OUT the file is not checked: the description file an archive that
has passed its check carries (FILE_ID.DIZ, else DESC.SDI, else FILE_ID.ANS,
at the top of the archive, at most 65536 bytes) is written to OUT, a new
file, as the door lists the upload with it.

Options:
  /V             scan for viruses as well
  /D:OUT         write the description file to OUT (not with /V)
  --help         this text
  --version      the program's version
A word starting with a single "-" is a file name.

Environment:
  QELMO_CLAMD_SOCKET  clamd for /V, as scan takes it (scan --help)
  QELMO_CLAMAV_DB  ClamAV database for clamscan with /V; unset: ClamAV's own
                   (freshclam)
  QELMO_DRIVE_X    host directory of DOS drive X:
  TMPDIR           where unpacked data is kept during the check (else /tmp)
  PATH             where unzip, 7z, lha, arj, tar, lsar, unar, the
                   decompressors and clamscan are found

Exit codes:
  0  passed: sound (and clean with /V), or no archive; with /D: written
  1  a virus was found; the file has been renamed
  2  not passed: damaged, encrypted, a tool missing, not scanned, or a usage
     error; with /D: the archive could not be read
  3  with /D: no description file
)";

// "/D:OUT" names the description's file, not a switch to check.
void TakeDescriptionOutput(std::vector<std::string>* words) { qelmo::DescriptionOutput(words); }

const qelmo::CheckerProgram kProgram = {
    {"zzap", "zzap FILE [/V] | zzap FILE /D:OUT", kHelp}, {"V"}, TakeDescriptionOutput, qelmo::RunZzapProgram};

}  // namespace

int main(int argc, char** argv) { return qelmo::CheckerMain(kProgram, argc, argv); }

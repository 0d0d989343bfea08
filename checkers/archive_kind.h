// Recognising an uploaded archive by its content, and the Debian tool that
// tests each kind.
//
// The kind comes from the first bytes of the file (its magic), never from
// the name alone: a text file called NAME.ZIP is no archive, and a ZIP
// called NAME.TXT is one. ARC's mark is weak (one byte and a method number),
// so an ARC also needs a plausible first entry name.
//
// Each archive is first listed (`lsar -j -nr`, archive_listing.h: the
// archive's own entries, not those of an archive inside) for its entries'
// sizes and encryption, then tested with its tool, each reading the file
// and writing nothing:
//   ZIP            unzip -tqq -P PW
//   7z             7z t -bso0 -bsp0 -pPW   (errors only)
//   LZH (LHarc, LHA, ICE)  lha tq
//   ARJ            arj t -y -gPW   (7z t when the name has no extension:
//                                   arj would look for NAME.ARJ instead)
//   tar            tar -t --force-local -f
//   RAR, ZOO, ARC/PAK, CAB   lsar -t  (from unar)
// PW is a password nobody uses, so that a tool never asks for one (it has
// no terminal to ask on anyway); an encrypted entry then fails its test.
// gzip, bzip2, xz, zstd, lz4, lzip, .lzma and .Z are compressed streams with
// no listing of their size: they are tested by decompressing to stdout
// (gzip -dc, bzip2 -dc, xz -dc, zstd -dc, lz4 -dc, lzip -dc,
// xz --format=lzma -dc, gzip -dc: every member, stream or frame one after
// the other),
// where the checker counts the bytes and stops the tool at its expansion
// bound. (ClamAV itself opens only the first three, and of a bzip2 only its
// first stream.) A .lzma file has no mark, only a header: its properties,
// a dictionary size as xz writes them and a plausible length.
// An archive that passed is unpacked for the virus scan with unar, which
// writes the data of the entries asked for by their index, one after the
// other, to its stdout: `unar -o - -q -nr -k skip -i FILE N...`. No name
// from the archive is ever used for a file.
// The file name handed to a tool is always an absolute path, so no name can
// be read as an option.
#ifndef QELMO_CHECKERS_ARCHIVE_KIND_H_
#define QELMO_CHECKERS_ARCHIVE_KIND_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

enum class ArchiveKind {
  kNone,  // not an archive we know: nothing to test
  kZip,
  kSevenZip,
  kLzh,
  kArj,
  kRar,
  kZoo,
  kArc,
  kCab,
  kGzip,
  kBzip2,
  kXz,
  kTar,
  kZstd,
  kLz4,
  kLzip,
  kLzma,  // the old .lzma form ("LZMA alone"), as xz and 7z read it
  kCompress,  // Unix compress (.Z), as gzip reads it
};

// How many leading bytes DetectArchiveKind wants to see (tar's mark lies at
// offset 257).
inline constexpr size_t kArchiveHeadSize = 512;

// The kind of a file whose first bytes are `head` (fewer when the file is
// shorter).
ArchiveKind DetectArchiveKind(std::string_view head);

// A short name for messages ("ZIP", "7z", "LZH", ...); "none" for kNone.
const char* ArchiveKindName(ArchiveKind kind);

// The command that tests an archive of `kind` at the absolute host path
// `host_path`; empty for kNone.
std::vector<std::string> ArchiveTestCommand(ArchiveKind kind, const std::string& host_path);

// True for the compressed streams: no listing, the test writes the expanded data.
bool IsCompressedStream(ArchiveKind kind);

// The command that lists an archive of `kind` as lsar's JSON; empty for
// kNone and the compressed streams.
std::vector<std::string> ArchiveListCommand(ArchiveKind kind, const std::string& host_path);

// The command that writes the data of the entries `indexes` (lsar's
// numbers) of the archive at `host_path` to stdout.
std::vector<std::string> ArchiveUnpackCommand(const std::string& host_path, const std::vector<uint64_t>& indexes);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_ARCHIVE_KIND_H_

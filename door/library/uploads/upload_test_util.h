// A door on the console fakes, ready to process uploads: drive C: is a
// TempDir holding BBS\ (the node's working directory, EXITINFO.BBS,
// SYSTEM.LOG), UPLOAD\ and PRIVATE\; the caller's record starts with 3
// uploads and 120 K.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_TEST_UTIL_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_TEST_UTIL_H_

#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "door/core/exit_info.h"
#include "door/library/library_test_util.h"
#include "door/library/transfer/protocol_menu.h"
#include "door/library/uploads/upload_processing.h"

namespace qelmo {

struct UploadHarness {
  explicit UploadHarness(const std::string& kind = "Remote Access")
      : d(lib.d), record_length(kind == "QuickBBS" ? kExitInfoLengthQuickBbs : kExitInfoLengthRemoteAccess) {
    const char* old = getenv("QELMO_DRIVE_C");
    if (old != nullptr) saved_drive = old;
    setenv("QELMO_DRIVE_C", lib.dir.path().c_str(), 1);
    lib.dir.MakeDir("BBS");
    lib.dir.MakeDir("UPLOAD");
    lib.dir.MakeDir("PRIVATE");
    in_bbs.emplace(lib.dir.Path("BBS"));
    d.session.bbs_kind = kind == "QuickBBS" ? BbsKind::kQuickBbs : BbsKind::kRemoteAccess;
    d.session.user_record.length = record_length;
    d.config.bbs_path = "C:\\BBS\\";
    d.session.user_record.path = "C:\\BBS\\EXITINFO.BBS";
    d.config.bbs_drive = "C:";
    d.config.bbs_dir = "\\BBS";
    d.config.upload_path = "C:\\UPLOAD\\";
    d.config.upload_drive = "C:";
    d.config.upload_dir = "\\UPLOAD";
    d.config.private_upload_dir = "C:\\PRIVATE\\";
    d.config.bbs_log_file = "C:\\BBS\\SYSTEM.LOG";
    d.config.virus_scan = "E";
    d.config.private_uploads = "D";
    d.config.node_number = 1;
    d.session.log_date = "01-Jun-94";
    d.session.user_full_name = "John Doe";
    d.session.config_file_name = "Qelmo.cnf";
    protocol.description = "Zmodem";
    ExitInfoRecord record;
    record.bytes.assign(static_cast<size_t>(record_length), '\x11');
    SetExitField(record, ExitField16::kUploads, 3);
    SetExitField(record, ExitField16::kUploadK, 120);
    lib.dir.Write("BBS/EXITINFO.BBS", record.bytes);
    d.session.user_record.record = record;
  }
  ~UploadHarness() {
    in_bbs.reset();
    if (saved_drive.empty()) {
      unsetenv("QELMO_DRIVE_C");
    } else {
      setenv("QELMO_DRIVE_C", saved_drive.c_str(), 1);
    }
  }

  // A file the driver stored in the upload directory (mode 0600, as rz
  // makes it), handed over as the transfer-log reader does.
  void Receive(const std::string& name, const std::string& data) {
    const std::string path = lib.dir.Write("UPLOAD/" + name, data);
    chmod(path.c_str(), 0600);
    file.path = "C:\\UPLOAD\\" + name;
    file.size_text = std::to_string(data.size());
  }

  ExitInfoRecord Record() const {
    ExitInfoRecord record;
    record.bytes = lib.dir.Read("BBS/EXITINFO.BBS");
    return record;
  }
  int Uploads() const { return GetExitField(Record(), ExitField16::kUploads); }
  int UploadK() const { return GetExitField(Record(), ExitField16::kUploadK); }
  std::string Read(const std::string& name) const { return lib.dir.Read(name); }
  bool Exists(const std::string& name) const { return lib.dir.Exists(name); }
  std::string Sent() const { return lib.Sent(); }
  void Keys(const std::string& keys) { lib.Keys(keys); }

  std::string saved_drive;
  LibraryHarness lib;
  Door& d;
  int record_length;
  std::optional<ScopedChdir> in_bbs;
  ChosenProtocol protocol;
  ReceivedFile file;  // the hand-over, as the transfer-log reader makes it
  TransferBatch batch{kUploadBatchRaises};  // the upload's files
};

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_TEST_UTIL_H_

#include "checkers/clamd_client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"
#include "tests/support/clamav_marker.h"
#include "tests/support/clamd_server.h"
#include "tests/support/clamd_stand_in.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

using Clock = std::chrono::steady_clock;

// The deadline counts from the moment of this call, so it is made afresh in each client call; one
// kept in a variable would run down over the calls before it.
ClamdDeadline In(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Dereferences the result unchecked, so `path` must be one that ParseClamdAddress accepts:
// absolute, and short enough for a Unix socket address.
ClamdAddress At(const std::string& path) { return *ParseClamdAddress(path); }

TEST(ClamdAddressTest, SocketPathsAndTcpAddresses) {
  struct Case {
    const char* text;
    bool ok;
    const char* path;
    const char* host;
    int port;
  };
  // The refused entries sit at the edges of the accepted ones: port 65535 passes while 65536 and 0
  // do not, and "33x0" must not be read as 33. For IPv6 the brackets are taken off `host` but stay
  // in `shown`.
  const Case cases[] = {
      {"/run/clamav/clamd.ctl", true, "/run/clamav/clamd.ctl", "", 0},
      {"tcp:127.0.0.1:3310", true, "", "127.0.0.1", 3310},
      {"tcp:[::1]:3310", true, "", "::1", 3310},
      {"tcp:av.example.org:65535", true, "", "av.example.org", 65535},
      {"clamd.ctl", false, "", "", 0},  // relative: the checkers run in the upload directory
      {"", false, "", "", 0},
      {"tcp:127.0.0.1", false, "", "", 0},
      {"tcp::3310", false, "", "", 0},
      {"tcp:host:0", false, "", "", 0},
      {"tcp:host:65536", false, "", "", 0},
      {"tcp:host:33x0", false, "", "", 0},
      {"tcp:host:", false, "", "", 0},
  };
  for (const Case& c : cases) {
    const Result<ClamdAddress> a = ParseClamdAddress(c.text);
    // ASSERT rather than EXPECT, because the lines below dereference `a` when it is expected to be
    // good.
    ASSERT_EQ(a.ok(), c.ok) << c.text;
    if (!a.ok()) {
      EXPECT_NE(a.status().reason().find("tcp:HOST:PORT"), std::string::npos) << a.status().reason();
      continue;
    }
    EXPECT_EQ(a->path, c.path) << c.text;
    EXPECT_EQ(a->host, c.host) << c.text;
    EXPECT_EQ(a->port, c.port) << c.text;
    EXPECT_EQ(a->shown, c.text);
  }
  // 201 characters are more than sun_path holds (108 bytes on Linux), so the parser has to refuse
  // the path rather than let it be cut short.
  EXPECT_FALSE(ParseClamdAddress("/" + std::string(200, 'x')).ok());
}

TEST(ClamdReplyTest, OnlyOkIsCleanAndEveryUnknownAnswerIsAnError) {
  struct Case {
    const char* reply;
    ClamdReplyKind kind;
    const char* text;
  };
  // A reply counts only when its beginning and its end both fit. "stream: OK FOUND ERROR" goes by
  // its ending, "stream:  FOUND" has nothing left between prefix and suffix to serve as a name,
  // and "stream: OKAY" shows that OK is not matched as a mere prefix.
  const Case cases[] = {
      {"stream: OK", ClamdReplyKind::kClean, "stream: OK"},
      {"stream: Win.Test.EICAR_HDB-1 FOUND", ClamdReplyKind::kFound, "Win.Test.EICAR_HDB-1"},
      {"stream: Eicar-Signature(44d88612fea8a8f36de82e1278abb02f:68) FOUND", ClamdReplyKind::kFound,
       "Eicar-Signature(44d88612fea8a8f36de82e1278abb02f:68)"},
      {"INSTREAM size limit exceeded. ERROR", ClamdReplyKind::kSizeLimit, "INSTREAM size limit exceeded. ERROR"},
      {"stream: Can't allocate memory ERROR", ClamdReplyKind::kError, "stream: Can't allocate memory ERROR"},
      {"stream: OK FOUND ERROR", ClamdReplyKind::kError, "stream: OK FOUND ERROR"},
      {"stream:  FOUND", ClamdReplyKind::kError, "stream:  FOUND"},
      {"1: stream: OK", ClamdReplyKind::kError, "1: stream: OK"},
      {"OK", ClamdReplyKind::kError, "OK"},
      {"", ClamdReplyKind::kError, ""},
      {"stream: OKAY", ClamdReplyKind::kError, "stream: OKAY"},
  };
  for (const Case& c : cases) {
    const ClamdReply r = ParseClamdReply(c.reply);
    EXPECT_EQ(r.kind, c.kind) << c.reply;
    EXPECT_EQ(r.text, c.text) << c.reply;
  }
}

// What a client meets where no clamd answers: every wait ends with a
// reason, at the deadline at the latest.
TEST(ClamdClientTest, NoAnswerIsAnErrorWithItsReason) {
  TempDir tmp;
  // A socket file nobody listens on: what a killed clamd leaves.
  UniqueFd stale(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  struct sockaddr_un addr = {};
  // `addr` was zeroed and the copy below stops one byte short of the array, so the path stays
  // NUL-terminated.
  addr.sun_family = AF_UNIX;
  const std::string stale_path = tmp.Path("stale.sock");
  std::strncpy(addr.sun_path, stale_path.c_str(), sizeof addr.sun_path - 1);
  // Bound but without listen(): the socket file exists, yet connecting to it is refused, which
  // differs from the missing file tried first below.
  ASSERT_EQ(bind(stale.get(), reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
  ClamdStandIn silent(StandInMode::kSilent);
  ClamdStandIn pong(StandInMode::kPongOnly);

  EXPECT_NE(PingClamd(At(tmp.Path("none.sock")), In(2000)).reason().find("No such file"), std::string::npos);
  EXPECT_NE(PingClamd(At(stale_path), In(2000)).reason().find("refused"), std::string::npos);
  // This wait runs to its full length, so the deadline is short; the 2000 ms of the other calls is
  // only an upper bound.
  EXPECT_NE(PingClamd(At(silent.socket_path()), In(200)).reason().find("no answer in time"), std::string::npos);
  EXPECT_TRUE(PingClamd(At(pong.socket_path()), In(2000)).ok());

  // A clamd that takes no stream and never answers: a file larger than the
  // socket buffers waits in sending, a small one for the reply.
  const std::string data = Payload(3 << 20, 5);
  UniqueFd file(open(tmp.Write("data.bin", data).c_str(), O_RDONLY | O_CLOEXEC));
  Result<std::string> hung = ClamdInstream(At(pong.socket_path()), file.get(), In(300));
  ASSERT_FALSE(hung.ok());
  EXPECT_NE(hung.status().reason().find("no answer in time"), std::string::npos) << hung.status().reason();
  UniqueFd small(open(tmp.Write("small.bin", "abc").c_str(), O_RDONLY | O_CLOEXEC));
  hung = ClamdInstream(At(pong.socket_path()), small.get(), In(300));
  ASSERT_FALSE(hung.ok());
  EXPECT_NE(hung.status().reason().find("no answer in time"), std::string::npos) << hung.status().reason();
}

// Starting clamd is slow, so the server, its database and the payload are static and shared by the
// suite, while `tmp_` is new for each test.
class ClamdClientRealTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves the static pointers null; SetUp then skips each test before its body can dereference
    // them.
    if (!ClamdServer::Installed()) return;
    db_dir_ = new TempDir;
    // A hash signature for a payload of several chunks and a few bytes:
    // only the whole payload, in order, matches it.
    payload_ = new std::string(Payload(3 * kClamdChunkBytes + 17, 9));
    const std::string db = WriteMarkerDatabase(*db_dir_, "db", *payload_, "Qelmo.Test.Chunks");
    server_ = new ClamdServer;
    // A failed start is stored here and reported by SetUp in each test. The 1M limit lies between
    // the payload of 3 * 65536 + 17 = 196625 bytes, which must pass, and the 3 MiB case, which
    // must not.
    if (!server_->Start(db, "StreamMaxLength 1M\n")) start_failure_ = new std::string(server_->why());
  }
  static void TearDownTestSuite() {
    // The server goes before the directory that holds its database. Resetting the pointers
    // afterwards lets the suite be set up again in the same process, without an old start failure.
    delete server_;
    delete db_dir_;
    delete payload_;
    delete start_failure_;
    server_ = nullptr;
    db_dir_ = nullptr;
    payload_ = nullptr;
    start_failure_ = nullptr;
  }
  void SetUp() override {
    if (!ClamdServer::Installed()) GTEST_SKIP() << kClamdProgram << " is not installed (package clamav-daemon)";
    // The message is evaluated only when the assertion fails, that is when the pointer is not
    // null, so the dereference is sound.
    ASSERT_EQ(start_failure_, nullptr) << *start_failure_;
  }

  // Folds both outcomes into one string, so the table can compare replies directly and a failed
  // exchange shows its reason in the mismatch.
  std::string Instream(const std::string& data) {
    UniqueFd file(open(tmp_.Write("f", data).c_str(), O_RDONLY | O_CLOEXEC));
    const Result<std::string> reply = ClamdInstream(At(server_->socket_path()), file.get(), In(30000));
    return reply.ok() ? *reply : "error: " + reply.status().reason();
  }

  TempDir tmp_;
  static TempDir* db_dir_;
  static std::string* payload_;
  static ClamdServer* server_;
  static std::string* start_failure_;
};

TempDir* ClamdClientRealTest::db_dir_ = nullptr;
std::string* ClamdClientRealTest::payload_ = nullptr;
ClamdServer* ClamdClientRealTest::server_ = nullptr;
std::string* ClamdClientRealTest::start_failure_ = nullptr;

TEST_F(ClamdClientRealTest, StreamsAFileWholeInChunks) {
  EXPECT_TRUE(PingClamd(At(server_->socket_path()), In(30000)).ok());
  std::string changed = *payload_;
  // Byte 2 * 65536 + 3 = 131075 lies in the third chunk, which covers 131072 to 196607; a client
  // that sent an earlier chunk twice or skipped this one would not go unnoticed.
  changed[2 * kClamdChunkBytes + 3] ^= 1;
  struct Case {
    const char* what;
    std::string data;
    std::string reply;
  };
  // Cutting at 3 * kClamdChunkBytes drops just the last 17 bytes. ClamAV itself adds ".UNOFFICIAL"
  // to names from databases that are not its own.
  const Case cases[] = {
      {"the payload", *payload_, "stream: Qelmo.Test.Chunks.UNOFFICIAL FOUND"},
      {"one bit changed in its third chunk", changed, "stream: OK"},
      {"its last chunk left out", payload_->substr(0, 3 * kClamdChunkBytes), "stream: OK"},
      {"an empty file", "", "stream: OK"},
      // Past StreamMaxLength: clamd answers before the stream ends and closes.
      {"more than clamd takes", Payload(3 << 20, 3), "INSTREAM size limit exceeded. ERROR"},
  };
  for (const Case& c : cases) EXPECT_EQ(Instream(c.data), c.reply) << c.what;
}

}  // namespace
}  // namespace qelmo

#include "platform/link/link_coding.h"

#include <poll.h>

#include <utility>

namespace qelmo {
namespace {

// Output queued (the link below's and the kernel's) past which no more of
// the caller's bytes are decoded; well above what the door's own screens
// leave queued.
constexpr size_t kTelnetAnswerHold = size_t{1} << 20;

}  // namespace

CodedLink::CodedLink(std::unique_ptr<Link> inner, LinkCoding coding) : inner_(std::move(inner)), coding_(coding) {
  to_utf8_.ordinary_terminal = coding_.utf8;
}

CodedLink::~CodedLink() { EndTelnetRelay(relay_); }

bool CodedLink::Initialise() {
  EndTelnetRelay(relay_);  // the program run on the line has ended
  if (!inner_->Initialise()) return false;
  if (coding_.telnet && !greeted_) {
    greeted_ = true;
    inner_->WriteBlock(TelnetGreeting(telnet_));
  }
  UpdateQuiet();
  return true;
}

void CodedLink::Deinitialise() {
  EndTelnetRelay(relay_);
  inner_->Deinitialise();
  // A "tcp:" line is a new connection when opened again.
  greeted_ = false;
  telnet_ = TelnetCodec{};
  to_utf8_ = Cp437Utf8Encoder{};
  to_utf8_.ordinary_terminal = coding_.utf8;
  from_utf8_ = Utf8Cp437Decoder{};
  rx_.Clear();
  UpdateQuiet();
}

void CodedLink::Pump() {
  // Bytes the link below holds, taken in pieces and decoded as they come,
  // until it has none or enough is held here. Decoding answers telnet
  // requests, so while the caller leaves the answers unread nothing more is
  // taken: the answers stay bounded, the rest waits in the kernel.
  while (rx_.size() < kLinkReceiveCap && !(coding_.telnet && inner_->OutputQueued() > kTelnetAnswerHold)) {
    scratch_.clear();
    int byte;
    while (scratch_.size() < kLinkBlock && (byte = inner_->ReadByte()) >= 0) scratch_ += static_cast<char>(byte);
    if (scratch_.empty()) break;
    std::string_view in = scratch_;
    std::string telnet_data;
    if (coding_.telnet) {
      replies_.clear();
      TelnetDecode(telnet_, in, /*keys=*/true, telnet_data, replies_);
      if (!replies_.empty()) inner_->WriteBlock(replies_);
      in = telnet_data;
    }
    if (coding_.utf8) {
      coded_.clear();
      DecodeUtf8(from_utf8_, in, coded_);
      rx_.Append(coded_);
    } else {
      rx_.Append(in);
    }
    if (scratch_.size() < kLinkBlock) break;  // the link below ran dry
  }
}

LinkStatus CodedLink::Status() {
  LinkStatus s = inner_->Status();
  if (s.data_ready && rx_.empty()) Pump();
  s.data_ready = !rx_.empty();
  UpdateQuiet();
  return s;
}

void CodedLink::SetDtr(bool on) {
  inner_->SetDtr(on);
  UpdateQuiet();
}

void CodedLink::PurgeTransmit() {
  inner_->PurgeTransmit();
  UpdateQuiet();
}

void CodedLink::PurgeReceive() {
  inner_->PurgeReceive();
  rx_.Clear();
  from_utf8_ = Utf8Cp437Decoder{};
  // A command cut by the purge must not take the next key as its option.
  telnet_.state = TelnetCodec::State::kData;
  UpdateQuiet();
}

int CodedLink::ReadByte() {
  if (rx_.empty()) Pump();
  int byte = -1;
  if (!rx_.empty()) {
    byte = static_cast<unsigned char>(*rx_.front());
    rx_.Consume(1);
  }
  UpdateQuiet();
  return byte;
}

void CodedLink::WriteBlock(std::string_view bytes) {
  std::string_view out = bytes;
  if (coding_.utf8) {
    coded_.clear();
    EncodeUtf8(to_utf8_, out, coded_);
    out = coded_;
  }
  if (coding_.telnet) {
    scratch_.clear();
    TelnetEncode(telnet_, out, scratch_);
    out = scratch_;
  }
  inner_->WriteBlock(out);
  UpdateQuiet();
}

void CodedLink::Service(short revents) {
  inner_->Service(revents);
  if ((revents & POLLIN) && rx_.empty()) Pump();
  UpdateQuiet();
}

int CodedLink::CallerDescriptor() const {
  if (RelayRunning(relay_)) return relay_.program_fd.get();
  return coding_.telnet ? -1 : inner_->CallerDescriptor();
}

void CodedLink::HandOver() {
  inner_->HandOver();
  if (coding_.telnet && !RelayRunning(relay_)) {
    StartTelnetRelay(relay_, inner_->Descriptor(), inner_->OutputDescriptor(), telnet_);
  }
  UpdateQuiet();
}

void CodedLink::UpdateQuiet() {
  quiet_ = inner_->Quiet() && rx_.empty();
  // The most one byte of the door's can grow to on the line: a CP437 glyph
  // to three UTF-8 bytes, or 255 and CR to two (UTF-8 never holds 255).
  const size_t growth = coding_.utf8 ? 3 : coding_.telnet ? 2 : 1;
  quiet_room_ = quiet_ ? inner_->QuietRoom() / growth : 0;
}

}  // namespace qelmo

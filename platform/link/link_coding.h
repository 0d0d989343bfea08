// How the caller's bytes are coded on top of a link: a telnet layer (a
// "telnet:" line setting) and the caller's character set (QELMO_CHARSET).
//
// The door keeps speaking CP437 bytes to its Link; CodedLink turns them
// into the line's form and back:
// - Output (WriteBlock): CP437 to UTF-8 for a UTF-8 caller (outside escape
//   sequences, cp437_utf8.h), whose terminal is taken as an ordinary one
//   (xterm and the like, not ANSI-BBS): a form feed and ESC "[2J" clear and
//   home there too, and control bytes meant as glyphs arrive as glyphs;
//   then the telnet encoding (255 doubled, CR NUL while not binary).
// - Input (ReadByte, Status): telnet commands taken out and answered
//   (answers go straight to the line), CR NUL and CR LF as one CR, then
//   UTF-8 keys to CP437 (a partial character is held, one CP437 has no code
//   for is dropped). At most kLinkReceiveCap decoded bytes are held; beyond
//   that the link below holds the rest and stops reading. On a telnet line
//   nothing more is decoded while over 1 MB of output waits for the caller,
//   so a client that floods requests and never reads the answers cannot
//   make the door hold them all.
// - Initialise sends the telnet requests of the connection once (again
//   after Deinitialise, which ends the connection of a "tcp:" line).
// - HandOver on a telnet line starts a relay (telnet_relay.h) and
//   CallerDescriptor is then its program end, so a protocol driver sees a
//   clean 8-bit line; the next Initialise (ReopenLink) ends the relay after
//   it has passed on what the program wrote. No character set translation
//   happens on that path: transfers are never translated. The relay has a
//   copy of the telnet state; what the caller negotiates during the
//   program's run stays with the relay.
// Everything else (status bits, DTR, purges, poll support, output
// accounting) is the link below's.
#ifndef QELMO_PLATFORM_LINK_LINK_CODING_H_
#define QELMO_PLATFORM_LINK_LINK_CODING_H_

#include <memory>
#include <string>

#include "common/cp437_utf8.h"
#include "platform/link/link.h"
#include "platform/link/link_io.h"
#include "platform/link/telnet_codec.h"
#include "platform/link/telnet_relay.h"

namespace qelmo {

struct LinkCoding {
  bool telnet = false;
  bool utf8 = false;
  bool Any() const { return telnet || utf8; }
};

class CodedLink : public Link {
 public:
  CodedLink(std::unique_ptr<Link> inner, LinkCoding coding);
  ~CodedLink() override;
  CodedLink(const CodedLink&) = delete;
  CodedLink& operator=(const CodedLink&) = delete;

  bool Initialise() override;
  std::string FailureReason() const override { return inner_->FailureReason(); }
  void Deinitialise() override;
  LinkStatus Status() override;
  void SetDtr(bool on) override;
  void PurgeTransmit() override;
  void PurgeReceive() override;
  int ReadByte() override;
  void WriteBlock(std::string_view bytes) override;
  int Descriptor() const override { return inner_->Descriptor(); }
  short WantedEvents() const override { return inner_->WantedEvents(); }
  void Service(short revents) override;
  int DrainEstimateMs() override { return inner_->DrainEstimateMs(); }
  int OutputDescriptor() const override { return inner_->OutputDescriptor(); }
  int CallerDescriptor() const override;
  void HandOver() override;
  size_t OutputQueued() override { return inner_->OutputQueued(); }
  size_t OutputAheadOfProgram() override { return inner_->OutputAheadOfProgram(); }
  bool LineDropped() override { return inner_->LineDropped(); }
  bool OrdinaryTerminal() const override { return coding_.utf8; }
  int ByteMicroseconds() const override { return inner_->ByteMicroseconds(); }

  const TelnetCodec& telnet() const { return telnet_; }
  const TelnetRelay& relay() const { return relay_; }

 private:
  // Moves what the link below holds through the decoders.
  void Pump();
  void UpdateQuiet();

  std::unique_ptr<Link> inner_;
  LinkCoding coding_;
  bool greeted_ = false;
  TelnetCodec telnet_;
  Cp437Utf8Encoder to_utf8_;
  Utf8Cp437Decoder from_utf8_;
  ByteQueue rx_;
  std::string scratch_, replies_, coded_;
  TelnetRelay relay_;
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_LINK_CODING_H_

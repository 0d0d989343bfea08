/*
 * Gives callers without a tty a terminal whose drawing does nothing and whose key queries come
 * back empty, so they need no separate path.
 */
#include <memory>

#include "platform/terminal/local_terminal.h"

namespace qelmo {
namespace {

// No sysop terminal: output goes nowhere and no key ever arrives.
class NullTerminal : public LocalTerminal {
 public:
  // The base class starts at true; with false here, a console testing MayHaveKey() never needs to
  // ask.
  NullTerminal() { may_have_key_ = false; }
  bool Present() const override { return false; }
  int InputDescriptor() const override { return -1; }
  void Service(short) override {}
  bool KeyWaiting() override { return false; }
  LocalKey PeekKey() override { return {}; }
  LocalKey ReadKey() override { return {}; }
  void Render(const ScreenModel&) override {}
  void Beep() override {}
  void Suspend(const ScreenModel&) override {}
  void Resume() override {}
};

}  // namespace

std::unique_ptr<LocalTerminal> MakeNullTerminal() { return std::make_unique<NullTerminal>(); }

}  // namespace qelmo

// A console for the editor's tests: keys come from a script, the bell and
// the error chirp are counted, and the screen is kept as it stood at every
// key read. When the script runs out, ReadKey throws ScriptEnded.
#ifndef QELMO_EDITOR_EDITOR_TEST_UTIL_H_
#define QELMO_EDITOR_EDITOR_TEST_UTIL_H_

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_console.h"

namespace qelmo {

struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("key script ended") {}
};

class ScriptedConsole : public EditorConsole {
 public:
  ScriptedConsole() = default;
  explicit ScriptedConsole(std::vector<int> keys) : keys_(keys.begin(), keys.end()) {}

  void Add(int key) { keys_.push_back(key); }
  void Type(std::string_view text) {
    for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
  }

  int ReadKey(const TextScreen& screen) override {
    seen_.push_back(screen);
    if (keys_.empty()) throw ScriptEnded();
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void Bell() override { ++bells_; }
  void Chirp() override { ++chirps_; }

  int bells() const { return bells_; }
  int chirps() const { return chirps_; }
  // The screen as it was at each ReadKey, in order.
  const std::vector<TextScreen>& seen() const { return seen_; }
  bool done() const { return keys_.empty(); }

 private:
  std::deque<int> keys_;
  std::vector<TextScreen> seen_;
  int bells_ = 0;
  int chirps_ = 0;
};

// The text of `length` cells from (row, column).
inline std::string ScreenText(const TextScreen& screen, int row, int column, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const Cell* cell = CellAt(screen, row, column + i);
    out += cell ? static_cast<char>(cell->ch) : '?';
  }
  return out;
}

}  // namespace qelmo

#endif  // QELMO_EDITOR_EDITOR_TEST_UTIL_H_

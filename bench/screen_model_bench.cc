// Feeds the local screen a few megabytes of listing text and of ANSI art and
// prints the cost per byte (the door pushes every byte it sends through
// it), each round paired (bench/paired.h) with a plain copy of the same
// bytes into a buffer, the least any consumer of the text does.
// Usage: screen_model_bench [pairs]   (default 7)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/paired.h"

#include "platform/terminal/screen_model.h"

namespace {

// Seconds to feed `repeats` copies of `chunk` to a fresh screen.
double FeedSeconds(const std::string& chunk, int repeats) {
  qelmo::ScreenModel screen(qelmo::ScreenModel::Options{.protect_status_row = true, .form_feed_clears = false});
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) screen.Feed(chunk);
  const double seconds = qelmo::bench::Seconds(std::chrono::steady_clock::now() - start);
  if (screen.CursorRow() < 1) std::puts("");  // keep the work observable
  return seconds;
}

// The same bytes copied into a buffer the size of one chunk.
double CopySeconds(const std::string& chunk, int repeats) {
  std::vector<char> buffer(chunk.size());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) {
    std::memcpy(buffer.data(), chunk.data(), chunk.size());
    asm volatile("" : : "r"(buffer.data()) : "memory");  // the copy is not left out
  }
  return qelmo::bench::Seconds(std::chrono::steady_clock::now() - start);
}

void Row(const char* what, const std::string& chunk, int pairs) {
  const int repeats = (16 << 20) / static_cast<int>(chunk.size());
  const double bytes = static_cast<double>(chunk.size()) * repeats;
  const qelmo::bench::Paired p = qelmo::bench::RunPaired(
      pairs, [&] { return FeedSeconds(chunk, repeats); }, [&] { return CopySeconds(chunk, repeats); });
  char note[96];
  std::snprintf(note, sizeof note, "; best %.2f ns/byte against %.3f ns/byte", p.BestA() * 1e9 / bytes,
                p.BestB() * 1e9 / bytes);
  qelmo::bench::PrintRow(what, "screen model", "memcpy", p, qelmo::bench::Unit::kMilliseconds, note);
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string listing;
  for (int i = 0; i < 200; ++i) {
    listing += "QELMO" + std::to_string(i) + ".ZIP    123456  01-02-93  A file description of fair length\r\n";
  }
  std::string art;
  for (int i = 0; i < 200; ++i) {
    art += "\x1b[1;37;44m\xc9\xcd\xcd\xcd\xcd\xbb\x1b[0;36m text \x1b[5;31m\xdb\xdb\x1b[0m\x1b[K\r\n";
  }
  // The coloured file listing the console benchmark sends through ShowText.
  std::string coloured;
  for (int i = 0; i < 200; ++i) {
    coloured += "\x1b[1;3" + std::to_string(i % 8) + "m\xc9\xcd\xcd\xbb QELMO" + std::to_string(i) +
                ".ZIP  123456  01-02-93 \x1b[0;36mA file description of fair length\x1b[K\r\n";
  }
  Row("16 MB of listing text", listing, pairs);
  Row("16 MB of coloured listing", coloured, pairs);
  Row("16 MB of ANSI art", art, pairs);
  return 0;
}

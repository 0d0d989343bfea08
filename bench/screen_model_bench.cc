// Feeds the local screen a few megabytes of listing text and of ANSI art and
// prints the cost per byte, best of 5 rounds (the door pushes every byte it
// sends through it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/screen_model.h"

namespace {

// Best of 5 rounds: the machine may be shared.
double NsPerByte(const std::string& chunk, int repeats) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    qelmo::ScreenModel screen(qelmo::ScreenModel::Options{.protect_status_row = true, .form_feed_clears = false});
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) screen.Feed(chunk);
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - start).count();
    if (screen.CursorRow() < 1) std::puts("");  // keep the work observable
    best = std::min(best, ns / (static_cast<double>(chunk.size()) * repeats));
  }
  return best;
}

}  // namespace

int main() {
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
  const int kTarget = 16 << 20;
  std::printf("listing text: %.2f ns/byte\n", NsPerByte(listing, kTarget / static_cast<int>(listing.size())));
  std::printf("coloured listing: %.2f ns/byte\n", NsPerByte(coloured, kTarget / static_cast<int>(coloured.size())));
  std::printf("ansi art:     %.2f ns/byte\n", NsPerByte(art, kTarget / static_cast<int>(art.size())));
  return 0;
}

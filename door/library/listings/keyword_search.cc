#include "door/library/listings/keyword_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/core/door_error.h"
#include "door/library/catalogue/files_bbs.h"

namespace qelmo {
namespace {

std::string LowerCased(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// One line of a block: its length without the line end, and where the next
// line begins (after CR LF, LF or a lone CR).
struct ListLineSpan {
  size_t length = 0;
  size_t next = 0;
};

ListLineSpan LineAt(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  size_t next = end;
  if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
  return {end - at, next};
}

// The start of the line holding `position`, `from` being a line start.
size_t LineStartBefore(std::string_view text, size_t from, size_t position) {
  while (position > from && text[position - 1] != '\r' && text[position - 1] != '\n') --position;
  return position;
}

// How common a byte is in list text (descriptions and file names), lower
// is rarer: the scan looks for the key's two rarest bytes.
int Commonness(unsigned char ch) {
  static constexpr char kByFrequency[] = " EATOINSRHLDCUMFPGWYB.0123456789VKXJQZ";
  if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
  for (size_t i = 0; i + 1 < sizeof kByFrequency; ++i) {
    if (static_cast<unsigned char>(kByFrequency[i]) == ch) return static_cast<int>(sizeof kByFrequency - i);
  }
  return 0;
}

// The scan of a block for the places a line must be looked at: where two
// bytes of the (upper-case) key stand at their distance in either case,
// and where a line starts with F or f (a self entry may start there).
// Anything it passes over can hold neither.
class KeyScan {
 public:
  explicit KeyScan(std::string_view key) {
    size_t a = 0;
    size_t b = 0;
    for (size_t i = 0; i < key.size(); ++i) {
      const int rank = Commonness(static_cast<unsigned char>(key[i]));
      if (rank < Commonness(static_cast<unsigned char>(key[a]))) {
        b = a;
        a = i;
      } else if (i != a && (b == a || rank < Commonness(static_cast<unsigned char>(key[b])))) {
        b = i;
      }
    }
    if (key.size() > 1 && b == a) b = a == 0 ? 1 : 0;
    if (b < a) std::swap(a, b);
    const char one = key.empty() ? ' ' : key[a];
    const char two = key.empty() ? ' ' : key[b];
    first_ = {Lower(one), static_cast<unsigned char>(one)};
    second_ = {Lower(two), static_cast<unsigned char>(two)};
    distance_ = b - a;
  }

  // The first position at or after `from` (a line start, after at least
  // one line of `text`) worth a look; npos when none.
  size_t Find(std::string_view text, size_t from) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = from;
#if defined(__SSE2__)
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(first_[0]));
    const __m128i u1 = _mm_set1_epi8(static_cast<char>(first_[1]));
    const __m128i f2 = _mm_set1_epi8(static_cast<char>(second_[0]));
    const __m128i u2 = _mm_set1_epi8(static_cast<char>(second_[1]));
    const __m128i lower_f = _mm_set1_epi8('f');
    const __m128i to_lower = _mm_set1_epi8(0x20);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // i >= 1 here (the first line of a block is taken on its own), so the
    // byte before each position may be read.
    while (i + 16 + distance_ <= n) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + distance_));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
      const __m128i key = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(x, f1), _mm_cmpeq_epi8(x, u1)),
                                        _mm_or_si128(_mm_cmpeq_epi8(y, f2), _mm_cmpeq_epi8(y, u2)));
      const __m128i self = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x, to_lower), lower_f),
                                         _mm_or_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(before, lf)));
      const int mask = _mm_movemask_epi8(_mm_or_si128(key, self));
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      i += 16;
    }
#endif
    for (; i < n; ++i) {
      const bool key = i + distance_ < n && (p[i] == first_[0] || p[i] == first_[1]) &&
                       (p[i + distance_] == second_[0] || p[i + distance_] == second_[1]);
      const bool self = (p[i] | 0x20) == 'f' && i > 0 && (p[i - 1] == '\r' || p[i - 1] == '\n');
      if (key || self) return i;
    }
    return std::string_view::npos;
  }

 private:
  static unsigned char Lower(char ch) {
    return static_cast<unsigned char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  std::array<unsigned char, 2> first_{};
  std::array<unsigned char, 2> second_{};
  size_t distance_ = 0;
};

}  // namespace

std::array<std::string, 4> SearchForms(std::string_view typed) {
  std::string capitalised = LowerCased(typed);
  if (!capitalised.empty()) capitalised[0] = FoldAscii(capitalised[0]);
  return {UpperCased(typed), std::string(typed), LowerCased(typed), capitalised};
}

namespace {

// Each form's highlighted text: bright_cyan + form + cyan.
std::array<std::string, 4> HighlightMarks(const std::array<std::string, 4>& forms, const ColourSet& k) {
  std::array<std::string, 4> marks;
  for (size_t i = 0; i < forms.size(); ++i) marks[i] = k.bright_cyan + forms[i] + k.cyan;
  return marks;
}

// Each form replaced by its mark in turn (a later form is also found in the
// marks of an earlier one), through one reused buffer.
void Highlight(std::string& line, const std::array<std::string, 4>& forms, const std::array<std::string, 4>& marks,
               std::string& scratch) {
  for (size_t i = 0; i < forms.size(); ++i) ReplaceAll(line, forms[i], marks[i], scratch);
}

}  // namespace

std::string HighlightLine(std::string line, const std::array<std::string, 4>& forms, const ColourSet& k) {
  std::string scratch;
  Highlight(line, forms, HighlightMarks(forms, k), scratch);
  return line;
}

bool SearchMorePrompt(Console& c, const ColourSet& k) {
  Print(c, k.bright_magenta + "<" + k.bright_cyan + "M" + k.bright_magenta + ">" + k.bright_cyan + "ore " +
               k.bright_magenta + "<" + k.bright_cyan + "Q" + k.bright_magenta + ">" + k.bright_cyan + "uit " +
               k.bright_magenta + ">");
  const std::string key = GetKey(c);
  if (key == "Q" || key == "q") return true;
  Print(c, std::string(15, '\b'));
  return false;
}

Next KeywordSearch(Console& c, const ColourSet& k, std::span<const Area> areas) {
  ClearScreen(c);
  const std::string typed = InputLine(c, k.bright_cyan + "Enter String to Search For >", k.white_on_blue, 12);
  if (typed.empty()) return BackToMenu();
  const std::array<std::string, 4> forms = SearchForms(typed);
  const std::string& search_key = forms[0];
  const KeyScan scan(search_key);
  const std::array<std::string, 4> marks = HighlightMarks(forms, k);

  int counter = 1;
  std::string line;
  std::string upper;
  std::string shown;
  std::string marked;
  std::string scratch;
  // One line of a list, as read: whether the area's search goes on.
  enum class Step { kGoOn, kAreaEnd, kQuit };
  auto take_line = [&](std::string_view text) {
    upper.assign(text);
    UpperCase(upper);
    if (IsSelfEntryAnyCase(upper)) return Step::kAreaEnd;
    if (upper.find(search_key) != std::string::npos) {
      ++counter;
      // The line and its line end in one Print: the same bytes as a Print
      // and NewLines(1).
      marked.assign(text);
      Highlight(marked, forms, marks, scratch);
      shown.assign(k.cyan);
      shown += marked;
      shown += "\r\n";
      Print(c, shown);
    }
    if (counter > 23) {
      counter = 1;
      if (SearchMorePrompt(c, k)) return Step::kQuit;
    }
    return Step::kGoOn;
  };
  // The area names and found lines go out a block at a time; each more
  // prompt's wait hands on what is queued first.
  OutputBatch batch(c);
  for (const Area& area : areas) {
    const std::string& area_path = area.path;
    Print(c, k.bright_green + area.name + "\r\n");
    ++counter;
    FilesBbsReader list;
    bool exists = false;
    ThrowIfFailed(list.OpenIfPresent(ListPathOf(area_path), &exists), "list open failed");
    if (!exists) continue;
    // Whole blocks of lines are scanned at once; only a line that may hold
    // the key or be a self entry (and the first line of each block, where
    // the more prompt may be due after the area's header) is cut out and
    // taken as the line-by-line search would take it.
    Step step = Step::kGoOn;
    while (step == Step::kGoOn) {
      const std::string_view held = list.HeldLines();
      if (held.empty()) {  // the end, or a line longer than the buffer
        if (!list.Next(&line)) break;
        step = take_line(line);
        continue;
      }
      size_t at = 0;
      while (step == Step::kGoOn && at < held.size()) {
        const ListLineSpan span = LineAt(held, at);
        step = take_line(held.substr(at, std::min(span.length, kMaxListLineLength)));
        at = span.next;
        if (step != Step::kGoOn || at >= held.size()) break;
        const size_t candidate = scan.Find(held, at);
        if (candidate == std::string_view::npos) {
          at = held.size();
          break;
        }
        at = LineStartBefore(held, at, candidate);
      }
      list.Consume(at);
    }
    if (step == Step::kQuit) return BackToMenu();
  }
  Print(c, k.bright_red + "End of Search...");
  HitEnter(c);
  return BackToMenu();
}

}  // namespace qelmo

// Paired runs, the one way every bench figure is taken: a command and its
// reference run alternately (A B, then B A, ...), so that whatever the rest
// of a shared machine does at a moment weighs on both halves of a pair
// alike. Each pair gives a ratio A/B; a figure is the median of those
// ratios with their spread (quartiles and extremes), next to the best run
// of each side. The best of each alone would compare two lucky moments;
// the median of the ratios compares like with like.
//
// The values are costs (seconds, kilobytes): lower is better, and a
// negative value marks a failed run, whose pair is left out.
#ifndef QELMO_BENCH_PAIRED_H_
#define QELMO_BENCH_PAIRED_H_

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qelmo::bench {

using Steady = std::chrono::steady_clock;

inline double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// The value at fraction `q` (0..1) of sorted `v`, interpolated.
inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const size_t low = static_cast<size_t>(at);
  const size_t high = std::min(low + 1, v.size() - 1);
  return v[low] + (v[high] - v[low]) * (at - static_cast<double>(low));
}

struct Paired {
  std::vector<double> a, b;  // one value of each side per good pair
  int failed = 0;            // pairs left out: a side failed

  size_t size() const { return a.size(); }
  std::vector<double> Ratios() const {
    std::vector<double> r;
    for (size_t i = 0; i < a.size(); ++i) r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return r;
  }
  double MedianRatio() const { return Quantile(Ratios(), 0.5); }
  double BestA() const { return a.empty() ? 0 : *std::min_element(a.begin(), a.end()); }
  double BestB() const { return b.empty() ? 0 : *std::min_element(b.begin(), b.end()); }
  double MedianA() const { return Quantile(a, 0.5); }
  double MedianB() const { return Quantile(b, 0.5); }
  // The median of the per-pair differences A - B (a fixed cost).
  double MedianDifference() const {
    std::vector<double> d;
    for (size_t i = 0; i < a.size(); ++i) d.push_back(a[i] - b[i]);
    return Quantile(d, 0.5);
  }
  void Add(double value_a, double value_b) {
    if (value_a < 0 || value_b < 0) {
      ++failed;
      return;
    }
    a.push_back(value_a);
    b.push_back(value_b);
  }
  // Pairs of another run of the same two, as one figure.
  void Merge(const Paired& other) {
    a.insert(a.end(), other.a.begin(), other.a.end());
    b.insert(b.end(), other.b.begin(), other.b.end());
    failed += other.failed;
  }
};

// `pairs` pairs of `command` and `reference` (each a callable returning
// its cost), the order swapped in every other pair.
template <typename A, typename B>
Paired RunPaired(int pairs, A&& command, B&& reference) {
  Paired p;
  for (int i = 0; i < pairs; ++i) {
    double va = 0;
    double vb = 0;
    if (i % 2 == 0) {
      va = command();
      vb = reference();
    } else {
      vb = reference();
      va = command();
    }
    p.Add(va, vb);
  }
  return p;
}

// How a side's values print: milliseconds of seconds, or megabytes of KB.
enum class Unit { kMilliseconds, kMegabytes };

inline std::string Amount(double value, Unit unit) {
  char text[48];
  if (unit == Unit::kMilliseconds) {
    std::snprintf(text, sizeof text, value * 1000 < 10 ? "%.2f ms" : "%.1f ms", value * 1000);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", value / 1024);
  }
  return text;
}

// "ratio 1.23x median (quartiles 1.10-1.35, range 1.01-1.50, 9 pairs)".
inline std::string RatioText(const Paired& p) {
  if (p.size() == 0) return "no good pair";
  const std::vector<double> r = p.Ratios();
  char text[160];
  std::snprintf(text, sizeof text, "ratio %.2fx median (quartiles %.2f-%.2f, range %.2f-%.2f, %zu pairs%s)",
                Quantile(r, 0.5), Quantile(r, 0.25), Quantile(r, 0.75), Quantile(r, 0), Quantile(r, 1), p.size(),
                p.failed > 0 ? ", some failed" : "");
  return text;
}

// One bench row: "what: A best X, median Y; B best X, median Y; ratio ...".
inline void PrintRow(const char* what, const char* name_a, const char* name_b, const Paired& p,
                     Unit unit = Unit::kMilliseconds, const char* note = "") {
  std::printf("%s: %s best %s, median %s; %s best %s, median %s; %s%s\n", what, name_a,
              Amount(p.BestA(), unit).c_str(), Amount(p.MedianA(), unit).c_str(), name_b,
              Amount(p.BestB(), unit).c_str(), Amount(p.MedianB(), unit).c_str(), RatioText(p).c_str(), note);
  std::fflush(stdout);
}

}  // namespace qelmo::bench

#endif  // QELMO_BENCH_PAIRED_H_

// Uniform draws over any generator with next_u64(): integers over closed
// ranges without modulo bias, doubles over half-open and closed ranges, and
// the Fisher-Yates shuffle. Callers need uniformity, not a particular stream.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace krandom {

// Uniform in [0, n) for n > 0: the high half of a 128-bit product, rejecting
// the few low halves that would favour some results.
template <class Rng>
std::uint64_t uniform_below(Rng& rng, std::uint64_t n) {
  unsigned __int128 product = static_cast<unsigned __int128>(rng.next_u64()) * n;
  auto low = static_cast<std::uint64_t>(product);
  if (low < n) {
    std::uint64_t threshold = (0 - n) % n;
    while (low < threshold) {
      product = static_cast<unsigned __int128>(rng.next_u64()) * n;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

// Uniform in [lo, hi], both ends included; requires lo <= hi.
template <class Rng>
std::uint64_t uniform_u64(Rng& rng, std::uint64_t lo, std::uint64_t hi) {
  std::uint64_t span = hi - lo;
  if (span == UINT64_MAX) return rng.next_u64();
  return lo + uniform_below(rng, span + 1);
}

template <class Rng>
std::int64_t uniform_i64(Rng& rng, std::int64_t lo, std::int64_t hi) {
  auto ulo = static_cast<std::uint64_t>(lo);
  return static_cast<std::int64_t>(uniform_u64(rng, 0, static_cast<std::uint64_t>(hi) - ulo) + ulo);
}

// Uniform in [lo, hi); requires lo < hi, both finite.
template <class Rng>
double uniform_f64(Rng& rng, double lo, double hi) {
  for (;;) {
    double unit = static_cast<double>(rng.next_u64() >> 11) * 0x1p-53;  // [0, 1)
    // Interpolating avoids hi - lo overflowing for ranges wider than DBL_MAX.
    double x = lo * (1 - unit) + hi * unit;
    if (x < hi) return x;  // rounding may reach hi; draw again
  }
}

// Uniform in [lo, hi]; requires lo <= hi, both finite.
template <class Rng>
double uniform_f64_closed(Rng& rng, double lo, double hi) {
  double unit = static_cast<double>(rng.next_u64() >> 11) / 0x1.fffffffffffffp52;  // [0, 1]
  double x = lo * (1 - unit) + hi * unit;
  return x < lo ? lo : x > hi ? hi : x;
}

// For i from n-1 down to 1: j uniform in [0, i], swap positions i and j.
template <class Rng, class RandomIt>
void shuffle(Rng& rng, RandomIt first, RandomIt last) {
  auto n = static_cast<std::uint64_t>(std::distance(first, last));
  for (std::uint64_t i = n; i > 1; --i) {
    std::uint64_t j = uniform_u64(rng, 0, i - 1);
    using std::swap;
    swap(first[i - 1], first[j]);
  }
}

}  // namespace krandom

// The random chunk generators: the seed argument turned into 4096 bytes, from
// which the chunk record's random builder draws. A builder failure is an error
// with the builder's text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "convert.h"
#include "frame.h"
#include "random/record_guard.h"
#include "random/seed_bytes.h"
#include "serde/arbitrary.h"

namespace kestrune::py {

template <class T>
Outcome random_chunk(PyObject* seed_arg) {
  std::optional<uint64_t> seed;
  if (!read_seed(seed_arg, seed)) return Outcome::pending();
  std::vector<uint8_t> bytes = krandom::seed_to_bytes(seed);
  krandom::Builder builder(bytes);
  T chunk;
  try {
    chunk = serde::arbitrary<T>(builder);
  } catch (const krandom::NotEnoughDataError& e) {
    return Outcome::error(e.what());
  }
  return Outcome::steal(py_write(chunk));
}

}  // namespace kestrune::py

/*
 * Draws a random task profile for tests from the builder's flags, wrapping a drawn tasks profile
 * as an inline profile.
 */
#include "functions/profile.h"

#include "serde/arbitrary.h"

namespace kestrune::functions::profile {

TaskProfile TaskProfile::arbitrary(krandom::Builder& b) {
  if (b.flag()) return {InlineProfile{serde::arbitrary<InlineTasksProfile>(b)}};
  if (b.flag()) return {serde::arbitrary<remote::RemotePath>(b)};
  return {PlaceholderProfile{}};
}

}  // namespace kestrune::functions::profile

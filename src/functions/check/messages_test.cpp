// Every coded text of the checks, pinned with its placeholders filled in
// order; a text added to the catalogue must be added here too.
#include "functions/check/messages.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrune::functions::check {
namespace {

// Builds the message of every code with arguments named A, B, C and so on, compares each with its
// full expected text, then checks that the cases cover every catalogue entry. Single capital
// letters make the fill order visible: in VF09, A lands after Input, B inside the brackets, C
// after got and D after Split:, so swapping two placeholders in a text shows up as a mismatch.
// Shared texts are still spelled out for each code, so changing a shared wording fails every code
// that uses it.
TEST(Messages, Catalogue) {
  // One row per code. The whole array, and so every message call, is built before any assertion
  // runs, so the loop below only compares stored strings.
  struct Case {
    // Kept apart from got because codes can share text and name: CV04 and CV05 give the same text
    // after their prefix, and kCV17Vectors and kCV17Error share the name CV17. The completeness
    // check therefore has to use the enumerator itself.
    Code code;
    // The output of message for this row. With fewer arguments than placeholders, the leftover
    // "{}" would stay in got and the row would fail against want.
    std::string got;
    const char* want;
  } cases[] = {
      {Code::kQD01, message(Code::kQD01), "QD01: Description must not be empty"},
      {Code::kQD02, message(Code::kQD02, {"A", "B"}),
       "QD02: Description is A bytes, exceeds maximum of B bytes"},
      {Code::kQI01, message(Code::kQI01, {"A"}),
       "QI01: input_schema must produce at least 2 distinct example inputs, got A"},
      {Code::kSF01, message(Code::kSF01),
       "SF01: Failed to generate any example inputs from input_schema"},
      {Code::kVF01, message(Code::kVF01, {"A", "B"}),
       "VF01: Input A: output_length compilation failed: B"},
      {Code::kVF03, message(Code::kVF03, {"A", "B"}),
       "VF03: Input A: output_length must be > 1 for vector functions, got B. Try setting "
       "`minItems` to 2 in the `input_schema`."},
      {Code::kVF04, message(Code::kVF04, {"A", "B"}),
       "VF04: Input A: input_split compilation failed: B"},
      {Code::kVF06, message(Code::kVF06, {"A", "B", "C"}),
       "VF06: Input A: input_split produced B elements but output_length is C"},
      {Code::kVF07, message(Code::kVF07, {"A", "B", "C"}),
       "VF07: Input A: output_length failed for split [B]: C"},
      {Code::kVF09, message(Code::kVF09, {"A", "B", "C", "D"}),
       "VF09: Input A: split [B] output_length must be 1, got C.\n\nSplit: D"},
      {Code::kVF10, message(Code::kVF10, {"A", "B"}),
       "VF10: Input A: input_merge compilation failed: B"},
      {Code::kVF12, message(Code::kVF12, {"A", "B", "C"}),
       "VF12: Input A: merged input does not match original.\n\nOriginal: B\n\nMerged: C"},
      {Code::kVF13, message(Code::kVF13, {"A", "B"}),
       "VF13: Input A: output_length failed for merged input: B"},
      {Code::kVF15, message(Code::kVF15, {"A", "B", "C"}),
       "VF15: Input A: merged output_length (B) != original output_length (C)"},
      {Code::kVF16, message(Code::kVF16, {"A", "B", "C"}),
       "VF16: Input A: input_merge failed for subset B: C"},
      {Code::kVF18, message(Code::kVF18, {"A", "B", "C"}),
       "VF18: Input A: output_length failed for merged subset B: C"},
      {Code::kVF20, message(Code::kVF20, {"A", "B", "C", "D"}),
       "VF20: Input A: merged subset B output_length is C, expected D"},
      {Code::kVF21, message(Code::kVF21, {"A", "B", "C"}),
       "VF21: Input A: merged subset B violates input_schema: C"},
      {Code::kVF22, message(Code::kVF22),
       "VF22: Failed to generate any example inputs from input_schema"},
      {Code::kVF23, message(Code::kVF23, {"A", "B", "C"}),
       "VF23: A: array has B items but min_items is C"},
      {Code::kVF24, message(Code::kVF24, {"A", "B", "C"}),
       "VF24: A: array has B items but max_items is C"},
      {Code::kCV02, message(Code::kCV02, {"A", "B"}),
       "CV02: Input A: output_length compilation failed: B"},
      {Code::kCV03, message(Code::kCV03, {"A", "B", "C"}),
       "CV03: Input A: task compilation failed: B\n\nInput: C"},
      {Code::kCV04, message(Code::kCV04, {"A", "B", "C"}),
       "CV04: A: compiled input does not match placeholder's input_schema\n\nInput: "
       "B\n\nSchema: C"},
      {Code::kCV05, message(Code::kCV05, {"A", "B", "C"}),
       "CV05: A: compiled input does not match placeholder's input_schema\n\nInput: "
       "B\n\nSchema: C"},
      {Code::kCV06, message(Code::kCV06, {"A", "B"}),
       "CV06: A: referenced scalar.function 'B' not found in children"},
      {Code::kCV07, message(Code::kCV07, {"A", "B", "C", "D"}),
       "CV07: A: compiled input does not match child function's input_schema (B)\n\nInput: "
       "C\n\nSchema: D"},
      {Code::kCV08, message(Code::kCV08, {"A", "B"}),
       "CV08: A: referenced vector.function 'B' not found in children"},
      {Code::kCV09, message(Code::kCV09, {"A", "B", "C", "D"}),
       "CV09: A: compiled input does not match child function's input_schema (B)\n\nInput: "
       "C\n\nSchema: D"},
      {Code::kCV10, message(Code::kCV10, {"A", "B", "C"}),
       "CV10: A: output expression evaluation failed (trial B): C"},
      {Code::kCV11, message(Code::kCV11, {"A", "B"}),
       "CV11: A: output expression produced duplicate results across B randomized trials \u2014 "
       "the expression must derive its output from the raw task result, not return a fixed value"},
      {Code::kCV12, message(Code::kCV12, {"A", "B"}),
       "CV12: A: output expression produced scalar B which is outside the valid range [-0.01, "
       "1.01]"},
      {Code::kCV13, message(Code::kCV13, {"A", "B"}),
       "CV13: A: output expression produced a vector of length B but parent is a scalar function "
       "(expected a scalar value)"},
      {Code::kCV14, message(Code::kCV14, {"A", "B", "C"}),
       "CV14: A: output expression produced a vector of length B but parent function's "
       "output_length is C"},
      {Code::kCV15, message(Code::kCV15, {"A", "B"}),
       "CV15: A: output expression produced a vector summing to B which is outside the valid "
       "range [0.99, 1.01]"},
      {Code::kCV16, message(Code::kCV16, {"A", "B"}),
       "CV16: A: output expression produced scalar B but parent is a vector function (expected a "
       "vector)"},
      {Code::kCV17Vectors, message(Code::kCV17Vectors, {"A", "B"}),
       "CV17: A: output expression produced Vectors(B sub-vectors) which is not valid as a final "
       "function output"},
      {Code::kCV17Error, message(Code::kCV17Error, {"A", "B"}),
       "CV17: A: output expression produced an error: B"},
      {Code::kCV18, message(Code::kCV18, {"A", "B"}),
       "CV18: A: placeholder vector function output_length compilation failed: B"},
      {Code::kCV20, message(Code::kCV20, {"A"}), "CV20: A: mixed task types in mapped task"},
      {Code::kCV21, message(Code::kCV21, {"A"}), "CV21: A: mixed task types in mapped task"},
      {Code::kCV22, message(Code::kCV22, {"A", "B"}),
       "CV22: A: placeholder vector output_length compilation failed: B"},
      {Code::kCV23, message(Code::kCV23, {"A"}), "CV23: A: mixed task types in mapped task"},
      {Code::kCV24, message(Code::kCV24, {"A", "B"}),
       "CV24: A: referenced vector.function 'B' not found in children"},
      {Code::kCV25, message(Code::kCV25, {"A", "B"}),
       "CV25: A: child function 'B' is not a vector function"},
      {Code::kCV26, message(Code::kCV26, {"A", "B", "C"}),
       "CV26: A: child function 'B' output_length compilation failed: C"},
      {Code::kCV27, message(Code::kCV27, {"A"}),
       "CV27: A: compiled task must have at least 1 message"},
      {Code::kCV28, message(Code::kCV28, {"A", "B"}),
       "CV28: A: compiled task must have at least 2 responses, found B. Try setting `minItems` to "
       "2 on the `input_schema`."},
      {Code::kCV29, message(Code::kCV29, {"A", "B"}),
       "CV29: A, response [B]: compiled response must be an array of content parts, not a plain "
       "string"},
      {Code::kCV39, message(Code::kCV39, {"A", "B"}),
       "CV39: A, message [B] (user): compiled content must be an array of content parts, not a "
       "plain string"},
      {Code::kCV40, message(Code::kCV40, {"A", "B"}),
       "CV40: A, message [B] (assistant): compiled content must be an array of content parts, not "
       "a plain string"},
      {Code::kCV41, message(Code::kCV41, {"A", "B"}),
       "CV41: A, message [B] (tool): compiled content must be an array of content parts, not a "
       "plain string"},
      {Code::kCV42, message(Code::kCV42, {"A"}),
       "CV42: Input A: all tasks were skipped \u2014 at least one task must run for every valid "
       "input"},
      {Code::kOD01, message(Code::kOD01, {"A", "B", "C"}),
       "OD01: Task [A]: output expression evaluation failed during distribution check (trial "
       "B): C"},
      {Code::kOD02, message(Code::kOD02, {"A", "B"}),
       "OD02: Task [A]: output expression is biased \u2014 when given raw outputs ranging from "
       "0.0 to 1.0, the minimum compiled output was B (expected near 0.0). The output expression "
       "should map the full range of raw task outputs to the full [0, 1] range."},
      {Code::kOD03, message(Code::kOD03, {"A", "B"}),
       "OD03: Task [A]: output expression is biased \u2014 when given raw outputs ranging from "
       "0.0 to 1.0, the maximum compiled output was B (expected near 1.0). The output expression "
       "should map the full range of raw task outputs to the full [0, 1] range."},
      {Code::kOD04, message(Code::kOD04, {"A", "B"}),
       "OD04: Task [A]: output expression is non-uniform \u2014 the average compiled output was B "
       "(expected near 0.5). The output expression should produce roughly uniform results across "
       "the [0, 1] range when given uniformly distributed raw outputs."},
      {Code::kOD05, message(Code::kOD05, {"A", "B", "C"}),
       "OD05: Task [A]: output expression evaluation failed during distribution check (trial "
       "B): C"},
      {Code::kOD06, message(Code::kOD06, {"A", "B", "C"}),
       "OD06: Task [A], element [B]: output expression is biased \u2014 when given systematic raw "
       "outputs, the minimum compiled value for this element was C (expected near 0.0). Each "
       "element of the output vector should be able to reach values near 0."},
      {Code::kOD07, message(Code::kOD07, {"A", "B", "C"}),
       "OD07: Task [A], element [B]: output expression is biased \u2014 when given systematic raw "
       "outputs, the maximum compiled value for this element was C (expected near 1.0). Each "
       "element of the output vector should be able to reach values near 1."},
      {Code::kOD08, message(Code::kOD08, {"A", "B", "C", "D", "E"}),
       "OD08: Task [A], element [B]: output expression is non-uniform \u2014 the average compiled "
       "value for this element was C (expected near D). Each element should average around 1/E "
       "when given uniformly distributed raw outputs."},
      {Code::kOD09, message(Code::kOD09, {"A"}),
       "OD09: Task [A]: output expression fails when all mapped scalar outputs are zero (division "
       "by zero). The expression must handle the case where sum(output) == 0, e.g. use `x / "
       "sum(output) if sum(output) > 0 else 1.0 / len(output)`."},
      {Code::kAS01, message(Code::kAS01),
       "AS01: Expected alpha.scalar.leaf.function, got alpha.scalar.branch.function"},
      {Code::kAS03, message(Code::kAS03), "AS03: Functions must have at least one task"},
      {Code::kAS10, message(Code::kAS10, {"A", "B"}),
       "AS10: Task [A]: responses must have at least 2 responses, found B"},
      {Code::kAS18, message(Code::kAS18),
       "AS18: Failed to generate any example inputs from input_schema"},
      {Code::kAS19, message(Code::kAS19, {"A"}),
       "AS19: Task [A]: task has fixed parameters \u2014 messages, tools, and/or responses must "
       "be derived from the parent input, otherwise the score is useless"},
      {Code::kAS20, message(Code::kAS20, {"A"}),
       "AS20: input_schema declares multimodal type(s) [A] but no compiled task contains content "
       "parts of that type \u2014 tasks must use multimodal input, not convert it to text with "
       "str()"},
      {Code::kAB01, message(Code::kAB01),
       "AB01: Expected alpha.scalar.branch.function, got alpha.scalar.leaf.function"},
      {Code::kAB03, message(Code::kAB03), "AB03: Functions must have at least one task"},
      {Code::kAB09, message(Code::kAB09),
       "AB09: Failed to generate any example inputs from input_schema"},
      {Code::kAB10, message(Code::kAB10, {"A"}),
       "AB10: Task [A]: task input is a fixed value \u2014 task inputs must be derived from the "
       "parent input, otherwise the score is useless"},
      {Code::kAB11, message(Code::kAB11, {"A", "B"}),
       "AB11: Task [A]: placeholder scalar field validation failed: B"},
      {Code::kAV01, message(Code::kAV01),
       "AV01: Expected alpha.vector.leaf.function, got alpha.vector.branch.function"},
      {Code::kAV03, message(Code::kAV03), "AV03: Functions must have at least one task"},
      {Code::kAV09, message(Code::kAV09, {"A", "B"}),
       "AV09: Merged input validation, input A: input_split failed: B"},
      {Code::kAV11, message(Code::kAV11, {"A", "B", "C"}),
       "AV11: Merged input validation, input A, subset B: input_merge failed: C"},
      {Code::kAV15, message(Code::kAV15),
       "AV15: Failed to generate any example inputs from input_schema"},
      {Code::kAV16, message(Code::kAV16, {"A", "B"}),
       "AV16: Task [A]: response at index B is a fixed value \u2014 responses must be derived "
       "from an array in the input"},
      {Code::kAV17, message(Code::kAV17, {"A"}),
       "AV17: Task [A]: all responses are equal to each other for every example input \u2014 "
       "rankings are useless if every item is the same"},
      {Code::kAV18, message(Code::kAV18, {"A"}),
       "AV18: input_schema declares multimodal type(s) [A] but no compiled task contains content "
       "parts of that type \u2014 tasks must use multimodal input, not convert it to text with "
       "str()"},
      {Code::kAW01, message(Code::kAW01),
       "AW01: Expected alpha.vector.branch.function, got alpha.vector.leaf.function"},
      {Code::kAW02, message(Code::kAW02), "AW02: Functions must have at least one task"},
      {Code::kAW08, message(Code::kAW08),
       "AW08: A branch vector function with a single task must use a vector-like task "
       "(vector.function or placeholder.vector.function)"},
      {Code::kAW09, message(Code::kAW09, {"A", "B", "C"}),
       "AW09: At most 50% of tasks in a branch vector function may be scalar-like, found A/B (C%)"},
      {Code::kAW13, message(Code::kAW13, {"A", "B"}),
       "AW13: Merged input validation, input A: input_split failed: B"},
      {Code::kAW15, message(Code::kAW15, {"A", "B", "C"}),
       "AW15: Merged input validation, input A, subset B: input_merge failed: C"},
      {Code::kAW17, message(Code::kAW17),
       "AW17: Failed to generate any example inputs from input_schema"},
      {Code::kAW18, message(Code::kAW18, {"A"}),
       "AW18: Task [A]: task input is a fixed value \u2014 task inputs must be derived from the "
       "parent input, otherwise the score is useless"},
      {Code::kAW19, message(Code::kAW19, {"A", "B"}),
       "AW19: Task [A]: mapped input at index B is a fixed value \u2014 mapped inputs must be "
       "derived from the parent input"},
      {Code::kAW20, message(Code::kAW20, {"A"}),
       "AW20: Task [A]: all mapped inputs are equal to each other for every example input \u2014 "
       "rankings are useless if every item is the same"},
      {Code::kAW21, message(Code::kAW21, {"A", "B"}),
       "AW21: Task [A]: placeholder scalar field validation failed: B"},
      {Code::kAW22, message(Code::kAW22, {"A", "B"}),
       "AW22: Task [A]: placeholder vector field validation failed: B"},
  };
  // Records which codes have a row. std::set orders them with the built-in < on the scoped enum,
  // and a code listed twice counts once.
  std::set<Code> pinned;
  // Each row is checked on its own, in the order listed.
  for (const auto& c : cases) {
    // EXPECT_EQ is non-fatal, so one run reports every mismatched text, not just the first. On
    // failure gtest prints both strings, which helps locate the difference in the long texts.
    EXPECT_EQ(c.got, c.want);
    // Inserted whether or not the comparison passed, so a wrong text fails once, here, and is not
    // reported again below as missing.
    pinned.insert(c.code);
  }
  // Completeness: every entry that catalogue returns must have a row. The static_assert in
  // messages.cpp gives each enumerator exactly one entry, so together they mean a new Code without
  // a row here fails this test. The streamed name labels the failure, though for kCV17Vectors and
  // kCV17Error it reads CV17 either way.
  for (const auto& entry : catalogue()) EXPECT_TRUE(pinned.count(entry.code)) << entry.name;
}

// Pins the edges of fill: fewer arguments than placeholders, an argument that itself contains
// braces, and a brace that does not close.
TEST(Messages, FillLeavesWhatHasNoArgument) {
  // Trace: the "{}" at index 0 takes "a", then " and " is copied. At the second "{}", arg equals
  // end, so both braces are copied as they are, giving "a and {}". message behaves the same way,
  // since it forwards to fill.
  EXPECT_EQ(fill("{} and {}", {"a"}), "a and {}");
  // Trace: '[' is copied; the "{}" pair takes the argument "{}", which is appended without being
  // scanned again; ']' is copied. The surplus "b" is never used. The result equals the pattern
  // only because the argument is itself "{}".
  EXPECT_EQ(fill("[{}]", {"{}", "b"}), "[{}]");
  // Trace: the pattern has length 1, so at i = 0 the test i + 1 < 1 fails and '{' is copied. The
  // argument "a" is ignored and nothing reads past the end.
  EXPECT_EQ(fill("{", {"a"}), "{");
}

}  // namespace
}  // namespace kestrune::functions::check

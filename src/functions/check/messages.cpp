/*
 * Holds every check message in a constexpr table indexed by Code, and builds messages from it.
 * message looks up an entry by the code's numeric value and puts its name and ": " before the text
 * filled by fill, which replaces each "{}" with the next argument, left to right. A compile-time
 * check ties the table to the enumeration so that indexing always lands on the matching entry.
 * Texts used by several codes live in the named constants above the table, so each shared wording
 * is written once.
 */
#include "functions/check/messages.h"

#include <iterator>

namespace kestrune::functions::check {
namespace {

// Wordings that several codes share.
constexpr std::string_view kNoExampleInputs =
    "Failed to generate any example inputs from input_schema";
// Takes no arguments; AS03, AB03, AV03 and AW02 share it.
constexpr std::string_view kNoTasks = "Functions must have at least one task";
// Three placeholders in order: the label before the colon, the compiled input and the schema. CV04
// and CV05 share it, so only the code prefix tells their messages apart.
constexpr std::string_view kPlaceholderInput =
    "{}: compiled input does not match placeholder's input_schema\n\nInput: {}\n\nSchema: {}";
// Four placeholders: label, the value in parentheses, input and schema; used by CV07 and CV09. The
// compiler joins the adjacent literals into one pattern, so the line break in the source does not
// reach the text.
constexpr std::string_view kChildInput =
    "{}: compiled input does not match child function's input_schema ({})\n\nInput: {}\n\n"
    "Schema: {}";
// Label and function name; CV08 and CV24 share it.
constexpr std::string_view kVectorChildMissing =
    "{}: referenced vector.function '{}' not found in children";
// One placeholder; CV20, CV21 and CV23 all use it.
constexpr std::string_view kMixedTasks = "{}: mixed task types in mapped task";
// Task index, trial and error, in that order; OD01 and OD05 share it.
constexpr std::string_view kSweepFailed =
    "Task [{}]: output expression evaluation failed during distribution check (trial {}): {}";
constexpr std::string_view kModalities =
    "input_schema declares multimodal type(s) [{}] but no compiled task contains content parts "
    "of that type \u2014 tasks must use multimodal input, not convert it to text with str()";
// One placeholder, the task index; used by AB10 and AW18.
constexpr std::string_view kFixedInput =
    "Task [{}]: task input is a fixed value \u2014 task inputs must be derived from the parent "
    "input, otherwise the score is useless";
// Task index and error text; AB11 and AW21 share it.
constexpr std::string_view kScalarFields = "Task [{}]: placeholder scalar field validation failed: {}";
// Input text and error, matching the order validate_merged_inputs passes for split_failed; AV09
// and AW13 share it.
constexpr std::string_view kSplitFailed = "Merged input validation, input {}: input_split failed: {}";
// Input text, subset and error, in the order validate_merged_inputs passes for merge_failed; AV11
// and AW15 share it.
constexpr std::string_view kMergeFailed =
    "Merged input validation, input {}, subset {}: input_merge failed: {}";

// Entry i must carry the Code whose value is i, because message indexes this array directly; the
// blank lines between groups are only layout. Names need not be unique: kCV17Vectors and
// kCV17Error both print as CV17, with different texts. A new code needs an enumerator in
// messages.h and an entry here at the same position, or the static_assert below fails.
constexpr CatalogueEntry kCatalogue[] = {
    {Code::kQD01, "QD01", "Description must not be empty"},
    {Code::kQD02, "QD02", "Description is {} bytes, exceeds maximum of {} bytes"},
    {Code::kQI01, "QI01", "input_schema must produce at least 2 distinct example inputs, got {}"},

    {Code::kSF01, "SF01", kNoExampleInputs},
    {Code::kVF01, "VF01", "Input {}: output_length compilation failed: {}"},
    {Code::kVF03, "VF03",
     "Input {}: output_length must be > 1 for vector functions, got {}. Try setting `minItems` to "
     "2 in the `input_schema`."},
    {Code::kVF04, "VF04", "Input {}: input_split compilation failed: {}"},
    {Code::kVF06, "VF06", "Input {}: input_split produced {} elements but output_length is {}"},
    {Code::kVF07, "VF07", "Input {}: output_length failed for split [{}]: {}"},
    {Code::kVF09, "VF09", "Input {}: split [{}] output_length must be 1, got {}.\n\nSplit: {}"},
    {Code::kVF10, "VF10", "Input {}: input_merge compilation failed: {}"},
    {Code::kVF12, "VF12",
     "Input {}: merged input does not match original.\n\nOriginal: {}\n\nMerged: {}"},
    {Code::kVF13, "VF13", "Input {}: output_length failed for merged input: {}"},
    {Code::kVF15, "VF15", "Input {}: merged output_length ({}) != original output_length ({})"},
    {Code::kVF16, "VF16", "Input {}: input_merge failed for subset {}: {}"},
    {Code::kVF18, "VF18", "Input {}: output_length failed for merged subset {}: {}"},
    {Code::kVF20, "VF20", "Input {}: merged subset {} output_length is {}, expected {}"},
    {Code::kVF21, "VF21", "Input {}: merged subset {} violates input_schema: {}"},
    {Code::kVF22, "VF22", kNoExampleInputs},
    {Code::kVF23, "VF23", "{}: array has {} items but min_items is {}"},
    {Code::kVF24, "VF24", "{}: array has {} items but max_items is {}"},

    {Code::kCV02, "CV02", "Input {}: output_length compilation failed: {}"},
    {Code::kCV03, "CV03", "Input {}: task compilation failed: {}\n\nInput: {}"},
    {Code::kCV04, "CV04", kPlaceholderInput},
    {Code::kCV05, "CV05", kPlaceholderInput},
    {Code::kCV06, "CV06", "{}: referenced scalar.function '{}' not found in children"},
    {Code::kCV07, "CV07", kChildInput},
    {Code::kCV08, "CV08", kVectorChildMissing},
    {Code::kCV09, "CV09", kChildInput},
    {Code::kCV10, "CV10", "{}: output expression evaluation failed (trial {}): {}"},
    {Code::kCV11, "CV11",
     "{}: output expression produced duplicate results across {} randomized trials \u2014 the "
     "expression must derive its output from the raw task result, not return a fixed value"},
    {Code::kCV12, "CV12",
     "{}: output expression produced scalar {} which is outside the valid range [-0.01, 1.01]"},
    {Code::kCV13, "CV13",
     "{}: output expression produced a vector of length {} but parent is a scalar function "
     "(expected a scalar value)"},
    {Code::kCV14, "CV14",
     "{}: output expression produced a vector of length {} but parent function's output_length "
     "is {}"},
    {Code::kCV15, "CV15",
     "{}: output expression produced a vector summing to {} which is outside the valid range "
     "[0.99, 1.01]"},
    {Code::kCV16, "CV16",
     "{}: output expression produced scalar {} but parent is a vector function (expected a "
     "vector)"},
    {Code::kCV17Vectors, "CV17",
     "{}: output expression produced Vectors({} sub-vectors) which is not valid as a final "
     "function output"},
    {Code::kCV17Error, "CV17", "{}: output expression produced an error: {}"},
    {Code::kCV18, "CV18", "{}: placeholder vector function output_length compilation failed: {}"},
    {Code::kCV20, "CV20", kMixedTasks},
    {Code::kCV21, "CV21", kMixedTasks},
    {Code::kCV22, "CV22", "{}: placeholder vector output_length compilation failed: {}"},
    {Code::kCV23, "CV23", kMixedTasks},
    {Code::kCV24, "CV24", kVectorChildMissing},
    {Code::kCV25, "CV25", "{}: child function '{}' is not a vector function"},
    {Code::kCV26, "CV26", "{}: child function '{}' output_length compilation failed: {}"},
    {Code::kCV27, "CV27", "{}: compiled task must have at least 1 message"},
    {Code::kCV28, "CV28",
     "{}: compiled task must have at least 2 responses, found {}. Try setting `minItems` to 2 on "
     "the `input_schema`."},
    {Code::kCV29, "CV29",
     "{}, response [{}]: compiled response must be an array of content parts, not a plain "
     "string"},
    {Code::kCV39, "CV39",
     "{}, message [{}] (user): compiled content must be an array of content parts, not a plain "
     "string"},
    {Code::kCV40, "CV40",
     "{}, message [{}] (assistant): compiled content must be an array of content parts, not a "
     "plain string"},
    {Code::kCV41, "CV41",
     "{}, message [{}] (tool): compiled content must be an array of content parts, not a plain "
     "string"},
    {Code::kCV42, "CV42",
     "Input {}: all tasks were skipped \u2014 at least one task must run for every valid input"},

    {Code::kOD01, "OD01", kSweepFailed},
    {Code::kOD02, "OD02",
     "Task [{}]: output expression is biased \u2014 when given raw outputs ranging from 0.0 to "
     "1.0, the minimum compiled output was {} (expected near 0.0). The output expression should "
     "map the full range of raw task outputs to the full [0, 1] range."},
    {Code::kOD03, "OD03",
     "Task [{}]: output expression is biased \u2014 when given raw outputs ranging from 0.0 to "
     "1.0, the maximum compiled output was {} (expected near 1.0). The output expression should "
     "map the full range of raw task outputs to the full [0, 1] range."},
    {Code::kOD04, "OD04",
     "Task [{}]: output expression is non-uniform \u2014 the average compiled output was {} "
     "(expected near 0.5). The output expression should produce roughly uniform results across "
     "the [0, 1] range when given uniformly distributed raw outputs."},
    {Code::kOD05, "OD05", kSweepFailed},
    {Code::kOD06, "OD06",
     "Task [{}], element [{}]: output expression is biased \u2014 when given systematic raw "
     "outputs, the minimum compiled value for this element was {} (expected near 0.0). Each "
     "element of the output vector should be able to reach values near 0."},
    {Code::kOD07, "OD07",
     "Task [{}], element [{}]: output expression is biased \u2014 when given systematic raw "
     "outputs, the maximum compiled value for this element was {} (expected near 1.0). Each "
     "element of the output vector should be able to reach values near 1."},
    {Code::kOD08, "OD08",
     "Task [{}], element [{}]: output expression is non-uniform \u2014 the average compiled "
     "value for this element was {} (expected near {}). Each element should average around 1/{} "
     "when given uniformly distributed raw outputs."},
    {Code::kOD09, "OD09",
     "Task [{}]: output expression fails when all mapped scalar outputs are zero (division by "
     "zero). The expression must handle the case where sum(output) == 0, e.g. use `x / "
     "sum(output) if sum(output) > 0 else 1.0 / len(output)`."},

    {Code::kAS01, "AS01", "Expected alpha.scalar.leaf.function, got alpha.scalar.branch.function"},
    {Code::kAS03, "AS03", kNoTasks},
    {Code::kAS10, "AS10", "Task [{}]: responses must have at least 2 responses, found {}"},
    {Code::kAS18, "AS18", kNoExampleInputs},
    {Code::kAS19, "AS19",
     "Task [{}]: task has fixed parameters \u2014 messages, tools, and/or responses must be "
     "derived from the parent input, otherwise the score is useless"},
    {Code::kAS20, "AS20", kModalities},
    {Code::kAB01, "AB01", "Expected alpha.scalar.branch.function, got alpha.scalar.leaf.function"},
    {Code::kAB03, "AB03", kNoTasks},
    {Code::kAB09, "AB09", kNoExampleInputs},
    {Code::kAB10, "AB10", kFixedInput},
    {Code::kAB11, "AB11", kScalarFields},

    {Code::kAV01, "AV01", "Expected alpha.vector.leaf.function, got alpha.vector.branch.function"},
    {Code::kAV03, "AV03", kNoTasks},
    {Code::kAV09, "AV09", kSplitFailed},
    {Code::kAV11, "AV11", kMergeFailed},
    {Code::kAV15, "AV15", kNoExampleInputs},
    {Code::kAV16, "AV16",
     "Task [{}]: response at index {} is a fixed value \u2014 responses must be derived from an "
     "array in the input"},
    {Code::kAV17, "AV17",
     "Task [{}]: all responses are equal to each other for every example input \u2014 rankings "
     "are useless if every item is the same"},
    {Code::kAV18, "AV18", kModalities},
    {Code::kAW01, "AW01", "Expected alpha.vector.branch.function, got alpha.vector.leaf.function"},
    {Code::kAW02, "AW02", kNoTasks},
    {Code::kAW08, "AW08",
     "A branch vector function with a single task must use a vector-like task (vector.function "
     "or placeholder.vector.function)"},
    {Code::kAW09, "AW09",
     "At most 50% of tasks in a branch vector function may be scalar-like, found {}/{} ({}%)"},
    {Code::kAW13, "AW13", kSplitFailed},
    {Code::kAW15, "AW15", kMergeFailed},
    {Code::kAW17, "AW17", kNoExampleInputs},
    {Code::kAW18, "AW18", kFixedInput},
    {Code::kAW19, "AW19",
     "Task [{}]: mapped input at index {} is a fixed value \u2014 mapped inputs must be derived "
     "from the parent input"},
    {Code::kAW20, "AW20",
     "Task [{}]: all mapped inputs are equal to each other for every example input \u2014 "
     "rankings are useless if every item is the same"},
    {Code::kAW21, "AW21", kScalarFields},
    {Code::kAW22, "AW22", "Task [{}]: placeholder vector field validation failed: {}"},
};

// Position i must hold the code with value i, and the table must be exactly as long as the
// enumeration. Scoped enumerators without initialisers count up from 0, so with N codes the last
// one, kAW22, has the value N - 1 and the table needs N entries.
constexpr bool in_code_order() {
  for (size_t i = 0; i < std::size(kCatalogue); ++i) {
    // Catches an entry inserted out of place or carrying the wrong code, because every later entry
    // then shifts off its index.
    if (static_cast<size_t>(kCatalogue[i].code) != i) return false;
  }
  // Catches a short tail. With the loop alone, a table shorter than the enumeration would pass,
  // and message would index past its end for the last codes.
  return static_cast<size_t>(Code::kAW22) + 1 == std::size(kCatalogue);
}
// Evaluated during compilation, so a mismatched table stops the build instead of producing a wrong
// message at run time.
static_assert(in_code_order(), "every code has one entry, at its own position");

}  // namespace

// The span views the static array, so it stays valid for the whole program; the test walks it to
// make sure every entry has a pinned case.
std::span<const CatalogueEntry> catalogue() {
  return kCatalogue;
}

// Example: message(Code::kVF06, {"3", "4", "5"}) gives "VF06: Input 3: input_split produced 4
// elements but output_length is 5". As with fill, too few arguments leave the remaining "{}" in
// place and extra ones are dropped; the default empty list fits texts without placeholders.
std::string message(Code code, std::initializer_list<std::string_view> args) {
  // Indexing has no bounds check and relies on the static_assert above; a Code value cast from
  // outside the enumeration would index past the table.
  const CatalogueEntry& entry = kCatalogue[static_cast<size_t>(code)];
  std::string out(entry.name);
  out += ": ";
  // Arguments are substituted only into the text, never into the name or the separator.
  out += fill(entry.text, args);
  return out;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  // Only a capacity hint of 64 extra bytes for the arguments; longer arguments just make the
  // string grow.
  out.reserve(pattern.size() + 64);
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Testing arg first means that once the arguments run out, every later "{}" is copied as plain
    // characters. The i + 1 bound keeps a trailing lone '{' from reading past the pattern.
    if (arg != args.end() && pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += *arg++;
      // Also skips the '}', so the pair is used up as one unit. The argument is appended and not
      // scanned again, so braces inside an argument appear as they are.
      ++i;
    } else {
      // Any other character, including a '{' not followed by '}', is copied unchanged.
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace kestrune::functions::check

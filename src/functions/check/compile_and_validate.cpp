#include "functions/check/compile_and_validate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_set>
#include <utility>
#include <variant>

#include "decimal/arithmetic.h"
#include "decimal/float_conversion.h"
#include "functions/check/check_output_expression.h"
#include "functions/check/messages.h"
#include "functions/expression/compile.h"
#include "functions/expression/scope.h"
#include "random/uniform.h"
#include "serde/codec.h"

namespace kestrune::functions::check {
namespace {

using agent::completions::message::AssistantMessage;
using agent::completions::message::RichContent;
using agent::completions::message::ToolMessage;
using agent::completions::message::UserMessage;
using expression::ExpressionError;
using expression::Result;
using expression::TaskOutputOwned;
using kdecimal::Decimal;
using task::Task;

constexpr uint64_t kTrials = 100;

// What raw output a task produces, and so what its output expression is tried on.
struct OutputShape {
  enum class Kind { kScalar, kVector, kMappedScalars, kMappedVectors } kind;
  std::vector<uint64_t> lengths;  // one for a vector, one per instance when mapped
  uint64_t instances = 0;         // mapped scalars
};

bool is_text(const RichContent& content) {
  return std::holds_alternative<std::string>(content.value);
}

const RemoteFunction* child_of(const Children& children, const remote::RemotePath& path,
                               std::string& key) {
  key = path.key();
  return children.find(key);
}

const expression::InputSchema& schema_of(const RemoteFunction& f) {
  return std::visit([](const auto& v) -> const expression::InputSchema& { return v.input_schema; },
                    f.value);
}

template <class Call>
std::optional<std::string> validate_call(const std::string& label, const Call& call,
                                         const Children* children, Code missing, Code mismatch) {
  if (!children) return std::nullopt;
  std::string key;
  const RemoteFunction* child = child_of(*children, call.path, key);
  if (!child) return message(missing, {label, key});
  const auto& schema = schema_of(*child);
  if (schema.validate_input(call.input)) return std::nullopt;
  return message(mismatch, {label, key, serde::to_json(call.input), serde::to_json(schema)});
}

std::optional<std::string> validate_vector_completion(const std::string& label,
                                                      const task::VectorCompletionTask& t) {
  if (t.messages.empty()) return message(Code::kCV27, {label});
  for (size_t i = 0; i < t.messages.size(); ++i) {
    const auto& m = t.messages[i].value;
    std::optional<Code> plain;
    if (const auto* u = std::get_if<UserMessage>(&m)) {
      if (is_text(u->content)) plain = Code::kCV39;
    } else if (const auto* a = std::get_if<AssistantMessage>(&m)) {
      if (a->content && is_text(*a->content)) plain = Code::kCV40;
    } else if (is_text(std::get<ToolMessage>(m).content)) {
      plain = Code::kCV41;
    }
    if (plain) return message(*plain, {label, num(i)});
  }
  if (t.responses.size() < 2) return message(Code::kCV28, {label, num(t.responses.size())});
  for (size_t i = 0; i < t.responses.size(); ++i) {
    if (is_text(t.responses[i])) return message(Code::kCV29, {label, num(i)});
  }
  return std::nullopt;
}

template <class Placeholder>
std::optional<std::string> validate_placeholder(const std::string& label, const Placeholder& p,
                                                Code code) {
  if (p.input_schema.validate_input(p.input)) return std::nullopt;
  return message(code, {label, serde::to_json(p.input), serde::to_json(p.input_schema)});
}

// A vector function task's length: absent without children.
Result<std::optional<uint64_t>> resolve_vector_function_output_length(
    const task::VectorFunctionTask& t, const Children* children, const std::string& label,
    bool bounded, std::string& failure) {
  if (!children) return std::optional<uint64_t>();
  std::string key;
  const RemoteFunction* child = child_of(*children, t.path, key);
  if (!child) {
    failure = message(Code::kCV24, {label, key});
    return ExpressionError::limit(failure);
  }
  const auto* vector = std::get_if<function::RemoteVectorFunction>(&child->value);
  if (!vector) {
    failure = message(Code::kCV25, {label, key});
    return ExpressionError::limit(failure);
  }
  Result<uint64_t> length = output_length(vector->output_length, t.input, bounded);
  if (!length) {
    failure = message(Code::kCV26, {label, key, length.error().display()});
    return ExpressionError::limit(failure);
  }
  return std::optional<uint64_t>(*length);
}

// The output length of a vector-like task; absent (with no failure) when it
// cannot be known. `placeholder_failure` is a placeholder's length failure;
// `bounded` refuses lengths no trial could allocate.
std::optional<uint64_t> vector_length(const Task& t, const Children* children,
                                      const std::string& label, Code placeholder_failure,
                                      bool bounded, std::string& failure) {
  if (const auto* vc = std::get_if<task::VectorCompletionTask>(&t.value)) {
    return vc->responses.size();
  }
  if (const auto* vf = std::get_if<task::VectorFunctionTask>(&t.value)) {
    auto length = resolve_vector_function_output_length(*vf, children, label, bounded, failure);
    if (!length || !*length) return std::nullopt;
    return **length;
  }
  const auto& p = std::get<task::PlaceholderVectorFunctionTask>(t.value);
  Result<uint64_t> length = output_length(p.output_length, p.input, bounded);
  if (!length) {
    failure = message(placeholder_failure, {label, length.error().display()});
    return std::nullopt;
  }
  return *length;
}

bool scalar_like(const Task& t) {
  return std::holds_alternative<task::ScalarFunctionTask>(t.value) ||
         std::holds_alternative<task::PlaceholderScalarFunctionTask>(t.value);
}

// The shape of a single task; absent (with no failure) when it cannot be known.
std::optional<OutputShape> single_shape(const Task& t, const Children* children,
                                        const std::string& label, bool bounded,
                                        std::string& failure) {
  using Kind = OutputShape::Kind;
  if (scalar_like(t)) return OutputShape{Kind::kScalar, {}};
  auto length = vector_length(t, children, label, Code::kCV18, bounded, failure);
  if (!length) return std::nullopt;
  return OutputShape{Kind::kVector, {*length}};
}

std::optional<OutputShape> mapped_shape(const std::vector<Task>& tasks, const Children* children,
                                        const std::string& label, bool bounded,
                                        std::string& failure) {
  using Kind = OutputShape::Kind;
  const Task& first = tasks.front();
  if (scalar_like(first)) return OutputShape{Kind::kMappedScalars, {}, tasks.size()};
  OutputShape shape{Kind::kMappedVectors, {}};
  shape.lengths.reserve(tasks.size());
  const size_t kind = first.value.index();
  for (const Task& t : tasks) {
    if (t.value.index() != kind) {
      const Code mixed = std::holds_alternative<task::VectorCompletionTask>(first.value) ? Code::kCV20
                         : std::holds_alternative<task::VectorFunctionTask>(first.value)
                             ? Code::kCV21
                             : Code::kCV23;
      failure = message(mixed, {label});
      return std::nullopt;
    }
    auto length = vector_length(t, children, label, Code::kCV22, bounded, failure);
    if (!length) return std::nullopt;
    shape.lengths.push_back(*length);
  }
  return shape;
}

// A raw scalar drawn as a double, read as a decimal.
Decimal scalar_of(double x) {
  return kdecimal::from_f64_retain(x).value_or(Decimal::from_parts(5, 1, false).value());
}

Decimal random_scalar(krandom::ThreadRng& rng) {
  return scalar_of(krandom::uniform_f64(rng, 0.01, 0.99));
}

TaskOutputOwned random_task_output(const OutputShape& shape, krandom::ThreadRng& rng) {
  using Kind = OutputShape::Kind;
  switch (shape.kind) {
    case Kind::kScalar:
      return TaskOutputOwned{random_scalar(rng)};
    case Kind::kVector:
      return TaskOutputOwned{random_scores(shape.lengths[0], rng)};
    case Kind::kMappedScalars: {
      std::vector<Decimal> scalars;
      scalars.reserve(shape.instances);
      for (uint64_t i = 0; i < shape.instances; ++i) scalars.push_back(random_scalar(rng));
      return TaskOutputOwned{std::move(scalars)};
    }
    case Kind::kMappedVectors:
      break;
  }
  expression::DecimalRows rows;
  rows.reserve(shape.lengths.size());
  for (uint64_t n : shape.lengths) rows.push_back(random_scores(n, rng));
  return TaskOutputOwned{std::move(rows)};
}

// CV13 and CV14: a vector result's length against the parent.
std::optional<std::string> check_vector_length(const std::string& label, uint64_t length,
                                               std::optional<uint64_t> parent_length) {
  if (!parent_length) return message(Code::kCV13, {label, num(length)});
  if (length != *parent_length) {
    return message(Code::kCV14, {label, num(length), num(*parent_length)});
  }
  return std::nullopt;
}

std::string vectors_output(const std::string& label, uint64_t rows) {
  return message(Code::kCV17Vectors, {label, num(rows)});
}

// The first trial's verdict when a raw length is too large to draw and the
// output expression passes the raw output through: the result is as long as
// the raw output, so its length alone decides. The parent's length is bounded,
// so such a vector never matches it.
std::optional<std::string> verdict_without_drawing(const std::string& label,
                                                   const OutputShape& shape,
                                                   std::optional<uint64_t> parent_length) {
  if (std::none_of(shape.lengths.begin(), shape.lengths.end(),
                   [](uint64_t n) { return n > kMaxOutputLength; })) {
    return std::nullopt;
  }
  if (shape.kind == OutputShape::Kind::kMappedVectors) {
    return vectors_output(label, shape.lengths.size());
  }
  return check_vector_length(label, shape.lengths.front(), parent_length);
}

// CV12 to CV17 for one trial's result.
std::optional<std::string> check_against_parent(const std::string& label,
                                                const TaskOutputOwned& out,
                                                std::optional<uint64_t> parent_length) {
  static const Decimal kLow = Decimal::from_parts(1, 2, true).value();     // -0.01
  static const Decimal kHigh = Decimal::from_parts(101, 2, false).value();  // 1.01
  static const Decimal kSumLow = Decimal::from_parts(99, 2, false).value();  // 0.99
  if (const auto* scalar = std::get_if<Decimal>(&out.value)) {
    if (parent_length) return message(Code::kCV16, {label, scalar->to_string()});
    if (*scalar < kLow || *scalar > kHigh) return message(Code::kCV12, {label, scalar->to_string()});
    return std::nullopt;
  }
  if (const auto* vector = std::get_if<expression::DecimalVector>(&out.value)) {
    if (auto error = check_vector_length(label, vector->size(), parent_length)) return error;
    std::optional<Decimal> sum = Decimal();
    for (const Decimal& x : *vector) {
      if (!(sum = kdecimal::checked_add(*sum, x))) break;
    }
    // A sum beyond the decimal range is far outside the window too.
    if (!sum || *sum < kSumLow || *sum > kHigh) {
      return message(Code::kCV15, {label, sum ? sum->to_string() : std::string("overflow")});
    }
    return std::nullopt;
  }
  if (const auto* rows = std::get_if<expression::DecimalRows>(&out.value)) {
    return vectors_output(label, rows->size());
  }
  return message(Code::kCV17Error,
                 {label, serde::to_json(std::get<expression::TaskOutputError>(out.value).error)});
}

// The trials as every output expression takes them: each raw output from
// `draw_raw`, evaluated, its result checked against the parent, then for
// being new.
std::optional<std::string> general_trials(const std::string& label, const Task& task,
                                          const InputValue& input,
                                          std::optional<uint64_t> parent_length,
                                          const std::function<TaskOutputOwned()>& draw_raw) {
  std::unordered_set<std::string> seen;
  for (uint64_t t = 1; t <= kTrials; ++t) {
    expression::TaskOutput raw{draw_raw()};
    Result<TaskOutputOwned> out = task.compile_output(input, raw);
    if (!out) {
      return message(Code::kCV10, {label, num(t - 1), out.error().display()});
    }
    if (auto error = check_against_parent(label, *out, parent_length)) return error;
    if (!seen.insert(duplicate_key(*out)).second) return message(Code::kCV11, {label, num(t)});
  }
  return std::nullopt;
}

std::optional<std::string> pass_through_trials(const std::string& label, TrialShape shape,
                                               std::optional<uint64_t> parent_length,
                                               const ScoreDraw& draw);

std::optional<std::string> validate_output_expression(const std::string& text, uint64_t index,
                                                      const InputValue& input,
                                                      const task::CompiledTask& entry,
                                                      std::optional<uint64_t> parent_length,
                                                      const Children* children) {
  static const expression::Expression kPassThrough = expression::Expression::special("output");
  const std::string label = task_label(text, index);
  const Task* first = std::get_if<Task>(&entry.value);
  const auto* tasks = first ? nullptr : &std::get<std::vector<Task>>(entry.value);
  if (tasks) {
    if (tasks->empty()) return std::nullopt;  // mapped over nothing: no output to try
    first = &tasks->front();
  }
  // Only an output expression that could reshape the raw output needs it drawn
  // in full; one that passes it through is judged by its length, so no raw
  // length is refused for it.
  const bool passes_through = first->output() == kPassThrough;
  std::string failure;
  std::optional<OutputShape> shape =
      tasks ? mapped_shape(*tasks, children, label, !passes_through, failure)
            : single_shape(*first, children, label, !passes_through, failure);
  if (!shape) return failure.empty() ? std::nullopt : std::optional<std::string>(failure);
  if (passes_through) {
    if (auto verdict = verdict_without_drawing(label, *shape, parent_length)) return verdict;
  }

  krandom::ThreadRng rng = krandom::thread_rng();
  if (shape->kind == OutputShape::Kind::kScalar) {
    return output_trials(
        label, *first, input, {true, 1}, parent_length,
        [&rng](std::vector<double>& scalar) { draw_scalar(rng, scalar); }, false);
  }
  if (shape->kind == OutputShape::Kind::kVector && shape->lengths[0] > 0) {
    const uint64_t n = shape->lengths[0];
    return output_trials(
        label, *first, input, {false, n}, parent_length,
        [&rng, n](std::vector<double>& scores) { draw_scores(n, rng, scores); }, false);
  }
  return general_trials(label, *first, input, parent_length,
                        [&] { return random_task_output(*shape, rng); });
}

std::vector<Decimal> to_decimals(const std::vector<double>& scores) {
  std::vector<Decimal> out;
  out.reserve(scores.size());
  for (double x : scores) out.push_back(decimal_from_computed(x));
  return out;
}

// A trial's raw output as the general road draws it.
TaskOutputOwned exact_output(TrialShape shape, const std::vector<double>& drawn) {
  if (shape.scalar) return TaskOutputOwned{scalar_of(drawn[0])};
  return TaskOutputOwned{to_decimals(drawn)};
}

// Whether CV12 to CV15 surely pass without the decimals. A scalar between 0
// and 1 reads as a decimal inside CV12's window of -0.01 to 1.01. Scores
// between 0 and 1 each read within 10^-20 of themselves, so a sum of at most
// kMaxOutputLength of them in this band is at most 10^-10 off the exact
// decimal sum (the doubles' rounding included), inside CV15's window of 0.99
// to 1.01. Lengths are judged apart.
bool surely_in_window(TrialShape shape, const std::vector<double>& drawn) {
  if (shape.scalar) return drawn[0] >= 0 && drawn[0] <= 1;
  if (drawn.size() > kMaxOutputLength) return false;
  double sum = 0;
  bool unit = true;
  for (double x : drawn) {
    sum += x;
    unit = unit && x >= 0 && x <= 1;
  }
  return unit && sum >= 0.995 && sum <= 1.005;
}

// The blocks of 2^24 bit patterns that trials' first values fell in: an
// open-addressed set of 256 slots, of which at most kTrials are taken. 0 marks
// a free slot; no value of the band (10^-12 to 1) is in block 0.
class Blocks {
 public:
  bool contains(uint64_t block) const {
    for (size_t i = slot(block);; i = (i + 1) % kSlots) {
      if (slots_[i] == block) return true;
      if (slots_[i] == 0) return false;
    }
  }
  void insert(uint64_t block) {
    size_t i = slot(block);
    while (slots_[i] != 0 && slots_[i] != block) i = (i + 1) % kSlots;
    slots_[i] = block;
  }

 private:
  static constexpr size_t kSlots = 256;
  static_assert(kTrials < kSlots);
  static size_t slot(uint64_t block) { return (block * 0x9E3779B97F4A7C15ULL) >> 56; }
  std::array<uint64_t, kSlots> slots_{};
};

// The trials of an output expression that passes its raw output (a scalar
// or n >= 1 scores) through: each result is its raw output, so its rules are
// judged on the doubles. Two outputs have equal duplicate keys only when their
// first values read back (decimal, then double) as the same double; a value of
// 10^-12 to 1 reads back within 2^-40 of itself, so two such first values are
// then under 2^24 bit patterns apart, in the same or neighbouring blocks of
// 2^24. Only trials that near are compared by their keys.
std::optional<std::string> pass_through_trials(const std::string& label, TrialShape shape,
                                               std::optional<uint64_t> parent_length,
                                               const ScoreDraw& draw) {
  const uint64_t n = shape.n;
  std::vector<double> drawn;     // every trial's scores, trial after trial
  std::vector<uint64_t> blocks;  // each trial's first value's block, 0 outside the band
  Blocks taken;
  bool any_outside = false;
  std::vector<double> scores;
  drawn.reserve(kTrials * n);
  blocks.reserve(kTrials);
  for (uint64_t t = 1; t <= kTrials; ++t) {
    draw(scores);
    // Where the expression's evaluation polls for an interrupt.
    if (expression::interrupt_requested()) {
      return message(Code::kCV10, {label, num(t - 1), expression::interrupted_error().display()});
    }
    if (!surely_in_window(shape, scores) || (shape.scalar && parent_length)) {
      if (auto error = check_against_parent(label, exact_output(shape, scores), parent_length))
        return error;
    } else if (!shape.scalar) {
      if (auto error = check_vector_length(label, n, parent_length)) return error;
    }
    const double first = scores[0];
    const uint64_t block =
        first >= 1e-12 && first <= 1 ? std::bit_cast<uint64_t>(first) >> 24 : 0;
    const bool near = block == 0 || any_outside || taken.contains(block - 1) ||
                      taken.contains(block) || taken.contains(block + 1);
    if (near && t > 1) {
      const std::string key = duplicate_key(exact_output(shape, scores));
      for (uint64_t e = 1; e < t; ++e) {
        const uint64_t other = blocks[e - 1];
        if (block != 0 && other != 0 && (other + 1 < block || block + 1 < other)) continue;
        const auto from = drawn.begin() + static_cast<std::ptrdiff_t>((e - 1) * n);
        const std::vector<double> earlier(from, from + static_cast<std::ptrdiff_t>(n));
        if (duplicate_key(exact_output(shape, earlier)) == key) {
          return message(Code::kCV11, {label, num(t)});
        }
      }
    }
    if (block == 0) {
      any_outside = true;
    } else {
      taken.insert(block);
    }
    blocks.push_back(block);
    drawn.insert(drawn.end(), scores.begin(), scores.end());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> output_trials(const std::string& label, const task::Task& task,
                                         const InputValue& input, TrialShape shape,
                                         std::optional<uint64_t> parent_length,
                                         const ScoreDraw& draw, bool general) {
  static const expression::Expression kPassThrough = expression::Expression::special("output");
  if (!general && task.output() == kPassThrough) {
    return pass_through_trials(label, shape, parent_length, draw);
  }
  std::vector<double> drawn;
  return general_trials(label, task, input, parent_length, [&] {
    draw(drawn);
    return exact_output(shape, drawn);
  });
}

// A decimal is written as the shortest text of its double, one text per double
// (-0.0 apart from 0.0), so a scalar's or a vector's text is fixed by the bits
// of its doubles, which key the set more cheaply; any other output keeps its text.
std::string duplicate_key(const TaskOutputOwned& out) {
  std::string key;
  auto append = [&key](const Decimal& d) {
    const auto bits = std::bit_cast<std::array<char, sizeof(double)>>(kdecimal::to_f64(d));
    key.append(bits.data(), bits.size());
  };
  if (const auto* scalar = std::get_if<Decimal>(&out.value)) {
    key.push_back('s');
    append(*scalar);
  } else if (const auto* vector = std::get_if<expression::DecimalVector>(&out.value)) {
    key.reserve(1 + vector->size() * sizeof(double));
    key.push_back('v');
    for (const Decimal& x : *vector) append(x);
  } else {
    key = "t" + serde::to_json(out);
  }
  return key;
}

std::string task_label(const std::string& text, uint64_t task_index,
                       std::optional<uint64_t> instance) {
  std::string label = fill("Input {}, task [{}]", {text, num(task_index)});
  if (instance) label += fill("[{}]", {num(*instance)});
  return label;
}

Result<uint64_t> output_length(const expression::Expression& e, const InputValue& input,
                               bool bounded) {
  expression::CompileScope scope;
  expression::Params params{&input, std::nullopt, std::nullopt, &scope};
  Result<uint64_t> length = expression::compile_one<uint64_t>(e, params);
  if (bounded && length && *length > kMaxOutputLength) {
    return ExpressionError::limit(fill("output length {} exceeds the limit of {}",
                                       {num(*length), num(kMaxOutputLength)}));
  }
  return length;
}

std::vector<Decimal> random_scores(uint64_t n, krandom::ThreadRng& rng) {
  std::vector<double> scores;
  draw_scores(n, rng, scores);
  return to_decimals(scores);
}

std::optional<std::string> validate_compiled_task(const std::string& text, uint64_t task_index,
                                                  std::optional<uint64_t> instance,
                                                  const Task& task, const Children* children) {
  const std::string label = task_label(text, task_index, instance);
  return std::visit(
      [&](const auto& t) -> std::optional<std::string> {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, task::ScalarFunctionTask>) {
          return validate_call(label, t, children, Code::kCV06, Code::kCV07);
        } else if constexpr (std::is_same_v<T, task::VectorFunctionTask>) {
          return validate_call(label, t, children, Code::kCV08, Code::kCV09);
        } else if constexpr (std::is_same_v<T, task::VectorCompletionTask>) {
          return validate_vector_completion(label, t);
        } else if constexpr (std::is_same_v<T, task::PlaceholderScalarFunctionTask>) {
          return validate_placeholder(label, t, Code::kCV04);
        } else {
          return validate_placeholder(label, t, Code::kCV05);
        }
      },
      task.value);
}

std::optional<std::string> compile_and_validate_one_input(const std::string& text,
                                                          const RemoteFunction& f,
                                                          const InputValue& input,
                                                          const Children* children,
                                                          CompiledTasks& out) {
  std::optional<uint64_t> parent_length;
  if (const auto* vector = std::get_if<function::RemoteVectorFunction>(&f.value)) {
    Result<uint64_t> length = bounded_output_length(vector->output_length, input);
    if (!length) return message(Code::kCV02, {text, length.error().display()});
    parent_length = *length;
  }
  auto compiled = function::Function{f}.compile_tasks(input);
  if (!compiled) {
    return message(Code::kCV03, {text, compiled.error().display(), serde::to_json(input)});
  }
  out = std::move(compiled).value();
  bool any = false;
  for (const auto& entry : out) any = any || entry.has_value();
  if (!any) return message(Code::kCV42, {text});
  for (size_t i = 0; i < out.size(); ++i) {
    if (!out[i]) continue;
    if (const auto* one = std::get_if<Task>(&out[i]->value)) {
      if (auto error = validate_compiled_task(text, i, std::nullopt, *one, children)) return error;
    } else {
      const auto& tasks = std::get<std::vector<Task>>(out[i]->value);
      for (size_t j = 0; j < tasks.size(); ++j) {
        if (auto error = validate_compiled_task(text, i, j, tasks[j], children)) return error;
      }
    }
    if (auto error = validate_output_expression(text, i, input, *out[i], parent_length, children))
      return error;
  }
  return std::nullopt;
}

}  // namespace kestrune::functions::check

#include "functions/expression/starlark/eval.h"

#include "functions/expression/scope.h"
#include "functions/expression/starlark/globals.h"
#include "serde/errors.h"

namespace kestrune::functions::expression::starlark {
namespace {

// How an evaluation gets the compile's input: shared and frozen, or as a copy
// of its own. Without a compile scope it is written afresh.
enum class InputForm { kShared, kCopy };

// Whether the run failed on changing a frozen value, which with a shared input
// may be the input: the run is then repeated on a copy. Evaluations are
// deterministic, so the repeat gives what a copy from the start would have.
bool changed_frozen(const std::string& error) {
  return error.find("frozen value") != std::string::npos;
}

Status run_with(const std::string& source, const Params& params, const Convert& convert,
                InputForm form, bool& repeat) {
  if (Status s = charge(params.scope, CompileScope::kEvaluationCost)) return s;
  sl::Evaluation evaluation(*STARLARK_GLOBALS);
  StarlarkWriter writer(evaluation.heap());
  uint64_t input_nodes = 0;
  sl::Value input;
  if (!params.scope) {
    input = writer(*params.input);
  } else {
    InputPrototype& prototype = params.scope->starlark_input();
    input = form == InputForm::kShared
                ? prototype.shared(*params.input, input_nodes)
                : prototype.copy(*params.input, evaluation.heap(), input_nodes);
    params.scope->note_input_nodes(prototype.size());
  }
  evaluation.define("input", input);
  evaluation.define("output",
                    params.output ? writer.task_output(*params.output) : sl::Value::none());
  evaluation.define("map", params.map ? writer(*params.map) : sl::Value::none());
  if (Status s = charge(params.scope, input_nodes + writer.nodes())) return s;
  // The input's texts are copied in once, when its shared form is first
  // written; a copy shares them.
  if (form == InputForm::kShared && input_nodes > 0) {
    if (Status s = params.scope->charge_bytes(params.scope->input_bytes(*params.input))) return s;
  }

  std::string error;
  if (!evaluation.parse(source, "expression", sl::syntax::Dialect::kit(), &error)) {
    return ExpressionError::starlark_parse(std::move(error));
  }
  evaluation.set_cancel_check([] { return interrupt_requested(); });
  sl::Value result;
  if (!evaluation.run(&result, &error)) {
    if (form == InputForm::kShared && params.scope && changed_frozen(error)) {
      repeat = true;
      return std::nullopt;
    }
    // Out of native stack is the host's bound, like the nesting bound of values.
    if (evaluation.failure() == sl::Failure::Stack) {
      return ExpressionError::limit(serde::errors::recursion_limit());
    }
    return ExpressionError::starlark_evaluation(escape_invalid_utf8(std::move(error)));
  }

  ReadContext cx;
  if (params.scope) {
    ReadContext size;
    size.max_nodes = params.scope->value_limit();
    Status fits = measure(result, size);
    if (Status s = params.scope->charge(size.nodes)) return s;
    // Texts count as often as the result holds them: each becomes a copy.
    if (Status s = params.scope->charge_bytes(size.bytes * CompileScope::kResultByteCost)) return s;
    if (fits) return fits;
  }
  Status converted = convert(result, cx);
  if (Status s = charge(params.scope, cx.nodes)) return s;
  return converted;
}

}  // namespace

Status run_module(const std::string& source, const Params& params, const Convert& convert) {
  bool repeat = false;
  Status s = run_with(source, params, convert, InputForm::kShared, repeat);
  if (!repeat) return s;
  return run_with(source, params, convert, InputForm::kCopy, repeat);
}

}  // namespace kestrune::functions::expression::starlark

#include "functions/expression/starlark/eval.h"

#include "functions/expression/scope.h"
#include "functions/expression/starlark/globals.h"

namespace kestrune::functions::expression::starlark {

Status run_module(const std::string& source, const Params& params, const Convert& convert) {
  if (Status s = charge(params.scope, CompileScope::kEvaluationCost)) return s;
  sl::Evaluation evaluation(*STARLARK_GLOBALS);
  StarlarkWriter writer(evaluation.heap());
  uint64_t input_nodes = 0;
  sl::Value input = params.scope ? params.scope->starlark_input().for_evaluation(
                                       *params.input, evaluation.heap(), input_nodes)
                                 : writer(*params.input);
  evaluation.define("input", input);
  evaluation.define("output",
                    params.output ? writer.task_output(*params.output) : sl::Value::none());
  evaluation.define("map", params.map ? writer(*params.map) : sl::Value::none());
  if (params.scope) params.scope->note_input_nodes(input_nodes);
  if (Status s = charge(params.scope, input_nodes + writer.nodes())) return s;

  std::string error;
  if (!evaluation.parse(source, "expression", sl::syntax::Dialect::kit(), &error)) {
    return ExpressionError::starlark_parse(std::move(error));
  }
  evaluation.set_cancel_check([] { return interrupt_requested(); });
  sl::Value result;
  if (!evaluation.run(&result, &error))
    return ExpressionError::starlark_evaluation(std::move(error));

  ReadContext cx;
  if (params.scope) {
    ReadContext size;
    size.max_nodes = params.scope->value_limit();
    Status fits = measure(result, size);
    if (Status s = params.scope->charge(size.nodes)) return s;
    if (fits) return fits;
  }
  Status converted = convert(result, cx);
  if (Status s = charge(params.scope, cx.nodes)) return s;
  return converted;
}

}  // namespace kestrune::functions::expression::starlark

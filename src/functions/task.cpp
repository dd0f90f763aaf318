// Compiling one task template, and evaluating a compiled task's output.
#include "functions/task.h"

#include "functions/expression/compile.h"
#include "functions/expression/scope.h"
#include "functions/expression/starlark/templates.h"

namespace kestrune::functions::task {
namespace {

namespace msg = agent::completions::message;

// Compiles each list in two stages: the list-level expression is evaluated to element templates,
// then each element is compiled into the task's own list; output moves over unevaluated.
Result<VectorCompletionTask> compile_vector_completion(VectorCompletionTaskExpression&& t,
                                                       const Params& params) {
  VectorCompletionTask task;
  Result<MessageExpressions> messages = expression::compile_one(std::move(t.messages), params);
  // Any failure returns at once and drops the partly built task, so responses are never compiled
  // when messages fail.
  if (!messages) return std::move(messages).error();
  if (expression::Status s =
          expression::compile_elements(std::move(messages).value(), params, task.messages))
    return std::move(*s);
  Result<ContentExpressions> responses = expression::compile_one(std::move(t.responses), params);
  if (!responses) return std::move(responses).error();
  if (expression::Status s =
          expression::compile_elements(std::move(responses).value(), params, task.responses))
    return std::move(*s);
  task.output = std::move(t.output);
  return task;
}

}  // namespace

// Every template kind has skip and map members, so the visitor returns a reference into the held
// alternative; it is valid only while this template lives and holds the same kind.
const std::optional<Expression>& TaskExpression::skip() const {
  return std::visit([](const auto& t) -> const std::optional<Expression>& { return t.skip; },
                    value);
}

const std::optional<Expression>& TaskExpression::map() const {
  return std::visit([](const auto& t) -> const std::optional<Expression>& { return t.map; }, value);
}

// Dispatches on the variant index, which follows the declaration order of both variants: 0 scalar
// function, 1 vector function, 2 vector completion, 3 and 4 placeholders. The compiled Task takes
// the same index, and skip and map are not carried over.
Result<Task> TaskExpression::compile(const Params& params) && {
  Task out;
  switch (value.index()) {
    case 0:
    case 1: {
      // The two function kinds share one lambda because both are FunctionTaskExpression
      // instantiations with the same members; emplace selects the matching Task alternative before
      // input is compiled.
      auto compile_call = [&](auto& t, auto& task) -> expression::Status {
        Result<InputValue> input = expression::compile_task_input(std::move(t.input), params);
        // On an input error the Status carries it out and the half-filled out is dropped.
        if (!input) return std::move(input).error();
        task.path = std::move(t.path);
        task.input = std::move(input).value();
        task.output = std::move(t.output);
        return std::nullopt;
      };
      expression::Status s = value.index() == 0
                                 ? compile_call(std::get<0>(value), out.value.emplace<0>())
                                 : compile_call(std::get<1>(value), out.value.emplace<1>());
      if (s) return std::move(*s);
      return out;
    }
    case 3: {
      auto& t = std::get<3>(value);
      Result<InputValue> input = expression::compile_task_input(std::move(t.input), params);
      if (!input) return std::move(input).error();
      // Only input is evaluated; the schema and output move over unchanged.
      out.value.emplace<3>(PlaceholderScalarFunctionTask{
          std::move(t.input_schema), std::move(input).value(), std::move(t.output)});
      return out;
    }
    case 4: {
      auto& t = std::get<4>(value);
      Result<InputValue> input = expression::compile_task_input(std::move(t.input), params);
      if (!input) return std::move(input).error();
      // output_length, input_split and input_merge stay expressions, moved unevaluated like
      // output.
      out.value.emplace<4>(PlaceholderVectorFunctionTask{
          std::move(t.input_schema), std::move(t.output_length), std::move(t.input_split),
          std::move(t.input_merge), std::move(input).value(), std::move(t.output)});
      return out;
    }
    // Index 2, the vector completion, is the only case left, so it is handled as the default.
    default: {
      Result<VectorCompletionTask> task =
          compile_vector_completion(std::move(std::get<2>(value)), params);
      if (!task) return std::move(task).error();
      out.value.emplace<2>(std::move(task).value());
      return out;
    }
  }
}

const Expression& Task::output() const {
  return std::visit([](const auto& t) -> const Expression& { return t.output; }, value);
}

Result<expression::TaskOutputOwned> Task::compile_output(
    const InputValue& input, const expression::TaskOutput& output) const {
  // The scope is local to this call; params carry the input, a view of the task result and no map
  // index.
  expression::CompileScope scope;
  Params params{&input, output.view(), std::nullopt, &scope};
  // this->output() is needed because the parameter named output hides the member function.
  return expression::compile_one<expression::TaskOutputOwned>(this->output(), params);
}

}  // namespace kestrune::functions::task

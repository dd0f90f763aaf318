// The rewrite of alpha functions into plain remote functions.
#include "functions/alpha/transpile.h"

#include "functions/full_function.h"

#include <type_traits>
#include <utility>

namespace kestrune::functions::alpha {
namespace {

using expression::Expression;
using expression::InputSchema;
using expression::InputValueExpression;
using expression::Special;
using expression::WithExpression;
using task::TaskExpression;

// Shorthand for a "$special" expression, the fixed expressions this rewrite uses to fill fields
// the alpha forms leave out.
Expression special(Special name) {
  return Expression::special(name);
}

// Wraps an alpha expression as a computed input. The vector-call paths below instead store a
// literal object template.
WithExpression<InputValueExpression> from_expression(Expression e) {
  return WithExpression<InputValueExpression>::expression(std::move(e));
}

// Plain functions and placeholders take a general input schema, so an alpha object schema is
// wrapped as its object alternative.
InputSchema object_schema(expression::ObjectInputSchema schema) {
  return InputSchema{std::move(schema)};
}

using agent::completions::message::RichContentExpression;

// A scalar leaf ranks fixed responses: each becomes an all-literal template,
// and the scores weigh the responses from first (0) to last (1).
TaskExpression leaf_task(alpha_scalar::LeafTaskExpression t) {
  // std::get holds here because the leaf task union has vector.completion as its only alternative.
  auto& vc = std::get<alpha_scalar::VectorCompletionTaskExpression>(t.value);
  task::ContentExpressions responses;
  responses.reserve(vc.responses.size());
  // One literal template per fixed response, kept in the same order. Each response is moved out of
  // the task, which this function owns.
  for (auto& r : vc.responses) {
    responses.push_back(WithExpression<RichContentExpression>::literal(
        RichContentExpression::from(std::move(r))));
  }
  // The fields follow the plain task's order: skip, no map (leaf tasks are never mapped), the
  // messages expression, the now-literal responses and the weighted-sum output.
  return TaskExpression{task::VectorCompletionTaskExpression{
      std::move(vc.skip), std::nullopt,
      WithExpression<task::MessageExpressions>::expression(std::move(vc.messages)),
      WithExpression<task::ContentExpressions>::literal(std::move(responses)),
      special("task_output_weighted_sum")}};
}

// A vector leaf ranks responses drawn from the input, one score per item.
TaskExpression leaf_task(alpha_vector::LeafTaskExpression t) {
  auto& vc = std::get<alpha_vector::VectorCompletionTaskExpression>(t.value);
  // Unlike the scalar leaf, the responses stay an expression evaluated against the input, and the
  // output is passed on as it is.
  return TaskExpression{task::VectorCompletionTaskExpression{
      std::move(vc.skip), std::nullopt,
      WithExpression<task::MessageExpressions>::expression(std::move(vc.messages)),
      WithExpression<task::ContentExpressions>::expression(std::move(vc.responses)),
      special("output")}};
}

TaskExpression scalar_task(alpha_scalar::BranchTaskExpression t, bool mapped) {
  // Under a vector parent a scalar call runs once per item and its n results
  // are normalised into the parent's vector.
  std::optional<Expression> map;
  // With map set, the call runs once per input item. For example, three items scoring 1, 1 and 2
  // give 0.25, 0.25 and 0.5 after l1 normalisation.
  if (mapped) map = special("input_items_output_length");
  Expression output =
      special(mapped ? Special("task_output_l1_normalized") : Special("output"));
  // A branch task is either a published scalar call or a placeholder. Both receive the same map
  // and output.
  if (auto* call = std::get_if<alpha::ScalarFunctionTaskExpression>(&t.value)) {
    return TaskExpression{task::ScalarFunctionTaskExpression{
        std::move(call->path), std::move(call->skip), std::move(map),
        from_expression(std::move(call->input)), std::move(output)}};
  }
  // A placeholder carries its own object input schema, which is wrapped the same way as the
  // function's schema.
  auto& p = std::get<alpha_scalar::PlaceholderScalarFunctionTaskExpression>(t.value);
  return TaskExpression{task::PlaceholderScalarFunctionTaskExpression{
      object_schema(std::move(p.input_schema)), std::move(p.skip), std::move(map),
      from_expression(std::move(p.input)), std::move(output)}};
}

// The final else is taken by any type not matched above. That type must have an input_schema and
// an input in the vector forms that transpile accepts.
TaskExpression vector_branch_task(alpha_vector::BranchTaskExpression t) {
  return std::visit(
      [](auto& x) -> TaskExpression {
        using X = std::decay_t<decltype(x)>;
        // Both scalar kinds are rewrapped into the alpha scalar branch union so that scalar_task
        // can handle them. mapped is true because they sit under a vector parent.
        if constexpr (std::is_same_v<X, alpha_vector::ScalarFunctionTaskExpression>) {
          return scalar_task(alpha_scalar::BranchTaskExpression{std::move(x)}, true);
        } else if constexpr (std::is_same_v<X, alpha_vector::PlaceholderScalarFunctionTaskExpression>) {
          return scalar_task(alpha_scalar::BranchTaskExpression{std::move(x)}, true);
        } else if constexpr (std::is_same_v<X, alpha_vector::VectorFunctionTaskExpression>) {
          // A vector call's input is rebuilt as an object template, so it is stored as a literal
          // that holds expressions. It has no map, and its output passes straight through.
          return TaskExpression{task::VectorFunctionTaskExpression{
              std::move(x.path), std::move(x.skip), std::nullopt,
              WithExpression<InputValueExpression>::literal(transpile(std::move(x.input))),
              special("output")}};
        } else {
          // A vector placeholder gets the same three length, split and merge specials that every
          // transpiled vector function carries, followed by its input and output.
          return TaskExpression{task::PlaceholderVectorFunctionTaskExpression{
              transpile(std::move(x.input_schema)),
              special("input_items_output_length"),
              special("input_items_optional_context_split"),
              special("input_items_optional_context_merge"), std::move(x.skip),
              std::nullopt,
              WithExpression<InputValueExpression>::literal(transpile(std::move(x.input))),
              special("output")}};
        }
      },
      t.value);
}

// Applies rewrite to each task in order and consumes the list; an empty list gives an empty
// result.
template <class Task, class Rewrite>
std::vector<TaskExpression> rewrite_tasks(std::vector<Task> tasks, Rewrite rewrite) {
  std::vector<TaskExpression> out;
  out.reserve(tasks.size());
  for (Task& t : tasks) out.push_back(rewrite(std::move(t)));
  return out;
}

}  // namespace

// Branch tasks are rewritten unmapped, because a scalar parent runs each call once. Leaf tasks
// become vector completions. Either way the result is a plain scalar function with the same
// description and object schema.
function::RemoteFunction transpile(alpha_scalar::RemoteFunction f) {
  return std::visit(
      [](auto& v) {
        using V = std::decay_t<decltype(v)>;
        std::vector<TaskExpression> tasks;
        if constexpr (std::is_same_v<V, alpha_scalar::BranchFunction>) {
          tasks = rewrite_tasks(std::move(v.tasks), [](alpha_scalar::BranchTaskExpression t) {
            return scalar_task(std::move(t), false);
          });
        } else {
          tasks = rewrite_tasks(std::move(v.tasks), [](alpha_scalar::LeafTaskExpression t) {
            return leaf_task(std::move(t));
          });
        }
        return function::RemoteFunction{function::RemoteScalarFunction{
            std::move(v.description), object_schema(std::move(v.input_schema)),
            std::move(tasks)}};
      },
      f.value);
}

// This works like the scalar version, except that the vector input schema becomes an object
// schema. The function also gains the output-length, split and merge specials.
function::RemoteFunction transpile(alpha_vector::RemoteFunction f) {
  return std::visit(
      [](auto& v) {
        using V = std::decay_t<decltype(v)>;
        std::vector<TaskExpression> tasks;
        if constexpr (std::is_same_v<V, alpha_vector::BranchFunction>) {
          // vector_branch_task is passed by name, since it already takes its task by value.
          tasks = rewrite_tasks(std::move(v.tasks), vector_branch_task);
        } else {
          tasks = rewrite_tasks(std::move(v.tasks), [](alpha_vector::LeafTaskExpression t) {
            return leaf_task(std::move(t));
          });
        }
        return function::RemoteFunction{function::RemoteVectorFunction{
            std::move(v.description), transpile(std::move(v.input_schema)), std::move(tasks),
            special("input_items_output_length"),
            special("input_items_optional_context_split"),
            special("input_items_optional_context_merge")}};
      },
      f.value);
}

InputSchema transpile(alpha_vector::VectorFunctionInputSchema schema) {
  expression::ArrayInputSchema items;
  // Every transpiled vector schema requires at least two items, whatever the alpha schema said.
  items.min_items = 2;
  items.items = std::move(schema.items);
  expression::ObjectInputSchema out;
  // required is created even when context is absent, so the output always holds a required list
  // containing at least "items".
  out.required.emplace();
  // context is inserted first, so both properties and required list it before items, as in
  // ["context","items"].
  if (schema.context) {
    out.properties.insert("context", object_schema(std::move(*schema.context)));
    out.required->push_back("context");
  }
  out.properties.insert("items", InputSchema{std::move(items)});
  out.required->push_back("items");
  return object_schema(std::move(out));
}

// Only the object shape is built here; nothing is checked. context is moved in only when present,
// and items always.
InputValueExpression transpile(alpha_vector::VectorFunctionInputValueExpression input) {
  expression::InputObjectExpression entries;
  if (input.context) entries.insert("context", from_expression(std::move(*input.context)));
  entries.insert("items", from_expression(std::move(input.items)));
  return InputValueExpression{std::move(entries)};
}

}  // namespace kestrune::functions::alpha

namespace kestrune::functions::full_function {

// Consumes *this. A plain definition is moved out unchanged; only the alpha alternative is
// transpiled, dispatched on whether it is scalar or vector.
function::RemoteFunction FullRemoteFunction::to_plain() && {
  if (auto* plain = std::get_if<function::RemoteFunction>(&value)) return std::move(*plain);
  return std::visit([](auto& alpha) { return alpha::transpile(std::move(alpha)); },
                    std::get<AlphaRemoteFunction>(value).value);
}

}  // namespace kestrune::functions::full_function

// Compiling input value templates.
#include "functions/expression/input_value_expression.h"

#include "functions/expression/compile.h"

namespace kestrune::functions::expression {
namespace {

// Declared ahead because compile_result and compile_template call each other.
Result<InputValue> compile_template(InputValueExpression&& t, const Params& params, int depth);

// A template that an evaluation gave may hold expressions of its own; the
// scope bounds how deep such results nest. It takes the place of the
// expression, so its depth continues the enclosing template's.
Result<InputValue> compile_result(InputValueExpression value, const Params& params, int depth) {
  // With no scope, results nest without a scope bound and only the depth check applies; with one,
  // a refused entry ends the compile with that status before anything is compiled.
  if (params.scope) {
    if (Status s = params.scope->enter_result()) return std::move(*s);
  }
  Result<InputValue> out = compile_template(std::move(value), params, depth);
  // The leave runs whether compiling succeeded or failed, so each successful enter_result is
  // paired with exactly one leave_result.
  if (params.scope) params.scope->leave_result();
  return out;
}

Result<InputValue> compile_template(InputValueExpression&& t, const Params& params, int depth) {
  // Each member, element or evaluated result adds one to depth, so a template nested past
  // serde::kMaxDepth levels fails with a limit error rather than recursing further.
  if (depth > serde::kMaxDepth) return ExpressionError::limit("recursion limit exceeded");
  auto& value = t.value;
  // Only the object (1) and array (2) alternatives can hold expressions; every other alternative
  // is moved across by the default case.
  switch (value.index()) {
    case 1: {
      auto& members = std::get<1>(value).entries;
      InputObject object;
      object.entries.reserve(members.size());
      for (auto& [key, member] : members) {
        // A member that is an expression must give exactly one template, which is then compiled as
        // a nested result; otherwise the member holds its literal template in alternative 1.
        Result<InputValue> compiled = [&]() -> Result<InputValue> {
          if (const Expression* e = member.as_expression()) {
            Result<InputValueExpression> one = compile_one<InputValueExpression>(*e, params);
            if (!one) return std::move(one).error();
            return compile_result(std::move(one).value(), params, depth + 1);
          }
          return compile_template(std::move(std::get<1>(member.value)), params, depth + 1);
        }();
        // The first failing member ends the compile, and the members compiled so far are dropped
        // with object.
        if (!compiled) return std::move(compiled).error();
        // Template keys are unique, and so stay the compiled ones.
        object.entries.emplace_back(std::move(key), std::move(compiled).value());
      }
      return InputValue{std::move(object)};
    }
    case 2: {
      InputArray items;
      items.reserve(std::get<2>(value).size());
      for (auto& element : std::get<2>(value)) {
        const Expression* e = element.as_expression();
        if (!e) {
          Result<InputValue> compiled = compile_template(std::move(std::get<1>(element.value)), params, depth + 1);
          if (!compiled) return std::move(compiled).error();
          items.push_back(std::move(compiled).value());
          continue;
        }
        // An element's expression may give one template or many; many are spliced in their order
        // as separate items, so an expression giving three templates placed between two literals
        // yields a five-item array.
        Result<OneOrMany<InputValueExpression>> found = compile_one_or_many<InputValueExpression>(*e, params);
        if (!found) return std::move(found).error();
        if (found->is_one()) {
          Result<InputValue> compiled = compile_result(std::move(found->get_one()), params, depth + 1);
          if (!compiled) return std::move(compiled).error();
          items.push_back(std::move(compiled).value());
          continue;
        }
        // Each spliced template enters the scope on its own, so the scope sees one result per
        // item.
        for (InputValueExpression& spliced : found->get_many()) {
          Result<InputValue> compiled = compile_result(std::move(spliced), params, depth + 1);
          if (!compiled) return std::move(compiled).error();
          items.push_back(std::move(compiled).value());
        }
      }
      return InputValue{std::move(items)};
    }
    default: {
      InputValue out;
      // visit_alternative passes the runtime index as a compile-time constant; the branches for 1
      // and 2 are compiled out, since those indexes are handled above. A part goes into the boxed
      // alternative 0, a string becomes an InputText with no known count, and numbers and booleans
      // keep their index.
      serde::visit_alternative<std::decay_t<decltype(value)>>(value.index(), [&](auto i) {
        if constexpr (i.value != 1 && i.value != 2) {
          out.value.template emplace<i.value>(std::move(std::get<i.value>(value)));
        }
      });
      return out;
    }
  }
}

}  // namespace

Result<InputValue> InputValueExpression::compile(const Params& params) && {
  return compile_template(std::move(*this), params, 0);
}

// Wraps every member and element as a literal, so compiling the result evaluates nothing and gives
// back the same shape.
InputValueExpression input_to_input_expression(InputValue value) {
  InputValueExpression out;
  switch (value.value.index()) {
    case 1: {
      InputObjectExpression object;
      auto& members = std::get<1>(value.value).entries;
      object.entries.reserve(members.size());
      for (auto& [key, member] : members) {
        object.entries.emplace_back(std::move(key), WithExpression<InputValueExpression>::literal(
                                                        input_to_input_expression(std::move(member))));
      }
      out.value.emplace<1>(std::move(object));
      break;
    }
    case 2: {
      InputArrayExpression items;
      items.reserve(std::get<2>(value.value).size());
      for (InputValue& item : std::get<2>(value.value)) {
        items.push_back(WithExpression<InputValueExpression>::literal(input_to_input_expression(std::move(item))));
      }
      out.value.emplace<2>(std::move(items));
      break;
    }
    case 3:
      // take() leaves the moved-from text with no count; the template keeps a plain std::string,
      // so the count is not carried over.
      out.value.emplace<3>(std::move(std::get<3>(value.value)).take());
      break;
    default:
      // Alternative 0 is unboxed by moving out the part it points to; 4 to 6 keep their index; 1
      // to 3 are compiled out because the cases above handle them.
      serde::visit_alternative<decltype(value.value)>(value.value.index(), [&](auto i) {
        if constexpr (i.value == 0) {
          out.value.template emplace<0>(std::move(*std::get<0>(value.value)));
        } else if constexpr (i.value > 3) {
          out.value.template emplace<i.value>(std::move(std::get<i.value>(value.value)));
        }
      });
  }
  return out;
}

Result<InputValue> compile_task_input(WithExpression<InputValueExpression> input, const Params& params) {
  if (const Expression* e = input.as_expression()) {
    Result<InputValueExpression> one = compile_one<InputValueExpression>(*e, params);
    if (!one) return std::move(one).error();
    // The expression's result is the whole input, so it starts at depth 0 but still enters the
    // scope; a literal input compiles directly without entering it.
    return compile_result(std::move(one).value(), params, 0);
  }
  return std::move(std::get<1>(input.value)).compile(params);
}

}  // namespace kestrune::functions::expression

// The compile operations of a function definition.
#include "functions/function.h"

#include <algorithm>

#include "functions/expression/compile.h"
#include "functions/expression/scope.h"

namespace kestrune::functions::function {
namespace {

using expression::CompileScope;
using expression::ExpressionError;
using expression::Params;

// Copies of a mapped template are reserved up to this many at once; larger
// counts grow as they are compiled (the budget bounds them anyway).
constexpr uint64_t kReserveCopies = 4096;

// The budget is tested by division, so a count near the uint64 maximum cannot overflow the way
// count * kCopyCost would. A count that exceeds it fails before anything is reserved or compiled.
Result<std::vector<task::Task>> compile_copies(const TaskExpression& t, uint64_t count,
                                               const Params& params) {
  CompileScope& scope = *params.scope;
  if (count > scope.remaining() / CompileScope::kCopyCost) {
    return ExpressionError::limit("map count " + std::to_string(count) +
                                  " exceeds the compile work limit");
  }
  // Each copy holds the template's own texts (its literals and expressions);
  // its compact JSON measures them, or a little more.
  const uint64_t copy_bytes = serde::to_json(t).size() * CompileScope::kResultByteCost;
  std::vector<task::Task> copies;
  // Capping the reservation at 4096 keeps a large count that passed the budget test from
  // allocating all at once.
  copies.reserve(std::min(count, kReserveCopies));
  for (uint64_t i = 0; i < count; ++i) {
    // Work is charged before bytes. The first refusal returns the scope's error, and the copies
    // already compiled are discarded.
    if (auto s = scope.charge(CompileScope::kCopyCost)) return std::move(*s);
    if (auto s = scope.charge_bytes(copy_bytes)) return std::move(*s);
    // Only the copy of the parameters carries the index, so template expressions see `map` as 0
    // through count - 1.
    Params indexed = params;
    indexed.map = i;
    // compile consumes its template, so each copy compiles a fresh copy of `t`, which the next
    // index needs.
    Result<task::Task> task = TaskExpression(t).compile(indexed);
    if (!task) return std::move(task).error();
    copies.push_back(std::move(task).value());
  }
  return copies;
}

// The expression a remote or inline vector function holds for `member`, if any.
template <class Select>
const Expression* vector_expression(const Function& f, Select select) {
  // A scalar function of either form yields nullptr. std::get relies on the non-remote alternative
  // being InlineFunction.
  if (const auto* remote = std::get_if<RemoteFunction>(&f.value)) {
    if (const auto* v = std::get_if<RemoteVectorFunction>(&remote->value)) return select(*v);
    return nullptr;
  }
  const auto& inline_fn = std::get<InlineFunction>(f.value);
  if (const auto* v = std::get_if<InlineVectorFunction>(&inline_fn.value)) return select(*v);
  return nullptr;
}

// The remote vector fields are plain Expressions and the inline ones optional; these overloads let
// one select lambda serve both forms.
const Expression* present(const Expression& e) {
  return &e;
}
const Expression* present(const std::optional<Expression>& e) {
  return e ? &*e : nullptr;
}

}  // namespace

// Every alternative of both unions has a `tasks` member, so the nested visit always reaches one.
const std::vector<TaskExpression>& Function::tasks() const {
  return std::visit(
      [](const auto& u) -> const std::vector<TaskExpression>& {
        return std::visit(
            [](const auto& f) -> const std::vector<TaskExpression>& { return f.tasks; }, u.value);
      },
      value);
}

Result<std::vector<std::optional<CompiledTask>>> Function::compile_tasks(
    const InputValue& input) && {
  // One scope spans all templates, so skips, counts and copies draw on a single budget.
  CompileScope scope;
  Params params{&input, std::nullopt, std::nullopt, &scope};
  // The cast is taken because the call consumes the definition (&&), which lets the unmapped
  // templates below be moved from.
  auto& templates = const_cast<std::vector<TaskExpression>&>(tasks());
  std::vector<std::optional<CompiledTask>> out;
  out.reserve(templates.size());
  for (TaskExpression& t : templates) {
    // skip is compiled first. A true value adds an empty entry, keeping `out` aligned one to one
    // with the templates.
    if (const auto& skip = t.skip()) {
      Result<bool> skipped = expression::compile_one<bool>(*skip, params);
      if (!skipped) return std::move(skipped).error();
      if (*skipped) {
        out.emplace_back();
        continue;
      }
    }
    // An unmapped template is moved into compile since nothing reads it again.
    if (!t.map()) {
      Result<task::Task> task = std::move(t).compile(params);
      if (!task) return std::move(task).error();
      out.emplace_back(CompiledTask{std::move(task).value()});
      continue;
    }
    // A count of zero gives an entry holding an empty list of copies, not an absent one.
    Result<uint64_t> count = expression::compile_one<uint64_t>(*t.map(), params);
    if (!count) return std::move(count).error();
    // `t` is passed unmoved because compile_copies copies it once per index.
    Result<std::vector<task::Task>> copies = compile_copies(t, *count, params);
    if (!copies) return std::move(copies).error();
    out.emplace_back(CompiledTask{std::move(copies).value()});
  }
  return out;
}

// Inline functions have no schema, so they give an absent result. Either remote kind checks its
// own schema.
std::optional<bool> Function::validate_input(const InputValue& input) const {
  const auto* remote = std::get_if<RemoteFunction>(&value);
  if (!remote) return std::nullopt;
  return std::visit([&](const auto& f) { return f.input_schema.validate_input(input); },
                    remote->value);
}

// Only a remote vector function declares an output length. Inline vector functions give absent as
// well.
Result<std::optional<uint64_t>> Function::compile_output_length(const InputValue& input) && {
  const auto* remote = std::get_if<RemoteFunction>(&value);
  const auto* vector = remote ? std::get_if<RemoteVectorFunction>(&remote->value) : nullptr;
  if (!vector) return std::optional<uint64_t>();
  // Each compile operation gets its own fresh scope, so budgets are not shared between operations.
  CompileScope scope;
  Params params{&input, std::nullopt, std::nullopt, &scope};
  Result<uint64_t> length = expression::compile_one<uint64_t>(vector->output_length, params);
  if (!length) return std::move(length).error();
  return std::optional<uint64_t>(*length);
}

Result<std::optional<std::vector<InputValue>>> Function::compile_input_split(
    const InputValue& input) && {
  // present turns the remote required field and the inline optional one into the same pointer
  // form.
  const Expression* split =
      vector_expression(*this, [](const auto& v) { return present(v.input_split); });
  if (!split) return std::optional<std::vector<InputValue>>();
  CompileScope scope;
  Params params{&input, std::nullopt, std::nullopt, &scope};
  Result<std::vector<InputValue>> parts =
      expression::compile_one<std::vector<InputValue>>(*split, params);
  if (!parts) return std::move(parts).error();
  return std::optional<std::vector<InputValue>>(std::move(parts).value());
}

Result<std::optional<InputValue>> Function::compile_input_merge(const InputValue& input) && {
  const Expression* merge =
      vector_expression(*this, [](const auto& v) { return present(v.input_merge); });
  // A scalar function, or an inline vector without a merge, gives absent rather than an error.
  if (!merge) return std::optional<InputValue>();
  CompileScope scope;
  Params params{&input, std::nullopt, std::nullopt, &scope};
  Result<InputValue> merged = expression::compile_one<InputValue>(*merge, params);
  if (!merged) return std::move(merged).error();
  return std::optional<InputValue>(std::move(merged).value());
}

}  // namespace kestrune::functions::function

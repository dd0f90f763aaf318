// The bounds of one compile operation, shared by all its evaluations.
//
// Expressions may yield values that hold expressions, which are evaluated in
// turn; a definition can make that go on forever or double at each level. A
// scope stops both: results may nest expressions only kMaxNesting evaluations
// deep, and the operation may spend kWorkBudget units of work, counted in
// values converted into and out of the engines (plus a fixed cost for each
// evaluation and each compiled copy of a mapped task). One result may hold
// only so many values (`value_limit`), which bounds the memory a result whose
// parts are shared ([a, a] doubled forty times) could take. Values count
// alike whatever their size, so the texts are bounded apart: the operation may
// convert kByteBudget bytes of text into and out of the engines (a text that
// one result repeats, or that many evaluations give, counts each time it is
// copied). The scope also polls
// the host's interrupt check between evaluations (Starlark polls it while it
// runs), and keeps the JMESPath and Starlark forms of the input, which do not
// change during the operation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "functions/expression/error.h"
#include "jmespath/value.h"

namespace kestrune::functions::expression {

struct InputValue;
namespace starlark {
class InputPrototype;
}

// Installed once by the host; true when the running operation should stop. The
// host keeps its own record of why (a pending KeyboardInterrupt).
using InterruptCheck = bool (*)();
void set_interrupt_check(InterruptCheck check);
bool interrupt_requested();

class CompileScope {
 public:
  static constexpr uint64_t kWorkBudget = uint64_t{1} << 26;
  // Values one evaluation may give, beyond twice the input's (so that an
  // expression may always copy the input whole).
  static constexpr uint64_t kValueAllowance = uint64_t{1} << 20;
  static constexpr int kMaxNesting = 32;
  // The fixed work of one evaluation, and of one compiled copy of a task.
  static constexpr uint64_t kEvaluationCost = 64;
  static constexpr uint64_t kCopyCost = 64;
  static constexpr uint64_t kByteBudget = uint64_t{1} << 30;
  // A result's text is held twice by the end: by the compiled value and by the
  // host's value written from it.
  static constexpr uint64_t kResultByteCost = 2;

  CompileScope();
  explicit CompileScope(uint64_t budget);
  ~CompileScope();
  CompileScope(const CompileScope&) = delete;
  CompileScope& operator=(const CompileScope&) = delete;

  // Spends `units`; fails once the budget is gone (and on an interrupt).
  Status charge(uint64_t units);
  // Spends `bytes` of the text budget; fails once it is gone (and on an interrupt).
  Status charge_bytes(uint64_t bytes);
  // The most result text bytes that still fit.
  uint64_t result_bytes_left() const { return bytes_remaining_ / kResultByteCost; }
  // The bytes of the input's compact JSON text, measured once: what a copy of
  // the input's texts takes, or a little more.
  uint64_t input_bytes(const InputValue& input);
  // Whether `units` more units fit, spending nothing.
  bool affords(uint64_t units) const { return units <= remaining_; }
  uint64_t remaining() const { return remaining_; }
  // The most values one evaluation's result may hold.
  uint64_t value_limit() const { return std::min(remaining_, kValueAllowance + 2 * input_nodes_); }
  // Makes room for results as large as the input (counted in its conversions).
  void note_input_nodes(uint64_t nodes) { input_nodes_ = std::max(input_nodes_, nodes); }

  // Brackets the compilation of a value that an evaluation produced.
  Status enter_result();
  void leave_result() { --nesting_; }

  // The input's JMESPath form, made on first use.
  const jmespath::Value& jmespath_input(const InputValue& input, Status& status);
  // The input's Starlark form, written once and copied for each evaluation.
  starlark::InputPrototype& starlark_input();

 private:
  uint64_t remaining_ = kWorkBudget;
  uint64_t bytes_remaining_ = kByteBudget;
  const InputValue* bytes_of_ = nullptr;
  uint64_t input_bytes_ = 0;
  uint64_t input_nodes_ = 0;
  int nesting_ = 0;
  const InputValue* form_of_ = nullptr;
  jmespath::Value form_;
  std::unique_ptr<starlark::InputPrototype> starlark_input_;
};

// Charges a scope when there is one.
inline Status charge(CompileScope* scope, uint64_t units) {
  return scope ? scope->charge(units) : std::nullopt;
}
inline Status charge_bytes(CompileScope* scope, uint64_t bytes) {
  return scope ? scope->charge_bytes(bytes) : std::nullopt;
}

ExpressionError interrupted_error();

}  // namespace kestrune::functions::expression

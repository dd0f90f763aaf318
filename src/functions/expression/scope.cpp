/*
 * Keeps the bounds of one compile operation: a work budget and a text-byte budget that charge()
 * and charge_bytes() draw down, a nesting counter for results compiled inside results, and caches
 * of the input's JSON size, JMESPath view and Starlark prototype. Every charge first polls the
 * process-wide interrupt check, so an interrupt surfaces as a limit error at the next charge. Each
 * cache is keyed by the InputValue's address and refills only when another address is passed, so
 * one operation should pass the same object throughout.
 */
#include "functions/expression/scope.h"

#include <atomic>

#include "functions/expression/input_value.h"
#include "functions/expression/jmespath_form.h"
#include "functions/expression/starlark/convert.h"
#include "serde/codec.h"

namespace kestrune::functions::expression {
namespace {

// Null until the host installs a check; while null, interrupt_requested() is always false.
std::atomic<InterruptCheck> interrupt_check{nullptr};

}  // namespace

void set_interrupt_check(InterruptCheck check) {
  interrupt_check.store(check);
}

bool interrupt_requested() {
  InterruptCheck check = interrupt_check.load(std::memory_order_relaxed);
  return check && check();
}

ExpressionError interrupted_error() {
  return ExpressionError::limit("interrupted");
}

CompileScope::CompileScope() = default;
CompileScope::CompileScope(uint64_t budget) : remaining_(budget) {}
CompileScope::~CompileScope() = default;

starlark::InputPrototype& CompileScope::starlark_input() {
  if (!starlark_input_) starlark_input_ = std::make_unique<starlark::InputPrototype>();
  return *starlark_input_;
}

Status CompileScope::charge(uint64_t units) {
  if (interrupt_requested()) return interrupted_error();
  // An overspend drops the budget to zero instead of leaving the remainder, so each later nonzero
  // charge fails too: 10 left and a charge of 11 leaves 0, and then even a charge of 1 fails.
  if (units > remaining_) {
    remaining_ = 0;
    return ExpressionError::limit("compile work limit exceeded");
  }
  remaining_ -= units;
  return std::nullopt;
}

Status CompileScope::charge_bytes(uint64_t bytes) {
  if (interrupt_requested()) return interrupted_error();
  if (bytes > bytes_remaining_) {
    bytes_remaining_ = 0;
    return ExpressionError::limit("compile work limit exceeded");
  }
  bytes_remaining_ -= bytes;
  return std::nullopt;
}

uint64_t CompileScope::input_bytes(const InputValue& input) {
  if (bytes_of_ != &input) {
    input_bytes_ = serde::to_json(input).size();
    bytes_of_ = &input;
  }
  return input_bytes_;
}

Status CompileScope::enter_result() {
  if (nesting_ >= kMaxNesting) return ExpressionError::limit("recursion limit exceeded");
  ++nesting_;
  return std::nullopt;
}

const jmespath::Value& CompileScope::jmespath_input(const InputValue& input, Status& status) {
  if (form_of_ != &input) {
    // A view: a search makes only the parts it reads, and the count is that of the whole form.
    FormSize size = jmespath_form_size(input);
    form_ = jmespath_input_view(input);
    form_of_ = &input;
    // Noted before charging, so value_limit() makes room for the input even when the charge fails;
    // the bytes are charged only if the nodes fit, and on a cached call `status` is left as the
    // caller set it.
    note_input_nodes(size.nodes);
    status = charge(size.nodes);
    if (!status) status = charge_bytes(size.bytes);
  }
  return form_;
}

}  // namespace kestrune::functions::expression

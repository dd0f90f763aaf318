// The runtime (a table of functions with typed signatures), compiled
// expressions and the call context that function bodies receive.
//
// Invariants: a Runtime is filled first and then only read, so one runtime
// may compile and search on many threads at once; an Expression refers to
// the runtime that compiled it, which must outlive it. Argument count and
// types are checked against the signature in one place before any body runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jmespath/ast.h"
#include "jmespath/error.h"
#include "jmespath/value.h"

namespace jmespath {

// The set of value kinds an argument accepts.
class ArgType {
 public:
  enum Bit : uint16_t {
    kNull = 1 << 0,
    kBoolean = 1 << 1,
    kNumber = 1 << 2,
    kString = 1 << 3,
    kArray = 1 << 4,
    kObject = 1 << 5,
    kExpref = 1 << 6,
    kArrayOfNumber = 1 << 7,  // an array whose elements are all numbers
    kArrayOfString = 1 << 8,  // an array whose elements are all strings
    kArrayOfArray = 1 << 9,   // an array whose elements are all arrays
    kAny = kNull | kBoolean | kNumber | kString | kArray | kObject,
  };

  constexpr ArgType(uint16_t bits) : bits_(bits) {}  // NOLINT: Bit masks convert freely

  bool accepts(const Value& value) const;
  // "number", "array[number]|array[string]", "any", ...
  std::string name() const;

 private:
  uint16_t bits_;
};

struct Signature {
  std::vector<ArgType> params;
  bool variadic = false;  // the last parameter repeats; params.size() is the minimum
};

class Call;
using Body = std::function<Value(const Call&)>;

struct Function {
  std::string name;
  Signature signature;
  Body body;
};

// What a body sees: its checked arguments and the evaluation context.
class Call {
 public:
  Call(std::span<const Value> args, size_t position, std::string_view text)
      : args_(args), position_(position), text_(text) {}

  std::span<const Value> args() const { return args_; }
  const Value& arg(size_t i) const { return args_[i]; }
  // Byte offset of the call in the expression text.
  size_t position() const { return position_; }
  std::string_view text() const { return text_; }

  // Evaluates an expression-reference argument with `current` as the current value.
  Value apply(const Value& expref, const Value& current) const;

  [[noreturn]] void fail(ErrorCode code, std::string reason) const;

 private:
  std::span<const Value> args_;
  size_t position_;
  std::string_view text_;
};

class Runtime;

class Expression {
 public:
  // Searches `root`; throws a runtime Error (a Cancelled one once `cancelled`
  // says so; it is polled as the search works).
  Value search(const Value& root, CancelCheck cancelled = nullptr) const;
  std::string_view text() const { return tree_.source; }
  const Node& root() const { return *tree_.root; }

 private:
  friend class Runtime;
  explicit Expression(Tree tree) : tree_(std::move(tree)) {}

  Tree tree_;
};

class Runtime {
 public:
  // An empty runtime; see register_standard_functions.
  Runtime() = default;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A later registration under the same name replaces the earlier one.
  void register_function(std::string name, Signature signature, Body body);
  void register_standard_functions();
  const Function* find(std::string_view name) const;

  // Throws a parse Error.
  Expression compile(std::string_view text) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::unique_ptr<Function>, Hash, std::equal_to<>> functions_;
};

// Checks count and types against the signature; throws the runtime error otherwise.
void check_arguments(const Signature& signature, std::span<const Value> args, size_t position);

}  // namespace jmespath

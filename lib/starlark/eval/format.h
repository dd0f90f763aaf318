// String formatting operations: `fmt % args` and fmt.format(*pos, **named).
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "starlark/eval/value.h"

namespace starlark {

Value percent_format(Heap& h, std::string_view fmt, Value args);
// `named` holds (string key, value) pairs in call order.
Value str_format(Heap& h, std::string_view fmt, const std::vector<Value>& pos,
                 const std::vector<std::pair<Value, Value>>& named);

}  // namespace starlark

// The Python readers of function definitions' parts that the compile functions
// and the quality checks both read: tasks, input schemas, expressions, message
// templates and input value templates. They are compiled once, in compile.cpp,
// rather than again in checks.cpp.
#pragma once

#include "agent/completions/message/message_expression.h"
#include "convert.h"
#include "functions/expression/expression.h"
#include "functions/expression/input_schema.h"
#include "functions/expression/input_value_expression.h"
#include "functions/task.h"

namespace kestrune {

#define KESTRUNE_FUNCTION_PART_FORM(EXTERN, T) \
  EXTERN template bool serde::read_node<T, py::PyNode>(const py::PyNode&, T&, serde::ReadState&);

#define KESTRUNE_FUNCTION_FORMS(EXTERN)                                                           \
  KESTRUNE_FUNCTION_PART_FORM(EXTERN, functions::task::TaskExpression)                            \
  KESTRUNE_FUNCTION_PART_FORM(EXTERN, functions::expression::InputSchema)                         \
  KESTRUNE_FUNCTION_PART_FORM(EXTERN, functions::expression::Expression)                          \
  KESTRUNE_FUNCTION_PART_FORM(EXTERN, functions::expression::InputValueExpression)                \
  KESTRUNE_FUNCTION_PART_FORM(                                                                    \
      EXTERN, functions::expression::WithExpression<functions::expression::InputValueExpression>) \
  KESTRUNE_FUNCTION_PART_FORM(                                                                    \
      EXTERN,                                                                                     \
      functions::expression::WithExpression<agent::completions::message::MessageExpression>)      \
  KESTRUNE_FUNCTION_PART_FORM(                                                                    \
      EXTERN,                                                                                     \
      functions::expression::WithExpression<agent::completions::message::RichContentExpression>)

KESTRUNE_FUNCTION_FORMS(extern)

}  // namespace kestrune

// The function execution's Python forms that profile computations reach through
// their flattened executions: reading the execution's entries by the tree's rules
// and writing its fields. They are compiled once, in function_executions.cpp,
// rather than again in every file that holds executions.
#pragma once

#include "completion_forms.h"
#include "convert.h"
#include "functions/executions/response/streaming/function_execution_chunk.h"
#include "functions/executions/response/unary/function_execution.h"

namespace kestrune {
namespace py::forms {

using ExecutionChunk = functions::executions::response::streaming::FunctionExecutionChunk;
using Execution = functions::executions::response::unary::FunctionExecution;

}  // namespace py::forms

namespace serde::detail {

extern template bool read_record_entries<py::forms::ExecutionChunk, py::PyNode, py::forms::PyEach>(
    py::forms::PyEach&&, py::forms::ExecutionChunk&, ReadState&, bool);
extern template bool read_record_entries<py::forms::Execution, py::PyNode, py::forms::PyEach>(
    py::forms::PyEach&&, py::forms::Execution&, ReadState&, bool);
extern template bool walk_fields<py::PySink, py::forms::ExecutionChunk>(const py::forms::ExecutionChunk&,
                                                                         py::PySink&, py::PySink::Map&);
extern template bool walk_fields<py::PySink, py::forms::Execution>(const py::forms::Execution&, py::PySink&,
                                                                    py::PySink::Map&);

}  // namespace serde::detail
}  // namespace kestrune

// Random function execution chunks for tests, drawn from the record
// declarations (serde/arbitrary.h) in declaration order: a task is a nested
// execution for a draw below 2^31 and a vector completion task otherwise,
// vector completion tasks never carry their request, 64-bit positions and
// time stamps are 32-bit draws. Every record and union is guarded by its own
// type, so an execution begun with no bytes left inside another fails; that
// never happens, since a nested execution is only reached through a list
// flag, which is false once the bytes are used up.
//
// The declaration below keeps the builder compiled once; profile computation
// chunks, which embed execution chunks, draw it through serde::arbitrary.
#pragma once

#include "agent/completions/response/arbitrary.h"
#include "functions/executions/response/streaming/function_execution_chunk.h"
#include "serde/arbitrary.h"
#include "vector/completions/response/arbitrary.h"

namespace kestrune::serde {

extern template functions::executions::response::streaming::FunctionExecutionChunk
arbitrary<functions::executions::response::streaming::FunctionExecutionChunk>(krandom::Builder&);

}  // namespace kestrune::serde

// The end of a statement in the end-to-end tests' programs, as the counting
// program ends its own: cleanup, then the boundary check only when an event
// is pending.
#pragma once
#include <cstdint>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/strings/string_store.h"

// True when the statement must run again.
inline bool statement_end(uint32_t statement_base, int32_t line) {
  cleanup_temporaries(statement_base, 0);
  if (event_pending.load() == 0) return false;
  check_events(line, 0, nullptr);
  return retry_statement.load() != 0;
}

// The counting program's statements on the real text page: the statement
// frame alone, and the whole print of one number line.
#include <benchmark/benchmark.h>

#include "bench/bare_count.h"

#include "runtime/core/runtime_flags.h"
#include "runtime/core/host/startup.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/print_engine.h"

namespace {

void prepare() {
  static bool prepared = false;
  if (prepared) return;
  char program[] = "counting";
  char* argv[] = {program};
  prepare_runtime(1, argv);
  reset_runtime_flags();
  prepared = true;
}

// The end of a statement when no event is pending: cleanup and one flag test.
void BM_StatementFrameNothingPending(benchmark::State& state) {
  prepare();
  const uint32_t statement_base = temp_string_stack.count;
  for (auto _ : state) {
    cleanup_temporaries(statement_base, 0);
    if (event_pending.load() != 0) state.SkipWithError("event pending");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StatementFrameNothingPending);

// Statement 7 of the program: builds " n " from single_to_text and a
// constant, prints it with ensure_fits, frees it, ends the line, cleans up.
void BM_PrintNumberLine(benchmark::State& state) {
  prepare();
  const uint32_t statement_base = temp_string_stack.count;
  float value = 1.0f;
  for (auto _ : state) {
    string_descriptor* s = string_new(0, 0);
    string_descriptor* t = string_from_text(" ");
    string_descriptor* u = single_to_text(value);
    string_assign(s, string_concat(u, t));
    ensure_fits(s);
    print_string(s, 0);
    string_free(s);
    print_string(newline_string, 1);
    cleanup_temporaries(statement_base, 0);
    value = value < 16777216.0f ? value + 1.0f : 1.0f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintNumberLine);

// The floor the program's counting is measured against (per number).
void BM_BareCountingLoop(benchmark::State& state) {
  constexpr uint32_t NUMBERS = 1 << 20;
  for (auto _ : state) benchmark::DoNotOptimize(bare::bare_count(NUMBERS));
  state.SetItemsProcessed(state.iterations() * NUMBERS);
}
BENCHMARK(BM_BareCountingLoop)->Unit(benchmark::kMillisecond);

}  // namespace

// PRINT of one counted number line (" 123 " and a line end) on a full,
// scrolling 80x25 page: the counting program's inner loop.
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/print_engine.h"

namespace {

void print_number_line(benchmark::State& state) {
  main_loop_started.store(0);
  pending_error.store(0);
  if (emulated_low_memory == nullptr) low_memory_init();
  image_table_init();
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);

  uint8_t number_bytes[] = {' ', '1', '2', '3', ' '};
  string_descriptor number{};
  number.data = number_bytes;
  number.length = 5;
  string_descriptor line_end{};
  line_end.data = number_bytes;
  line_end.length = 0;

  // Start on the bottom row so that every line scrolls.
  destination_page.record->cursor_row = destination_page.record->view_bottom;
  for (auto _ : state) {
    ensure_fits(&number);
    print_string(&number, 0);
    print_string(&line_end, 1);
  }
  benchmark::DoNotOptimize(destination_page.record->cells[0]);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(print_number_line);

}  // namespace

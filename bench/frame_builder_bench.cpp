// Frame builder passes on the 80x25 page: unchanged page, one changed cell,
// every cell changed; with and without a presenter taking frames.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/display/software_frame.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"

namespace {

int silent_box(const char*, const char*, uint32_t) { return IDOK; }

// A fresh screen with a varied page already drawn once.
uint8_t* prepare_page() {
  message_box_hook = silent_box;
  main_loop_started.store(0);
  pending_error.store(0);
  autodisplay.store(1);
  display_lock_state.store(0);
  blink_counter.store(0);
  if (emulated_low_memory == nullptr) low_memory_init();
  load_font_metrics();
  load_palettes_and_glyphs();
  image_table_init();
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  frame_pool_reset();
  frame_builder_reset();
  uint8_t* cells = visible_page.record->cells;
  for (int32_t i = 0; i < 80 * 25; ++i) {
    cells[i * 2] = static_cast<uint8_t>('A' + i % 26);
    cells[i * 2 + 1] = static_cast<uint8_t>(1 + i % 15);
  }
  build_software_frame();
  return cells;
}

void finish_run(benchmark::State& state) {
  state.counters["last_order"] = static_cast<double>(last_finished_order.load());
  frame_pool_reset();
  frame_builder_reset();
  message_box_hook = show_platform_message_box;
}

void unchanged_page_pass(benchmark::State& state) {
  prepare_page();
  for (auto _ : state) build_software_frame();
  finish_run(state);
}

// One cell toggles between two characters before every pass.
void one_changed_cell(benchmark::State& state) {
  uint8_t* cells = prepare_page();
  const bool presenter = state.range(0) != 0;
  uint8_t* cell = cells + (12 * 80 + 40) * 2;
  for (auto _ : state) {
    *cell = *cell == 'x' ? 'y' : 'x';
    build_software_frame();
    if (presenter) benchmark::DoNotOptimize(select_frame_for_presentation());
  }
  finish_run(state);
}

// Every cell gets another character and attribute before every pass.
void every_cell_changed(benchmark::State& state) {
  uint8_t* cells = prepare_page();
  uint8_t flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    for (int32_t i = 0; i < 80 * 25; ++i) {
      cells[i * 2] = static_cast<uint8_t>(cells[i * 2] ^ 0x40);
      cells[i * 2 + 1] = static_cast<uint8_t>(flip ? 0x1F : 0x07);
    }
    build_software_frame();
  }
  finish_run(state);
}

// One changed cell when the slots' contents are unknown, so that the copy of
// the newest frame is a whole-frame copy (as after a reset of the pool).
void one_changed_cell_whole_copy(benchmark::State& state) {
  uint8_t* cells = prepare_page();
  uint8_t* cell = cells + (12 * 80 + 40) * 2;
  for (auto _ : state) {
    *cell = *cell == 'x' ? 'y' : 'x';
    frame_slot_contents_forget();
    build_software_frame();
  }
  finish_run(state);
}

BENCHMARK(unchanged_page_pass)->Unit(benchmark::kMicrosecond);
BENCHMARK(one_changed_cell)->Arg(0)->Arg(1)->ArgName("presenter")->Unit(benchmark::kMicrosecond);
BENCHMARK(every_cell_changed)->Unit(benchmark::kMicrosecond);
BENCHMARK(one_changed_cell_whole_copy)->Unit(benchmark::kMicrosecond);

}  // namespace

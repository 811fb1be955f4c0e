// Costs of the string store and of number text on the counting program's road.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/core/low_memory.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/string_store.h"

namespace {
// Each benchmark calls this before it reads temp_string_stack.count, so its base is a level of the
// newly set up store.
void fresh_store() {
  low_memory_init();
  string_store_init();
}

// Whole numbers as the program counts them, sampled across 1..16777216.
void single_to_text_whole_numbers(benchmark::State& state) {
  fresh_store();
  const uint32_t base = temp_string_stack.count;
  const uint32_t step = static_cast<uint32_t>(state.range(0));
  uint32_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(single_to_text(static_cast<float>(n)));
    cleanup_temporaries(base, 0);
    n += step;
    // The remainder shifts the start of the next pass, so that a large step meets new numbers:
    // with step 9973, n runs 1, 9974, ... 16774587, then 16784560 is over the limit and 16784560 %
    // 9973 = 1 restarts it at 2. With step 1 the remainder is 0 and n restarts at 1.
    if (n > 16777216u) n = 1 + n % step;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(single_to_text_whole_numbers)->Arg(1)->Arg(9973)->Arg(1048573);

// Fractions and small and large magnitudes.
void single_to_text_fractions(benchmark::State& state) {
  fresh_store();
  // The fixed seed gives the same sequence on every run, so results stay comparable.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> exponent(-9.0, 8.0);
  std::vector<float> values(4096);
  // Drawing the exponent evenly, not the value, gives each power of ten from 1E-09 to 1E+08 a like
  // share. It is done ahead of the loop to keep std::pow out of the timing.
  for (float& v : values) v = static_cast<float>(std::pow(10.0, exponent(rng)));
  const uint32_t base = temp_string_stack.count;
  size_t i = 0;
  for (auto _ : state) {
    // The mask works as a wrap because 4096 is a power of two: index 4095 is followed by 0.
    benchmark::DoNotOptimize(single_to_text(values[i++ & 4095]));
    cleanup_temporaries(base, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(single_to_text_fractions);

// The string work of one "print the number" statement, without the screen:
// s := new; s := single_to_text(v) + " "; free s; cleanup.
void number_line_strings(benchmark::State& state) {
  fresh_store();
  const uint32_t base = temp_string_stack.count;
  uint32_t n = 1;
  for (auto _ : state) {
    string_descriptor* s = string_new(0, 0);
    string_descriptor* t = string_from_text(" ");
    string_descriptor* u = single_to_text(static_cast<float>(n));
    string_assign(s, string_concat(u, t));
    benchmark::DoNotOptimize(s->data);
    // s is freed by hand, as in the program's own print statement; t and u get no free here and
    // are left to the calls and the cleanup.
    string_free(s);
    cleanup_temporaries(base, 0);
    if (++n > 16777216u) n = 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(number_line_strings);

void string_new_and_cleanup(benchmark::State& state) {
  fresh_store();
  const uint32_t base = temp_string_stack.count;
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(string_new(size, 1));
    // The cleanup is part of the timed work and brings the temporaries back to base, so they do
    // not pile up over the iterations.
    cleanup_temporaries(base, 0);
  }
}
BENCHMARK(string_new_and_cleanup)->Arg(0)->Arg(16)->Arg(1000);

void string_assign_take_over(benchmark::State& state) {
  fresh_store();
  string_descriptor* variable = string_new(0, 0);
  // Read after variable is created, so the cleanup in the loop returns to a level at which
  // variable already exists; it has to survive every iteration.
  const uint32_t base = temp_string_stack.count;
  for (auto _ : state) {
    string_assign(variable, string_new(16, 1));
    benchmark::DoNotOptimize(variable->data);
    cleanup_temporaries(base, 0);
  }
}
BENCHMARK(string_assign_take_over);
}  // namespace

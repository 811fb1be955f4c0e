// Two threads raising an ordinary error at the same instant: exactly one code
// is recorded, it never changes once recorded, and a check is asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"

namespace {

constexpr int ROUNDS = 20000;
constexpr int RACERS = 2;
constexpr int32_t OVERFLOW_CODE = 6;
constexpr int32_t TYPE_MISMATCH_CODE = 13;
constexpr int32_t RACER_CODES[RACERS] = {OVERFLOW_CODE, TYPE_MISMATCH_CODE};

// Round r starts when `round` reads r; each racer raises its code, then
// records the code it sees right after, then counts itself done.
std::atomic<int> round{0};
std::atomic<int> finished{0};
uint32_t seen_after_raise[RACERS];

void racer(int index) {
  for (int r = 1; r <= ROUNDS; ++r) {
    while (round.load() != r) std::this_thread::yield();
    raise_error(RACER_CODES[index]);
    seen_after_raise[index] = pending_error.load();
    finished.fetch_add(1);
  }
}

TEST(RaiseErrorRace, ExactlyOneOfTwoRacingThreadsWins) {
  reset_runtime_flags();
  round = 0;
  finished = 0;
  std::thread racers[RACERS] = {std::thread(racer, 0), std::thread(racer, 1)};
  // Counted, not asserted, so that every round runs and the racers end.
  int foreign_codes = 0;
  int rounds_without_check = 0;
  int overwritten_rounds = 0;
  for (int r = 1; r <= ROUNDS; ++r) {
    pending_error = 0;
    event_pending = 0;
    round = r;
    while (finished.load() != r * RACERS) std::this_thread::yield();
    const uint32_t winner = pending_error.load();
    if (winner != static_cast<uint32_t>(OVERFLOW_CODE) && winner != static_cast<uint32_t>(TYPE_MISMATCH_CODE)) {
      ++foreign_codes;
    }
    if (event_pending.load() != 1) ++rounds_without_check;
    // A racer that saw another code than the final one was overwritten after
    // it had won: two winners in one round.
    if (seen_after_raise[0] != winner || seen_after_raise[1] != winner) ++overwritten_rounds;
  }
  for (std::thread& t : racers) t.join();
  EXPECT_EQ(foreign_codes, 0);
  EXPECT_EQ(rounds_without_check, 0);
  EXPECT_EQ(overwritten_rounds, 0);
  reset_runtime_flags();
}

}  // namespace

// The key queues: held keys, key-hit ring, keyboard buffer, scan-code buffer
// and suppressed releases.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/string_store.h"
#include "tests/support/runtime_setup.h"

namespace {

// Feeds the keyboard state by hand and checks what comes out, both through the read functions and
// in the raw globals behind them: the low-memory buffer, held_keys, key_hit_ring, scan_code_buffer
// and suppressed_releases. Early tests push into one queue and read it back, checking order,
// wrap-around, overflow and the empty result; the suppressed-release test goes through key_press
// and key_release, which feed several queues at once. Since the queues are process-wide globals,
// the fixture resets the runtime before each test and the keyboard state and flags after it. One
// test runs a second thread, with the pushes on one side and the reads on the other.
class KeyQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime();
  }
  void TearDown() override {
    keyboard_state_reset();
    reset_runtime_flags();
  }
};

// Builds the text from the length and not up to a terminator, so a two-character key such as 0
// followed by 'H' keeps both characters.
std::string text_of(const string_descriptor* s) {
  return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

// The threaded test polls the indices while the other thread moves them; a plain read there would
// be a data race, so both helpers load atomically with acquire order.
uint8_t head_byte() { return std::atomic_ref<uint8_t>(emulated_low_memory[KEYBOARD_HEAD_OFFSET]).load(std::memory_order_acquire); }
uint8_t tail_byte() { return std::atomic_ref<uint8_t>(emulated_low_memory[KEYBOARD_TAIL_OFFSET]).load(std::memory_order_acquire); }

std::vector<uint32_t> held_list() { return std::vector<uint32_t>(held_keys.codes, held_keys.codes + held_keys.count); }

std::vector<uint8_t> scan_bytes() {
  return std::vector<uint8_t>(scan_code_buffer.bytes, scan_code_buffer.bytes + scan_code_buffer.count);
}

// --- keyboard_buffer ---

TEST_F(KeyQueuesTest, ResetLeavesAnEmptyBufferAtSlot30) {
  // Dirties the byte after each index so that the reset has to write both bytes, not just the low
  // one holding 30.
  emulated_low_memory[0x41B] = 7;
  emulated_low_memory[0x41D] = 9;
  key_queues_reset();
  EXPECT_EQ(emulated_low_memory[0x41A], 30);
  EXPECT_EQ(emulated_low_memory[0x41B], 0);
  EXPECT_EQ(emulated_low_memory[0x41C], 30);
  EXPECT_EQ(emulated_low_memory[0x41D], 0);
}

TEST_F(KeyQueuesTest, AFullBufferKeepsFifteenPairsInOrderAndDropsTheSixteenth) {
  for (int i = 1; i <= 16; ++i) keyboard_buffer_push(static_cast<uint8_t>('a' + i - 1), static_cast<uint8_t>(i));
  // The slot after the tail is the head: 15 pairs fill the 16 slots.
  EXPECT_EQ(head_byte(), 30);
  // Each stored pair moves the tail by 2, so 15 pairs take it from 30 to 30 + 15 * 2 = 60. One
  // more step would give 62, which wraps to 30 and meets the head.
  EXPECT_EQ(tail_byte(), 60);
  EXPECT_EQ(emulated_low_memory[0x400 + 60], 0) << "the 16th pair must not be written into the free slot";
  for (int i = 1; i <= 15; ++i) {
    const string_descriptor* s = read_key_string();
    ASSERT_EQ(s->length, 1) << "key " << i;
    EXPECT_EQ(s->data[0], 'a' + i - 1) << "key " << i;
  }
  EXPECT_EQ(read_key_string()->length, 0);
  EXPECT_EQ(head_byte(), tail_byte());
}

TEST_F(KeyQueuesTest, HeadAndTailWrapFrom62To30) {
  // Move both indices to slot 60.
  for (int i = 0; i < 15; ++i) {
    // Reading after each push keeps the buffer from filling, so both indices advance together by 2
    // a round, from 30 to 60.
    keyboard_buffer_push('x', 1);
    read_key_string();
  }
  ASSERT_EQ(head_byte(), 60);
  ASSERT_EQ(tail_byte(), 60);
  // 'p' goes into slot 60, at 0x400 + 60 = 0x43C, and the tail wraps to 30. 'q' then lands at
  // 0x400 + 30 = 0x41E and leaves the tail at 32.
  keyboard_buffer_push('p', 11);
  keyboard_buffer_push('q', 22);
  EXPECT_EQ(emulated_low_memory[0x43C], 'p');
  EXPECT_EQ(emulated_low_memory[0x43D], 11);
  EXPECT_EQ(emulated_low_memory[0x41E], 'q');
  EXPECT_EQ(emulated_low_memory[0x41F], 22);
  EXPECT_EQ(tail_byte(), 32);
  EXPECT_EQ(text_of(read_key_string()), "p");
  EXPECT_EQ(head_byte(), 30);
  EXPECT_EQ(text_of(read_key_string()), "q");
  EXPECT_EQ(head_byte(), 32);
}

struct key_string_case {
  uint8_t character;
  uint8_t scan;
  std::string expected;
};

TEST_F(KeyQueuesTest, ReadKeyStringGivesOneOrTwoCharactersByThePair) {
  const key_string_case cases[] = {
      {0, 0, std::string(1, '\0')},       // key code 0: one character 0
      {0, 72, std::string("\0H", 2)},     // extended key: 0 and the scan code
      {'5', 6, "5"},                      // a character: its scan code is not returned
      {233, 0, std::string(1, '\xE9')},
      {13, 28, "\r"},
  };
  for (const key_string_case& c : cases) {
    keyboard_buffer_push(c.character, c.scan);
    const string_descriptor* s = read_key_string();
    EXPECT_EQ(text_of(s), c.expected) << int(c.character) << "," << int(c.scan);
    EXPECT_NE(s->temporary_index, 0u) << "the caller's statement cleanup must release it";
  }
  const string_descriptor* empty = read_key_string();
  EXPECT_EQ(empty->length, 0);
  EXPECT_NE(empty->temporary_index, 0u);
}

TEST_F(KeyQueuesTest, ReadKeyStringTakesNothingWhileAnErrorIsPending) {
  keyboard_buffer_push('k', 37);
  // The pair must stay in the buffer while the error is pending: once the flag is cleared, the
  // same 'k' comes out.
  pending_error = 5;
  const string_descriptor* s = read_key_string();
  EXPECT_EQ(s->length, 0);
  EXPECT_NE(s->temporary_index, 0u);
  pending_error = 0;
  EXPECT_EQ(text_of(read_key_string()), "k");
}

TEST_F(KeyQueuesTest, KeysCrossBetweenThreadsOnceEachAndInOrder) {
  constexpr int KEY_COUNT = 10000;
  // Even keys are extended pairs (0, s); odd keys are characters.
  auto pair_of = [](int i) {
    // n runs from 1 to 255 and is never 0, so a first byte of 0 marks an extended pair without
    // doubt. Keys 0 and 1 give (0, 1) and (1, 1); key 510 starts again at n = 1.
    const uint8_t n = static_cast<uint8_t>(1 + (i / 2) % 255);
    return i % 2 == 0 ? std::pair<uint8_t, uint8_t>(0, n) : std::pair<uint8_t, uint8_t>(n, static_cast<uint8_t>(i));
  };
  auto text_for = [](std::pair<uint8_t, uint8_t> p) {
    // The braces matter: they make a string of two characters, whereas parentheses would take the
    // first 0 as a repeat count and give an empty string.
    return p.first == 0 ? std::string{'\0', static_cast<char>(p.second)} : std::string(1, static_cast<char>(p.first));
  };
  std::atomic<bool> producer_done{false};
  std::thread producer([&] {
    for (int i = 0; i < KEY_COUNT; ++i) {
      // A full buffer drops the pair: wait until the slot after the tail is free.
      for (;;) {
        // Only this thread pushes, so a slot found free here stays free until the push below; the
        // reader can only free more.
        const uint8_t tail = tail_byte();
        const uint8_t next = tail + 2 == 62 ? 30 : tail + 2;
        if (next != head_byte()) break;
        std::this_thread::yield();
      }
      const auto p = pair_of(i);
      keyboard_buffer_push(p.first, p.second);
    }
    producer_done = true;
  });
  std::vector<std::string> received;
  received.reserve(KEY_COUNT);
  // Each read leaves a temporary string, even when the buffer is empty, so the loop releases back
  // to this level every round, after the text has been copied.
  const uint32_t base = temp_string_stack.count;
  for (;;) {
    // Must be loaded before the read. If it were loaded after an empty read, the producer could
    // push its last key and finish in between, and the loop would stop with that key unread.
    const bool done_before_read = producer_done.load();
    const string_descriptor* s = read_key_string();
    if (s->length > 0) {
      received.push_back(text_of(s));
    } else if (done_before_read) {
      break;  // the producer had finished and the buffer is empty
    }
    cleanup_temporaries(base, 0);
  }
  // Joined before the assertions, because a failed ASSERT returns from the test and destroying a
  // thread that is still joinable ends the process.
  producer.join();
  ASSERT_EQ(received.size(), static_cast<size_t>(KEY_COUNT));
  for (int i = 0; i < KEY_COUNT; ++i) ASSERT_EQ(received[i], text_for(pair_of(i))) << "key " << i;
}

// --- held_keys ---

TEST_F(KeyQueuesTest, HeldKeysListsEachCodeOnceInPressOrderAndGrowsByOne) {
  held_add(100304);
  held_add('a');
  held_add(100304);
  held_add(0x4800);
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{100304, 'a', 0x4800}));
  EXPECT_EQ(held_keys.capacity, 3u);
  held_remove('a');
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{100304, 0x4800}));
  // Removing a code that is not held leaves the list as it was.
  held_remove('z');
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{100304, 0x4800}));
  held_add('b');
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{100304, 0x4800, 'b'}));
  EXPECT_EQ(held_keys.capacity, 3u) << "room freed by a removal is used first";
}

struct counterpart_case {
  uint32_t held;
  uint32_t asked;
  int32_t expected;
};

TEST_F(KeyQueuesTest, IsKeyDownAlsoTestsTheKeypadCounterpart) {
  const counterpart_case cases[] = {
      {'5', '5', 1},           {100261, '5', 1},        {100256, '0', 1},        {100265, '9', 1},
      {100271, 13, 1},         {100268, 42, 1},         {100270, 43, 1},         {100269, 45, 1},
      {100266, 46, 1},         {100267, 47, 1},         {200008, 0x4800, 1},     {200000, 0x5200, 1},
      {200001, 0x4F00, 1},     {200005, 0x4C00, 1},     {200009, 0x4900, 1},     {200010, 0x5300, 1},
      // No counterpart, or only one way.
      {100269, 0x4A00, 0},     {100270, 0x4E00, 0},     {'5', 100261, 0},        {0x4800, 200008, 0},
      {100264, 0x4800, 0},     {100256, 100300, 0},     {100261, '6', 0},
  };
  for (const counterpart_case& c : cases) {
    // Without this, a key held by an earlier case could answer for the current one.
    keyboard_state_reset();
    held_add(c.held);
    EXPECT_EQ(is_key_down(c.asked), c.expected) << "held " << c.held << " asked " << c.asked;
  }
}

// --- key_hit_ring ---

TEST_F(KeyQueuesTest, KeyHitRingReturnsPressesAndReleasesInOrder) {
  key_hit_push(97, 0);
  key_hit_push(-97, 0);
  key_hit_push(53, 1);
  EXPECT_EQ(key_hit_read(), 97);
  EXPECT_EQ(key_hit_read(), -97);
  EXPECT_EQ(key_hit_read(), 53);
  EXPECT_EQ(key_hit_read(), 0);
}

TEST_F(KeyQueuesTest, AnOverflowingKeyHitRingLosesItsOldestEntries) {
  // 8192 slots with "empty when equal" hold 8191 entries.
  for (int32_t v = 1; v <= KEY_HIT_RING_SIZE - 1; ++v) key_hit_push(v, 0);
  EXPECT_EQ(key_hit_ring.read_index, 0);
  key_hit_push(KEY_HIT_RING_SIZE, 0);      // 8192nd: the first is lost
  key_hit_push(KEY_HIT_RING_SIZE + 1, 0);  // 8193rd: and the second
  std::vector<int32_t> values;
  // A read of 0 means empty, which is why the pushed values start at 1. Of 8193 pushes the values
  // 3 to 8193 remain, 8191 in all.
  for (int32_t v = key_hit_read(); v != 0; v = key_hit_read()) values.push_back(v);
  ASSERT_EQ(values.size(), static_cast<size_t>(KEY_HIT_RING_SIZE - 1));
  EXPECT_EQ(values.front(), 3);
  EXPECT_EQ(values.back(), KEY_HIT_RING_SIZE + 1);
  for (size_t i = 1; i < values.size(); ++i) ASSERT_EQ(values[i], values[i - 1] + 1);
}

TEST_F(KeyQueuesTest, ResetEmptiesTheKeyHitRingWhereverItStands) {
  for (int32_t v = 1; v <= 5; ++v) key_hit_push(v, 0);
  key_queues_reset();
  EXPECT_EQ(key_hit_read(), 0);
  key_hit_push(42, 0);
  EXPECT_EQ(key_hit_read(), 42);
}

// --- scan_code_buffer ---

TEST_F(KeyQueuesTest, ARepeatedCodeIsAddedOnlyOnce) {
  // Only the newest byte is compared: 30 is stored once, its break code 30 + 128 = 158 once, and
  // then 30 again because 158 stands between.
  scan_code_push_make(30);
  scan_code_push_make(30);
  scan_code_push_make(30);
  scan_code_push_break(30);
  scan_code_push_break(30);
  scan_code_push_make(30);
  scan_code_push_make(0xB0);
  scan_code_push_break(48);  // 48 + 128 equals the newest byte: left out as well
  EXPECT_EQ(scan_bytes(), (std::vector<uint8_t>{30, 158, 30, 0xB0}));
}

TEST_F(KeyQueuesTest, AFullScanCodeBufferLosesItsOldestByte) {
  // Neighbouring values always differ, also at the step from 100 to 1, so none is left out as a
  // repeat. Two more than fit are pushed, so 1 and 2 are lost and 3 comes first.
  for (int i = 0; i < SCAN_CODE_BUFFER_SIZE + 2; ++i) scan_code_push_make(static_cast<uint8_t>(i % 100 + 1));
  ASSERT_EQ(scan_code_buffer.count, SCAN_CODE_BUFFER_SIZE);
  EXPECT_EQ(scan_code_buffer.bytes[0], 3);
  EXPECT_EQ(scan_code_buffer.bytes[SCAN_CODE_BUFFER_SIZE - 1], (SCAN_CODE_BUFFER_SIZE + 1) % 100 + 1);
}

TEST_F(KeyQueuesTest, ThePortReadKeepsReturningTheLastByte) {
  scan_code_push_make(30);
  scan_code_push_break(30);
  EXPECT_EQ(scan_code_read(), 30);
  EXPECT_EQ(scan_code_read(), 158);
  EXPECT_EQ(scan_code_read(), 158);
  scan_code_push_make(31);
  EXPECT_EQ(scan_code_read(), 31);
}

// --- suppressed_releases ---

TEST_F(KeyQueuesTest, ASuppressedReleaseIsSwallowedOnce) {
  key_press('a');
  suppressed_release_add('a');
  // Takes the press of 'a' out of the ring, so that a later 0 shows that no release followed it.
  key_hit_read();
  const int32_t scan_count = scan_code_buffer.count;
  key_release('a');
  EXPECT_EQ(held_keys.count, 0u) << "the key is no longer held";
  EXPECT_EQ(key_hit_read(), 0) << "no release in the key-hit ring";
  EXPECT_EQ(scan_code_buffer.count, scan_count) << "no break code";
  key_press('a');
  key_release('a');
  EXPECT_EQ(key_hit_read(), 97);
  EXPECT_EQ(key_hit_read(), -97);
}

TEST_F(KeyQueuesTest, SuppressedReleasesReuseClearedEntriesAndHoldAtMost256) {
  suppressed_release_add(1001);
  suppressed_release_add(1002);
  EXPECT_EQ(suppressed_release_take(1001), 1);
  EXPECT_EQ(suppressed_release_take(1001), 0);
  suppressed_release_add(1003);
  EXPECT_EQ(suppressed_releases.codes[0], 1003u);
  EXPECT_EQ(suppressed_releases.last_index, 1);
  // Entries 0 and 1 are in use, which leaves 254 free: codes 2000 to 2253 are kept and the rest up
  // to 2299 are dropped.
  for (uint32_t code = 2000; code < 2300; ++code) suppressed_release_add(code);
  EXPECT_EQ(suppressed_releases.last_index, SUPPRESSED_RELEASES_SIZE - 1);
  EXPECT_EQ(suppressed_release_take(2000 + SUPPRESSED_RELEASES_SIZE - 3), 1);  // the last one that fitted
  EXPECT_EQ(suppressed_release_take(2000 + SUPPRESSED_RELEASES_SIZE - 2), 0);
}

}  // namespace

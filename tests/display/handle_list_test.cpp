// The handle list: handles, block growth, the free stack, lookups, failed
// allocations and the locked variant under two threads.
#include "runtime/display/handle_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/runtime_errors.h"
#include "runtime/platform/platform.h"
#include "tests/support/runtime_setup.h"

namespace {

constexpr int32_t RECORD_SIZE = 12;  // stride 16: distinct from table and stack element sizes
// A 12-byte record plus a 4-byte in-use word makes 16, already a multiple of 8, so no padding is
// added here.
constexpr int32_t RECORD_STRIDE = 16;

struct allocation {
  size_t count;
  size_t size;
};

// The allocation hook is a plain function with no context argument, so a test passes its own
// vector in through this pointer. Null means nothing is recorded.
std::vector<allocation>* recorded_allocations = nullptr;
size_t failing_element_size = 0;  // requests of this element size fail; 0 = none

// A request is logged before the failure check, so refused ones are recorded too. Requests that go
// through come from calloc and are zero-filled.
void* recording_allocate(size_t count, size_t size) {
  if (recorded_allocations != nullptr) recorded_allocations->push_back({count, size});
  if (failing_element_size != 0 && size == failing_element_size) return nullptr;
  return std::calloc(count, size);
}

std::vector<std::string>* shown_alerts = nullptr;

// Stands in for the message box: it keeps each alert as "caption|text" and answers OK at once, so
// no test waits for a user.
int capture_box(const char* text, const char* caption, uint32_t style) {
  if (shown_alerts != nullptr) shown_alerts->push_back(std::string(caption) + "|" + text);
  EXPECT_EQ(style, MB_OK);
  return IDOK;
}

// Points the global hooks at members of the running test and gives each test a fresh unlocked list
// of 12-byte records.
class HandleListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    message_box_hook = capture_box;
    shown_alerts = &alerts;
    list = list_new(RECORD_SIZE);
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    // The recording vector is a local of the test body and is already destroyed here, so the
    // pointer is cleared before anything else can allocate. The simulated failure is switched off
    // for the same reason.
    recorded_allocations = nullptr;
    failing_element_size = 0;
    shown_alerts = nullptr;
    list_free(list);
    reset_runtime();
  }
  // ASSERT_NE in a helper returns from the helper alone; the calling test still runs on after a
  // failed add.
  void add_records(int32_t count) {
    for (int32_t i = 0; i < count; ++i) ASSERT_NE(list_add(list), 0);
  }
  // Works out from the block layout where a record must lie, as a check on list_get that does not
  // use the record table. Entry 3 of block 2 is blocks[2] + 48.
  uint8_t* entry_address(int32_t block, int32_t entry) const {
    return list->blocks[block] + entry * list->stride;
  }

  handle_list* list = nullptr;
  std::vector<std::string> alerts;
};

// Block 0 is a placeholder with no room, so the first add has to open block 1 and every
// block_count in these tests is one more than the blocks that hold records.
TEST_F(HandleListTest, NewListStartsWithPlaceholderBlockAndEmptyBuffers) {
  EXPECT_EQ(list->item_size, RECORD_SIZE);
  EXPECT_EQ(list->stride, RECORD_STRIDE);
  EXPECT_EQ(list->block_count, 1);
  EXPECT_EQ(list->current_block, list->blocks[0]);
  EXPECT_NE(list->blocks[0], nullptr);
  EXPECT_EQ(list->block_capacity, 0);
  EXPECT_EQ(list->used_in_block, 0);
  EXPECT_EQ(list->free_capacity, 0);
  EXPECT_EQ(list->table_capacity, 0);
  EXPECT_EQ(list->last_handle.load(), 0);
  EXPECT_EQ(list->add_mutex, nullptr);
  EXPECT_EQ(list->free_mutex, nullptr);
}

TEST_F(HandleListTest, FirstAddsOpenBlocksWithRoomForTwoThenFourEntries) {
  std::vector<allocation> calls;
  recorded_allocations = &calls;
  list_allocate_hook = recording_allocate;

  EXPECT_EQ(list_add(list), 1);
  EXPECT_EQ(list->block_count, 2);
  EXPECT_EQ(list->block_capacity, 1);
  EXPECT_EQ(list->used_in_block, 1);
  EXPECT_EQ(list_get(list, 1), entry_address(1, 1));  // entry 0 is never handed out

  EXPECT_EQ(list_add(list), 2);
  EXPECT_EQ(list->block_count, 3);
  EXPECT_EQ(list->block_capacity, 3);
  EXPECT_EQ(list_get(list, 2), entry_address(2, 1));

  std::vector<size_t> block_entries;
  // The hook sees every allocation of the list; the element size of 16 picks out the blocks from
  // the pointer-sized table and the 4-byte free stack.
  for (const allocation& a : calls) {
    if (a.size == static_cast<size_t>(RECORD_STRIDE)) block_entries.push_back(a.count);
  }
  // Each block is requested with one entry more than it can hand out, since entry 0 stays unused:
  // 2 gives a capacity of 1, 4 gives 3.
  EXPECT_EQ(block_entries, (std::vector<size_t>{2, 4}));
}

// Block b holds 2^b - 1 records, so its first handle is 2^b - b: block 3 starts at 8 - 3 = 5 and
// block 4 at 16 - 4 = 12. The table below lists first and last entries of blocks around these
// edges.
struct placement {
  int32_t handle;
  int32_t block;
  int32_t entry;
};

// Blocks hand out 1, 3, 7, 15, 31 ... entries, each from entry 1.
constexpr placement PLACEMENTS[] = {
    {1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 3}, {5, 3, 1}, {11, 3, 7},
    {12, 4, 1}, {26, 4, 15}, {27, 5, 1}, {57, 5, 31}, {58, 6, 1},
};

TEST_F(HandleListTest, HandlesFillEachBlockBeforeTheNextDoubles) {
  // Blocks 1 to 5 hold 1 + 3 + 7 + 15 + 31 = 57 records, so the 58th add is the one that opens
  // block 6, with room for 63.
  add_records(58);
  EXPECT_EQ(list->block_count, 7);
  EXPECT_EQ(list->block_capacity, 63);
  for (const placement& p : PLACEMENTS) {
    EXPECT_EQ(list_get(list, p.handle), entry_address(p.block, p.entry)) << "handle " << p.handle;
  }
}

TEST_F(HandleListTest, ReusedHandleComesBackZeroedAtTheSameAddress) {
  add_records(3);
  auto* record = static_cast<uint8_t*>(list_get(list, 2));
  // The record is dirtied first; otherwise the zero check after reuse would pass even if list_add
  // cleared nothing.
  std::memset(record, 0xA5, RECORD_SIZE);
  EXPECT_EQ(list_remove(list, 2), -1);
  EXPECT_EQ(list_get(list, 2), nullptr);
  EXPECT_EQ(list_handle_of(list, record), 0);

  EXPECT_EQ(list_add(list), 2);
  EXPECT_EQ(list_get(list, 2), record);
  for (int32_t i = 0; i < RECORD_SIZE; ++i) EXPECT_EQ(record[i], 0) << "byte " << i;
  EXPECT_EQ(list_handle_of(list, record), 2);
}

TEST_F(HandleListTest, FreedHandlesAreReusedLastFreedFirst) {
  add_records(5);
  EXPECT_EQ(list_remove(list, 3), -1);
  EXPECT_EQ(list_remove(list, 5), -1);
  EXPECT_EQ(list_add(list), 5);
  EXPECT_EQ(list_add(list), 3);
  EXPECT_EQ(list_add(list), 6);  // stack empty again: a new handle
}

TEST_F(HandleListTest, GetOfHandlesNotInUseIsNull) {
  add_records(4);
  ASSERT_EQ(list_remove(list, 2), -1);
  // 2 was freed, 5 is the first handle not yet issued, and the rest lie outside the issued range
  // on either side.
  for (int32_t handle : {2, 0, -1, INT32_MIN, 5, 1000, INT32_MAX}) {
    EXPECT_EQ(list_get(list, handle), nullptr) << "handle " << handle;
  }
  for (int32_t handle : {1, 3, 4}) EXPECT_NE(list_get(list, handle), nullptr) << "handle " << handle;
}

TEST_F(HandleListTest, RemovingAFreeOrUnknownHandleReturnsZeroAndLeavesTheStack) {
  add_records(4);
  ASSERT_EQ(list_remove(list, 2), -1);
  const int32_t count = list->free_count;
  // The free stack counts from 1, so its top is at index free_count and slot 0 holds no handle.
  const int32_t top = list->free_handles[count];
  for (int32_t handle : {2, 0, -1, 5, INT32_MAX}) {
    EXPECT_EQ(list_remove(list, handle), 0) << "handle " << handle;
    EXPECT_EQ(list->free_count, count);
    EXPECT_EQ(list->free_handles[count], top);
  }
  EXPECT_EQ(list_add(list), 2);
  EXPECT_EQ(list_add(list), 5);  // 2 was on the stack only once
}

TEST_F(HandleListTest, ManyRecordsKeepStableDistinctAddresses) {
  constexpr int32_t COUNT = 10000;
  std::vector<uint8_t*> addresses(COUNT + 1);
  for (int32_t h = 1; h <= COUNT; ++h) {
    ASSERT_EQ(list_add(list), h);
    addresses[h] = static_cast<uint8_t*>(list_get(list, h));
    ASSERT_NE(addresses[h], nullptr);
    // Neighbouring handles get different fill bytes, so a record that overlaps the next one, or is
    // moved by a later growth, shows up in the second pass.
    std::memset(addresses[h], h & 0xFF, RECORD_SIZE);
  }
  for (int32_t h = 1; h <= COUNT; ++h) {
    ASSERT_EQ(list_get(list, h), addresses[h]) << "handle " << h;
    ASSERT_EQ(list_handle_of(list, addresses[h]), h);
    for (int32_t i = 0; i < RECORD_SIZE; ++i) ASSERT_EQ(addresses[h][i], h & 0xFF) << "handle " << h;
  }
  // Index 0 is skipped because no record has handle 0. After sorting, two handles sharing an
  // address would be adjacent.
  std::vector<uint8_t*> sorted(addresses.begin() + 1, addresses.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());

  // Free every third handle and take them all back: same addresses, in reverse order.
  for (int32_t h = 3; h <= COUNT; h += 3) ASSERT_EQ(list_remove(list, h), -1);
  // Handles were freed in rising order, so the largest comes back first: 10000 - 10000 % 3 = 9999,
  // then 9996, down to 3.
  for (int32_t h = COUNT - COUNT % 3; h >= 3; h -= 3) {
    ASSERT_EQ(list_add(list), h);
    ASSERT_EQ(list_get(list, h), addresses[h]);
  }
  EXPECT_EQ(list_add(list), COUNT + 1);
}

// Lookups take no lock, so a reader may still hold a table that an add has just replaced. Old
// tables must therefore stay allocated, with their entries intact, while the list is in use.
TEST_F(HandleListTest, ReplacedRecordTablesStayReadable) {
  add_records(1);
  void** early_table = list->record_table.load();
  add_records(40);  // several table growths
  ASSERT_NE(list->record_table.load(), early_table);
  EXPECT_EQ(early_table[1], list_get(list, 1));
}

TEST(HandleListCreation, RecordSizesThatCannotFormAStrideAreRefused) {
  EXPECT_EQ(list_new(-1), nullptr);
  EXPECT_EQ(list_new(INT32_MAX), nullptr);
  // Adding the 4-byte in-use word gives exactly INT32_MAX, which still fits; rounding that up to a
  // multiple of 8 does not.
  EXPECT_EQ(list_new_locked(INT32_MAX - 4), nullptr);
  handle_list* empty_records = list_new(0);
  ASSERT_NE(empty_records, nullptr);
  EXPECT_EQ(empty_records->stride, 8);  // the in-use word, padded to keep records aligned
  EXPECT_EQ(list_add(empty_records), 1);
  EXPECT_EQ(list_add(empty_records), 2);
  EXPECT_NE(list_get(empty_records, 1), list_get(empty_records, 2));
  list_free(empty_records);
}

TEST(HandleListCreation, RecordsWithPointersStayAligned) {
  struct with_pointer {
    void* pointer;
    double value;
    int32_t small;
  };
  handle_list* list = list_new(static_cast<int32_t>(sizeof(with_pointer)));
  ASSERT_NE(list, nullptr);
  for (int32_t h = 1; h <= 20; ++h) {
    ASSERT_EQ(list_add(list), h);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list_get(list, h)) % alignof(with_pointer), 0u) << "handle " << h;
  }
  list_free(list);
}

// Each record is filled to its full 6 bytes before any is checked, so a write that spilled into a
// neighbour or its in-use word would spoil a later lookup.
TEST(HandleListCreation, OddRecordSizesDoNotOverlapTheirNeighbours) {
  handle_list* odd = list_new(6);
  ASSERT_NE(odd, nullptr);
  constexpr int32_t COUNT = 20;
  for (int32_t h = 1; h <= COUNT; ++h) {
    ASSERT_EQ(list_add(odd), h);
    std::memset(list_get(odd, h), 0xFF, 6);
  }
  for (int32_t h = 1; h <= COUNT; ++h) {
    void* record = list_get(odd, h);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(list_handle_of(odd, record), h);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 4, 0u) << "handle " << h;
  }
  list_free(odd);
}

TEST(HandleListCreation, OnlyTheLockedVariantHasMutexes) {
  handle_list* plain = list_new(8);
  handle_list* locked = list_new_locked(8);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(plain->add_mutex, nullptr);
  EXPECT_EQ(plain->free_mutex, nullptr);
  EXPECT_NE(locked->add_mutex, nullptr);
  EXPECT_NE(locked->free_mutex, nullptr);
  EXPECT_NE(locked->add_mutex, locked->free_mutex);
  list_free(plain);
  list_free(locked);
}

struct failure_case {
  const char* name;
  size_t failing_size;  // element size of the allocation that fails
};

constexpr failure_case FAILURE_CASES[] = {
    {"block", RECORD_STRIDE},
    {"record table", sizeof(void*)},
};

// Handle 1 fills block 1, so the second add needs both a new block and a larger record table; each
// case refuses one of them. A failed add must leave the list as it was.
TEST_F(HandleListTest, FailedAllocationAlertsAndHandsOutNothing) {
  for (const failure_case& f : FAILURE_CASES) {
    handle_list* fresh = list_new(RECORD_SIZE);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(list_add(fresh), 1);
    alerts.clear();
    failing_element_size = f.failing_size;
    list_allocate_hook = recording_allocate;

    EXPECT_EQ(list_add(fresh), 0) << f.name;
    // The alert comes as two boxes, and the size in the second is the stride of 16, not the record
    // size of 12.
    EXPECT_EQ(alerts, (std::vector<std::string>{
                          "Alert|list_add: failed to allocate new buffer, structure size:", "Alert|16"}))
        << f.name;
    EXPECT_EQ(fresh->last_handle.load(), 1) << f.name;
    EXPECT_EQ(list_get(fresh, 2), nullptr) << f.name;
    EXPECT_NE(list_get(fresh, 1), nullptr) << f.name;

    // Once memory is back the list carries on where it stopped.
    failing_element_size = 0;
    EXPECT_EQ(list_add(fresh), 2) << f.name;
    EXPECT_EQ(list_add(fresh), 3) << f.name;
    // Placeholder, block 1 and block 2: the failed add left no extra block behind, and handle 2
    // still gets the first usable entry of block 2.
    EXPECT_EQ(fresh->block_count, 3) << f.name;
    EXPECT_EQ(list_get(fresh, 2), fresh->blocks[2] + RECORD_STRIDE) << f.name;
    list_free(fresh);
  }
}

// Removal has to succeed even when the handle cannot be queued for reuse. The price is that the
// handle is lost: the next add issues 4 instead of 2.
TEST_F(HandleListTest, FreeStackThatCannotGrowStillFreesTheRecord) {
  add_records(3);
  failing_element_size = sizeof(int32_t);
  list_allocate_hook = recording_allocate;
  EXPECT_EQ(list_remove(list, 2), -1);
  EXPECT_EQ(list_get(list, 2), nullptr);
  EXPECT_EQ(list->free_count, 0);
  EXPECT_EQ(list_remove(list, 2), 0);
  failing_element_size = 0;
  EXPECT_EQ(list_add(list), 4);  // 2 was never queued for reuse
  EXPECT_TRUE(alerts.empty());
}

// Two threads add and remove on one locked list while a third looks handles
// up without a lock. Each record carries its owner's tag and its handle.
struct tagged_record {
  // Stored as the thread's index plus one, so that 0 can only mean a freshly zeroed record.
  int32_t owner;
  int32_t handle;
  int32_t serial;
};

TEST(HandleListLocked, TwoThreadsAddingAndRemovingNeverShareAHandle) {
  handle_list* list = list_new_locked(sizeof(tagged_record));
  ASSERT_NE(list, nullptr);
  constexpr int32_t ROUNDS = 20000;
  constexpr size_t KEEP = 64;
  // The threads count faults here and the main thread checks the total after joining them.
  std::atomic<int32_t> faults{0};
  std::atomic<bool> done{false};
  std::vector<int32_t> live[2];

  // Each worker touches only its own live vector, so these need no lock; the main thread reads
  // them after the joins.
  auto worker = [&](int32_t owner) {
    std::vector<int32_t>& mine = live[owner];
    uint32_t seed = 12345u + owner;
    for (int32_t serial = 1; serial <= ROUNDS; ++serial) {
      const int32_t handle = list_add(list);
      auto* record = static_cast<tagged_record*>(list_get(list, handle));
      // A new record must be all zero and map back to its handle. A tag found here would mean the
      // other thread still owns the record or that reuse did not clear it.
      if (handle <= 0 || record == nullptr || record->owner != 0 || record->handle != 0 ||
          list_handle_of(list, record) != handle) {
        faults.fetch_add(1);
        continue;
      }
      *record = {owner + 1, handle, serial};
      mine.push_back(handle);
      seed = seed * 1103515245u + 12345u;
      // Removes a random record about one round in three, and always above 64, so frees and reuse
      // keep mixing with adds. The vector is never empty here, because a handle was just pushed.
      if (mine.size() > KEEP || (seed >> 16) % 3 == 0) {
        const size_t pick = (seed >> 8) % mine.size();
        const int32_t victim = mine[pick];
        auto* victim_record = static_cast<tagged_record*>(list_get(list, victim));
        // Checked before the removal, since afterwards the other thread may be given the same
        // handle at once.
        if (victim_record == nullptr || victim_record->owner != owner + 1 || victim_record->handle != victim) {
          faults.fetch_add(1);
        }
        if (list_remove(list, victim) != -1) faults.fetch_add(1);
        mine[pick] = mine.back();
        mine.pop_back();
      }
    }
  };
  auto reader = [&]() {
    uint32_t seed = 777u;
    while (!done.load()) {
      const int32_t last = list->last_handle.load();
      if (last <= 0) continue;
      seed = seed * 1103515245u + 12345u;
      const int32_t handle = 1 + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(last));
      void* record = list_get(list, handle);
      if (record == nullptr) continue;
      const int32_t seen = list_handle_of(list, record);
      // The record may be freed between the two calls, which gives 0. If it is also reused, its
      // address still belongs to the same handle, so any other number is a fault.
      if (seen != handle && seen != 0) faults.fetch_add(1);
    }
  };

  std::thread look(reader);
  std::thread a(worker, 0);
  std::thread b(worker, 1);
  a.join();
  b.join();
  // The reader loops until this is set, so it must come after the workers are joined and before
  // the reader is.
  done.store(true);
  look.join();

  EXPECT_EQ(faults.load(), 0);
  std::set<int32_t> all(live[0].begin(), live[0].end());
  for (int32_t h : live[1]) EXPECT_TRUE(all.insert(h).second) << "handle " << h << " live in both threads";
  for (int32_t owner = 0; owner < 2; ++owner) {
    for (int32_t h : live[owner]) {
      auto* record = static_cast<tagged_record*>(list_get(list, h));
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->owner, owner + 1);
      EXPECT_EQ(record->handle, h);
    }
  }
  // Everything not live is on the free stack exactly once.
  const int32_t last = list->last_handle.load();
  // Every issued handle is either live or stacked. A handle lost on removal makes the sum too
  // small, and one stacked twice makes it too large.
  EXPECT_EQ(static_cast<size_t>(list->free_count) + all.size(), static_cast<size_t>(last));
  std::set<int32_t> stacked(list->free_handles + 1, list->free_handles + 1 + list->free_count);
  // The set drops duplicates, so equal sizes prove that no handle is stacked twice, even where a
  // lost handle would have balanced the sum above.
  EXPECT_EQ(stacked.size(), static_cast<size_t>(list->free_count));
  for (int32_t h : stacked) EXPECT_EQ(all.count(h), 0u) << "handle " << h;
  list_free(list);
}

}  // namespace

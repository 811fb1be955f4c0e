// The 4-byte records of the low-memory area under long runs: a randomized
// mix of strings made, freed, taken over and packed, checked after every
// step against a model of the record rules of its own, and the loops that
// keep two strings alive at a time, a million steps each. A critical error
// ends the process, so each run is a child that prints one line: its
// counts, or the first place where the area and the model part.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/strings/string_store_fixture.h"
#include "tests/support/message_box_recorder.h"

namespace {
// The reserved top bytes end the records; the first record lies below them.
constexpr uint32_t RECORDS_END = static_cast<uint32_t>(LOW_STRING_AREA_SIZE) - LOW_STRING_RESERVED_TOP;
constexpr uint32_t MILLION = 1000000;

// The record rules, kept apart from the area's own bookkeeping: the offsets
// of the records live strings hold, and the top they imply.
struct record_model {
  std::set<uint32_t> live;
  uint32_t top = RECORDS_END;
  size_t peak_live = 0;

  // A new record takes the highest freed record between the top and the
  // reserved bytes; only when none is free does it go below the top.
  uint32_t next() const {
    for (uint32_t offset = RECORDS_END - LOW_STRING_RECORD_SIZE; offset >= top && offset < RECORDS_END;
         offset -= LOW_STRING_RECORD_SIZE) {
      if (live.count(offset) == 0) return offset;
    }
    return top - LOW_STRING_RECORD_SIZE;
  }
  void take(uint32_t offset) {
    live.insert(offset);
    if (offset < top) top = offset;
    if (live.size() > peak_live) peak_live = live.size();
  }
  // The top is always the lowest live record: freed ones at the bottom go back.
  void give_back(uint32_t offset) {
    live.erase(offset);
    top = live.empty() ? RECORDS_END : *live.begin();
  }
};

struct live_string {
  string_descriptor* d;
  std::string text;  // the text a low string holds (views: unchecked)
  bool view;
};

std::string printable(const char* format, uint64_t a, uint64_t b) {
  char line[160];
  std::snprintf(line, sizeof line, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
  return line;
}

// The randomized run. Every step is one statement: some strings made,
// freed, assigned or packed, then the statement's temporaries cleaned up.
class record_run {
 public:
  explicit record_run(uint32_t seed) : random_(seed) {
    for (string_descriptor* d : {newline_string, space_string}) {
      model_.take(d->low_memory_record_offset);
      strings_.push_back({d, text_of(d), false});
    }
  }

  // The first fault, or "" after `steps` steps without one.
  std::string run(uint32_t steps, size_t most_records) {
    for (step_ = 0; step_ < steps; ++step_) {
      one_statement(most_records);
      cleanup_temporaries(1, 0);
      std::string fault = check_strings();
      if (fault.empty() && step_ % FULL_CHECK_EVERY == 0) fault = check_whole_area();
      if (!fault.empty()) return "step " + std::to_string(step_) + ": " + fault;
    }
    std::string fault = check_whole_area();
    if (fault.empty() && (reused_ == 0 || compactions_ == 0 || take_overs_with_record_ == 0)) {
      fault = "records reused " + std::to_string(reused_) + ", full area packed " + std::to_string(compactions_) +
              ", recorded texts taken over " + std::to_string(take_overs_with_record_) + ": none may be 0";
    }
    return fault;
  }

 private:
  static constexpr uint32_t FULL_CHECK_EVERY = 4096;
  static constexpr uint32_t LONGEST_TEXT = 48;
  static constexpr uint32_t VIEW_SPACE = LOW_STRING_TEXT_START;  // no text is ever placed below it

  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  std::string random_text() {
    std::string text(below(LONGEST_TEXT + 1), ' ');
    for (char& c : text) c = static_cast<char>('a' + below(26));
    return text;
  }

  // Checks the record d took against the model's choice and records it.
  bool took(const string_descriptor* d) {
    const uint32_t expected = model_.next();
    if (d->low_memory_record == nullptr || d->low_memory_record_offset != expected) {
      fault_ = printable("a new record is at %llu, the rules put it at %llu",
                         d->low_memory_record == nullptr ? 0 : d->low_memory_record_offset, expected);
      return false;
    }
    if (expected > model_.top) ++reused_;
    model_.take(expected);
    return true;
  }

  void release(size_t index) {
    model_.give_back(strings_[index].d->low_memory_record_offset);
    strings_[index] = strings_.back();
    strings_.pop_back();
  }

  // A live low string, not a view, not one of the start-up two.
  bool pick_string(size_t* index) {
    if (strings_.size() <= 2) return false;
    const size_t i = 2 + below(static_cast<uint32_t>(strings_.size() - 2));
    if (strings_[i].view) return false;
    *index = i;
    return true;
  }

  void one_statement(size_t most_records) {
    const bool room = model_.live.size() < most_records;
    const uint32_t fill = low_string_area.fill_offset;
    size_t i = 0;
    switch (below(8)) {
      case 0:
      case 1:
        if (room) {
          const std::string text = random_text();
          string_descriptor* s = low_string(text, 0);
          if (took(s)) strings_.push_back({s, text, false});
        }
        break;
      case 2:
        if (room) {
          const uint32_t length = below(17);
          string_descriptor* view = string_fixed_view(low_string_area.base + below(VIEW_SPACE - length), static_cast<int32_t>(length), 0);
          if (took(view)) strings_.push_back({view, "", true});
        }
        break;
      case 3:
      case 4:
        if (strings_.size() > 2) {
          const size_t index = 2 + below(static_cast<uint32_t>(strings_.size() - 2));
          string_free(strings_[index].d);
          release(index);
        }
        break;
      case 5:
        // Take-over: a permanent string passed as a temporary (its record
        // goes back), or a plain temporary.
        if (pick_string(&i)) {
          const std::string text = random_text();
          const bool with_record = room && below(2) == 0;
          string_descriptor* src = low_string(text, with_record ? 0 : 1);
          if (with_record) {
            if (!took(src)) return;
            string_make_temporary(src);
          }
          const uint32_t src_record = src->low_memory_record_offset;
          if (string_assign(strings_[i].d, src) != strings_[i].d) fault_ = "assignment returned another descriptor";
          if (with_record) {
            model_.give_back(src_record);
            ++take_overs_with_record_;
          }
          strings_[i].text = text;
        }
        break;
      case 6:
        // A copy from a constant: in place, grown or moved to the end.
        if (pick_string(&i)) {
          constant_ = random_text();
          string_assign(strings_[i].d, string_from_text_length(constant_.data(), static_cast<int32_t>(constant_.size())));
          strings_[i].text = constant_;
        }
        break;
      default:
        // Dead text that fills the area until it is packed, and now and
        // then a packing asked for.
        low_string(random_text() + random_text(), 1);
        if (below(1024) == 0) {
          low_string_compact(0);
          return;
        }
    }
    if (low_string_area.fill_offset < fill) ++compactions_;
  }

  std::string check_strings() {
    if (!fault_.empty()) return fault_;
    if (low_string_area.record_top != model_.top) {
      return printable("the record top is %llu, the rules put it at %llu", low_string_area.record_top, model_.top);
    }
    const size_t extent = (RECORDS_END - low_string_area.record_top) / LOW_STRING_RECORD_SIZE;
    if (extent > model_.peak_live) {
      return printable("%llu records below the reserved bytes, at most %llu strings were live", extent, model_.peak_live);
    }
    for (const live_string& s : strings_) {
      const uint32_t offset = static_cast<uint32_t>(s.d->data - low_string_area.base);
      if (s.d->low_memory_record == nullptr || model_.live.count(s.d->low_memory_record_offset) == 0) {
        return "a live string lost its record";
      }
      if (record_length(s.d) != s.d->length || record_offset(s.d) != offset) {
        return printable("a record says length %llu at %llu", record_length(s.d), record_offset(s.d)) +
               printable(", the string has %llu at %llu", static_cast<uint64_t>(s.d->length), offset);
      }
      if (s.view) continue;
      if (text_of(s.d) != s.text) return "the text '" + text_of(s.d) + "' should be '" + s.text + "'";
      if (offset < LOW_STRING_TEXT_START || offset + s.text.size() > low_string_area.record_top) {
        return printable("a text at %llu runs into the records at %llu", offset, low_string_area.record_top);
      }
    }
    return "";
  }

  // The taken-records map over the whole area, the freed records zeroed,
  // and the low list: every live text once, in address order, none overlapping.
  std::string check_whole_area() {
    for (uint32_t slot = 0; slot < LOW_STRING_RECORD_SLOTS; ++slot) {
      const uint32_t offset = slot * LOW_STRING_RECORD_SIZE;
      const bool live = model_.live.count(offset) != 0;
      if ((low_string_area.record_taken[slot] != 0) != live) {
        return "the map says record " + std::to_string(offset) +
               (live ? " is free, a live string holds it" : " is taken, no live string holds it");
      }
      if (!live && offset >= low_string_area.record_top && offset < RECORDS_END) {
        uint32_t words;
        std::memcpy(&words, low_string_area.base + offset, sizeof words);
        if (words != 0) return printable("the freed record at %llu holds %llu", offset, words);
      }
    }
    std::map<const string_descriptor*, const live_string*> expected;
    for (const live_string& s : strings_) {
      if (!s.view) expected[s.d] = &s;
    }
    const uint8_t* end = low_string_area.base;
    size_t listed = 0;
    for (uint32_t i = 0; i < low_string_list.count; ++i) {
      const string_descriptor* d = low_string_list.slots[i];
      if (d == STRING_SLOT_DEAD) continue;
      if (expected.count(d) == 0) return printable("slot %llu of the low list holds a string no one owns", i, 0);
      if (d->list_index != i) return printable("the string in slot %llu says it is in %llu", i, d->list_index);
      if (d->data < end) return printable("the text in slot %llu starts before the end of the one before it", i, 0);
      end = d->data + d->length;
      ++listed;
    }
    if (listed != expected.size()) return printable("the low list holds %llu live strings, not %llu", listed, expected.size());
    return "";
  }

  std::mt19937 random_;
  record_model model_;
  std::vector<live_string> strings_;
  std::string constant_;
  std::string fault_;
  uint32_t step_ = 0;
  uint64_t reused_ = 0;
  uint64_t compactions_ = 0;
  uint64_t take_overs_with_record_ = 0;
};

class LowRecordsDeathTest : public string_store_test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    string_store_test::SetUp();
  }
};

// At most 38 records live at once, and at most 2 in a short burst: the area
// then never runs out, and its records never reach below what the most
// strings live at once needed.
struct random_case {
  uint32_t seed;
  size_t most_records;
};

class LowRecordsRandomTest : public LowRecordsDeathTest, public ::testing::WithParamInterface<random_case> {};

TEST_P(LowRecordsRandomTest, AMillionRandomStatementsFollowTheRecordRules) {
  const random_case c = GetParam();
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        record_run run(c.seed);
        const std::string fault = run.run(MILLION, c.most_records);
        std::fprintf(stderr, "%s\n", fault.empty() ? "no fault" : fault.c_str());
        end_process(0);
      },
      ::testing::ExitedWithCode(0), "^no fault\n$");
}

INSTANTIATE_TEST_SUITE_P(Seeds, LowRecordsRandomTest,
                         ::testing::Values(random_case{2027, 38}, random_case{7, 38}, random_case{11, 4}),
                         [](const ::testing::TestParamInfo<random_case>& info) {
                           return "Seed" + std::to_string(info.param.seed) + "AtMost" +
                                  std::to_string(info.param.most_records) + "Records";
                         });

// One step of a loop that keeps at most two strings alive: takes the string
// kept so far and returns the one kept next.
using loop_step = string_descriptor* (*)(string_descriptor* previous);

string_descriptor* next_low_string(string_descriptor* previous) {
  string_descriptor* next = low_string("step", 0);
  string_free(previous);
  return next;
}

string_descriptor* next_fixed_view(string_descriptor* previous) {
  string_descriptor* next = string_fixed_view(low_string_area.base + 100, 4, 0);
  string_free(previous);
  return next;
}

// A permanent low string passed as a temporary and taken over by the one
// kept: the passed string's record goes back with its descriptor.
string_descriptor* take_over_passed_string(string_descriptor* kept) {
  string_descriptor* passed = low_string("passed", 0);
  string_assign(kept, string_make_temporary(passed));
  cleanup_temporaries(1, 0);
  return kept;
}

struct loop_case {
  const char* name;
  loop_step step;
  uint32_t most_records;  // below the start-up records, after any step
};

class LowRecordLoopTest : public LowRecordsDeathTest, public ::testing::WithParamInterface<loop_case> {};

TEST_P(LowRecordLoopTest, AMillionStepsNeedNoMoreRecordsThanTheLiveStrings) {
  const loop_case c = GetParam();
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        const uint32_t start_top = low_string_area.record_top;
        string_descriptor* s = low_string("first", 0);
        uint32_t lowest = low_string_area.record_top;
        for (uint32_t i = 0; i < MILLION; ++i) {
          s = c.step(s);
          if (low_string_area.record_top < lowest) lowest = low_string_area.record_top;
        }
        string_free(s);
        std::fprintf(stderr, "most records %u, after the last free %u\n", (start_top - lowest) / LOW_STRING_RECORD_SIZE,
                     (start_top - low_string_area.record_top) / LOW_STRING_RECORD_SIZE);
        end_process(0);
      },
      ::testing::ExitedWithCode(0), "^most records " + std::to_string(c.most_records) + ", after the last free 0\n$");
}

INSTANTIATE_TEST_SUITE_P(Patterns, LowRecordLoopTest,
                         ::testing::Values(loop_case{"LowStrings", next_low_string, 2}, loop_case{"FixedViews", next_fixed_view, 2},
                                           loop_case{"TakeOverOfAPassedString", take_over_passed_string, 1}),
                         [](const ::testing::TestParamInfo<loop_case>& info) { return std::string(info.param.name); });
}  // namespace

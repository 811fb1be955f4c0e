#include "program/counting_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include "runtime/core/host/main_loop.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/host/startup.h"
#include "runtime/platform/platform.h"
#include "tests/support/check_events_counter.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/screen_text.h"
#include "tests/support/scripted_input.h"
#include "tests/support/wait_until.h"

namespace {


// Runs the program on its own thread with scripted answers until it parks.
// The parked thread only sleeps afterwards and is left behind.
class CountingProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char program[] = "counting";
    char* argv[] = {program};
    // The real start-up, not the test set-ups: the program runs as it would
    // from main, on the runtime start-up prepares.
    prepare_runtime(1, argv);
    hosted_program = {program_routine, input_poll_hook};
    reset_runtime_flags();
    count_check_events();
    record_message_boxes(IDYES);
  }
  // A parked program thread only sleeps from here on, whatever is reset.
  void TearDown() override { reset_runtime(); }

  bool run_until_parked(const scripted_answer* answers, int count) {
    script_input(answers, count);
    std::thread(program_thread).detach();
    return wait_until([] { return (threads_parked.load() & PARKED_PROGRAM) != 0; });
  }
};

TEST_F(CountingProgramTest, CountsThreeThenEndsOnZero) {
  const scripted_answer answers[] = {{"3", 0}, {"0", 0}};
  ASSERT_TRUE(run_until_parked(answers, 2));
  const char* expected[] = {"how many to loop", "? 3", " 1 ", " 2 ", " 3 ", "how many to loop", "? 0"};
  for (int row = 1; row <= 7; ++row) {
    std::string shown = screen_row(row);
    shown.resize(std::string(expected[row - 1]).size());
    EXPECT_EQ(shown, expected[row - 1]) << "row " << row;
    EXPECT_EQ(screen_row_trimmed(row), std::string(expected[row - 1]).substr(0, screen_row_trimmed(row).size()));
  }
  EXPECT_EQ(screen_row(3).substr(0, 4), " 1  ");
  for (int row = 8; row <= 25; ++row) EXPECT_EQ(screen_row_trimmed(row), "") << "row " << row;
  EXPECT_EQ(screen_attribute(2, 3), 7u);
  EXPECT_EQ(exit_now.load(), 1);
  EXPECT_EQ(scripted_input_calls.load(), 2);
  // No event was ever pending: the statement frames made no boundary check.
  EXPECT_EQ(check_events_calls.load(), 0);
  EXPECT_TRUE(recorded_boxes().empty());
}

struct answer_case {
  const char* answer;
  std::vector<std::string> printed;  // rows between the two prompts
};

TEST_F(CountingProgramTest, WhatEachAnswerPrints) {
  const answer_case cases[] = {
      {"-5", {}},
      {"0.5", {}},
      {"2.5", {" 1", " 2"}},
      {"1", {" 1"}},
  };
  for (const answer_case& c : cases) {
    SetUp();
    const scripted_answer answers[] = {{c.answer, 0}, {"-0", 0}};
    ASSERT_TRUE(run_until_parked(answers, 2)) << c.answer;
    int row = 3;
    for (const std::string& line : c.printed) EXPECT_EQ(screen_row_trimmed(row++), line) << c.answer;
    EXPECT_EQ(screen_row_trimmed(row++), "how many to loop") << c.answer;
    EXPECT_EQ(screen_row_trimmed(row++), "? -0") << c.answer;
    EXPECT_EQ(screen_row_trimmed(row), "") << c.answer;
    TearDown();
  }
}

TEST_F(CountingProgramTest, PendingErrorReachesTheBoxOnceWithItsLineThenYesGoesOn) {
  const scripted_answer answers[] = {{"2", 6}, {"0", 0}};
  ASSERT_TRUE(run_until_parked(answers, 2));
  ASSERT_EQ(recorded_boxes().size(), 1u);
  EXPECT_EQ(recorded_boxes()[0].caption, "Unhandled Error #6");
  EXPECT_EQ(recorded_boxes()[0].text, "Line: 3 (in main module)\nOverflow\nContinue?");
  EXPECT_EQ(check_events_calls.load(), 1);
  // Yes: the program went on with the next statement and counted.
  EXPECT_EQ(screen_row_trimmed(3), " 1");
  EXPECT_EQ(screen_row_trimmed(4), " 2");
  EXPECT_EQ(screen_row_trimmed(5), "how many to loop");
}

TEST_F(CountingProgramTest, NoInTheErrorBoxEndsTheProgram) {
  record_message_boxes(IDNO);
  const scripted_answer answers[] = {{"5", 6}};
  ASSERT_TRUE(run_until_parked(answers, 1));
  EXPECT_EQ(exit_now.load(), 1);
  EXPECT_EQ(recorded_boxes().size(), 1u);
  EXPECT_EQ(screen_row_trimmed(3), "");  // nothing counted
}

TEST_F(CountingProgramTest, StopRequestWhileWaitingForInputParksTheProgram) {
  script_input(nullptr, 0);
  std::thread(program_thread).detach();
  // The scripted INPUT with nothing to answer waits as a user who types nothing.
  ASSERT_TRUE(wait_until([] { return scripted_input_calls.load() != 0; })) << "no INPUT";
  EXPECT_EQ(scripted_input_calls.load(), 1);
  EXPECT_EQ(threads_parked.load(), 0);
  stop_request = 1;
  event_pending = 1;
  EXPECT_TRUE(wait_until([] { return (threads_parked.load() & PARKED_PROGRAM) != 0; })) << "not parked";
  EXPECT_EQ(exit_now.load(), 0);
}

TEST_F(CountingProgramTest, StopRequestDuringAnEndlessCountParksAtTheNextBoundary) {
  const scripted_answer answers[] = {{"16777218", 0}};
  script_input(answers, 1);
  std::thread(program_thread).detach();
  // The answer taken, the count runs without end.
  ASSERT_TRUE(wait_until([] { return scripted_input_calls.load() != 0; })) << "no INPUT";
  EXPECT_EQ(threads_parked.load(), 0);
  stop_request = 1;
  event_pending = 1;
  ASSERT_TRUE(wait_until([] { return (threads_parked.load() & PARKED_PROGRAM) != 0; })) << "not parked";
  EXPECT_GE(check_events_calls.load(), 1);
  // The count scrolls within rows 1-24; the newest number line is just above the cursor row.
  const std::string line = screen_row_trimmed(23);
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line[0], ' ');
  EXPECT_TRUE(line[1] >= '1' && line[1] <= '9') << line;
  EXPECT_EQ(screen_row_trimmed(25), "");
}

struct chain_case {
  const char* command_line;
  bool tagged;
};

TEST(ChainResume, TagMustEndTheCommandLineAtTheExactPositions) {
  const chain_case cases[] = {
      {"(unique-tag:=/@*$+-)chain123.tmp", true},
      {"arg (unique-tag:=/@*$+-)chainabc.tmp", true},
      {"(unique-tag:=/@*$+-)chain12.tmp", false},     // 31 characters
      {"(unique-tag:=/@*$+-)chain1234.tmp", false},   // tag one place too early
      {"(unique-tag:=/@*$+-)chain123.tmq", false},
      {"(unique-tag:=/@*$+-)Chain123.tmp", false},
      {"xunique-tag:=/@*$+-)chain123.tmp", false},
      {"", false},
  };
  for (const chain_case& c : cases) {
    string_descriptor s{};
    s.data = reinterpret_cast<uint8_t*>(const_cast<char*>(c.command_line));
    s.length = static_cast<int32_t>(std::strlen(c.command_line));
    EXPECT_EQ(chain_resume_tag_present(&s), c.tagged) << c.command_line;
  }
}

}  // namespace

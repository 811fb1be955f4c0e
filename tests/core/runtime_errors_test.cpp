/*
 * Raises runtime errors and checks what the program sees: the message texts, the box shown, and
 * the flags left behind. raise_error records an ordinary code in pending_error and asks for a
 * check through event_pending; check_events, called with the statement's line, then shows the box
 * and continues, retries, parks the thread or ends the process. A recorder stands in for message
 * boxes and supplies the answer. Cases that end the process run in death-test children, and cases
 * that park a thread use a detached one.
 */
#include "runtime/core/runtime_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/wait_until.h"

namespace {

class RuntimeErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime();
    record_message_boxes(IDYES);
  }
  void TearDown() override { reset_runtime(); }
};

struct message_case {
  uint32_t code;
  const char* message;
};

// Codes 11 and 257 count as gaps in this table although they are real errors: critical_error_text
// supplies their texts.
TEST(ErrorMessages, TableGivesClassicTextsAndUnprintableForGaps) {
  const message_case cases[] = {
      {1, "NEXT without FOR"},         {5, "Illegal function call"},   {6, "Overflow"},
      {7, "Out of memory"},            {14, "Out of string space"},    {51, "Internal error"},
      {52, "Bad file name or number"}, {62, "Input past end of file"}, {69, "Communication-buffer overflow"},
      {75, "Path/File access error"},  {76, "Path not found"},         {258, "Invalid handle"},
      {300, "Memory region out of range"}, {313, "Source and destination memory have been freed"},
      // codes without an entry
      {0, "Unprintable error"},        {11, "Unprintable error"},      {15, "Unprintable error"},
      {60, "Unprintable error"},       {77, "Unprintable error"},      {99, "Unprintable error"},
      {257, "Unprintable error"},      {299, "Unprintable error"},     {314, "Unprintable error"},
  };
  for (const message_case& c : cases) EXPECT_STREQ(error_message(c.code), c.message) << "code " << c.code;
}

struct critical_case {
  int32_t code;
  const char* title;
  const char* text;
};

TEST(ErrorMessages, CriticalTitlesAndTexts) {
  const critical_case cases[] = {
      {11, "Critical Error", "Division by zero"},
      {256, "Critical Error", "Out of stack space"},
      {257, "Critical Error #1", "Out of memory"},
      {259, "Critical Error", "Cannot find dynamic library file"},
      {260, "Critical Error", "Sub/Function does not exist in dynamic library"},
      {261, "Critical Error", "Sub/Function does not exist in dynamic library"},
      {262, "Critical Error", "Function unavailable in NUBEX"},
      {263, "Critical Error", "Paths/Filename illegal in NUBEX"},
      {270, "Critical Error", "GL command called outside of the GL drawing routine"},
      {271, "Critical Error", "Program end called within the GL drawing routine"},
  };
  for (const critical_case& c : cases) {
    const char* title = nullptr;
    const char* text = nullptr;
    ASSERT_TRUE(critical_error_text(c.code, &title, &text)) << c.code;
    EXPECT_STREQ(title, c.title);
    EXPECT_STREQ(text, c.text);
  }
  // 502 to 518: "Critical Error #" and the code minus 500.
  for (int32_t code = 502; code <= 518; ++code) {
    const char* title = nullptr;
    const char* text = nullptr;
    ASSERT_TRUE(critical_error_text(code, &title, &text)) << code;
    EXPECT_EQ(std::string(title), "Critical Error #" + std::to_string(code - 500));
    EXPECT_STREQ(text, "Out of memory");
  }
  // 501 and 519 lie just outside the numbered range, 264 lies in the gap before 270, and 258 and
  // 300 have texts in the ordinary table only.
  for (int32_t code : {0, 5, 6, 258, 264, 300, 501, 519}) {
    const char* title = nullptr;
    const char* text = nullptr;
    EXPECT_FALSE(critical_error_text(code, &title, &text)) << code;
  }
}

// Zero cannot be recorded as it stands, because pending_error uses 0 for "no error"; both codes
// become 5.
TEST_F(RuntimeErrorsTest, NonPositiveCodesBecomeIllegalFunctionCall) {
  for (int32_t code : {0, -3}) {
    pending_error = 0;
    event_pending = 0;
    raise_error(code);
    EXPECT_EQ(pending_error.load(), 5u);
    EXPECT_EQ(event_pending.load(), 1);
  }
}

TEST_F(RuntimeErrorsTest, FirstErrorOfAStatementWins) {
  raise_error(6);
  // pending_error is already 6, so this code is dropped rather than queued.
  raise_error(13);
  EXPECT_EQ(pending_error.load(), 6u);
  check_events(7, 0, nullptr);
  ASSERT_EQ(recorded_boxes().size(), 1u);
  EXPECT_EQ(recorded_boxes()[0].caption, "Unhandled Error #6");
}

TEST_F(RuntimeErrorsTest, UnhandledErrorBoxTextTitleAndStyle) {
  raise_error(6);
  check_events(7, 0, nullptr);
  ASSERT_EQ(recorded_boxes().size(), 1u);
  const recorded_box& box = recorded_boxes()[0];
  EXPECT_EQ(box.caption, "Unhandled Error #6");
  EXPECT_EQ(box.text, "Line: 7 (in main module)\nOverflow\nContinue?");
  EXPECT_EQ(box.style, MB_SYSTEMMODAL | MB_YESNO);
  // The line given to check_events is kept for the program to read after the box is gone.
  EXPECT_EQ(error_line, 7);
  // Yes continues: the error is gone and nothing asks to end the program.
  EXPECT_EQ(pending_error.load(), 0u);
  EXPECT_EQ(exit_now.load(), 0);
  EXPECT_EQ(event_pending.load(), 0);
  EXPECT_EQ(retry_statement.load(), 0);
}

TEST_F(RuntimeErrorsTest, IncludedFileLineIsShownInsteadOfTheMainModule) {
  raise_error(99);
  check_events(3, 12, "lib.bi");
  ASSERT_EQ(recorded_boxes().size(), 1u);
  EXPECT_EQ(recorded_boxes()[0].text, "Line: 12 (in lib.bi)\nUnprintable error\nContinue?");
  EXPECT_EQ(recorded_boxes()[0].caption, "Unhandled Error #99");
}

TEST_F(RuntimeErrorsTest, NoBoxAvailableCountsAsContinued) {
  // 0 is no button's value: it stands for a box that could not be shown, and the program then goes
  // on as after Yes.
  record_message_boxes(0);
  raise_error(5);
  check_events(2, 0, nullptr);
  EXPECT_EQ(pending_error.load(), 0u);
  EXPECT_EQ(exit_now.load(), 0);
}

TEST_F(RuntimeErrorsTest, ResumeRequestTurnsIntoRetry) {
  raise_error(5);
  resume_request = 1;
  check_events(2, 0, nullptr);
  EXPECT_EQ(retry_statement.load(), 1);
  // The request is used up by one check, so a later error is not retried by accident.
  EXPECT_EQ(resume_request, 0);
}

TEST_F(RuntimeErrorsTest, HeldEventsLeaveEverythingAlone) {
  raise_error(6);
  // While events are held the check must not even clear retry_statement or event_pending; the
  // error stays recorded for a later check.
  events_held = 1;
  retry_statement = 1;
  check_events(4, 0, nullptr);
  EXPECT_EQ(event_pending.load(), 1);
  EXPECT_EQ(retry_statement.load(), 1);
  EXPECT_EQ(pending_error.load(), 6u);
  EXPECT_TRUE(recorded_boxes().empty());
}

// No (and OK) parks the program thread with exit_now set; the thread only
// sleeps from then on, so it is left parked.
TEST_F(RuntimeErrorsTest, NoAnswerSetsExitNowAndParks) {
  for (int answer : {IDNO, IDOK}) {
    // Clears the PARKED_PROGRAM bit left by the first answer; otherwise the second wait would
    // succeed before its thread had done anything.
    reset_runtime_flags();
    record_message_boxes(answer);
    std::thread([] {
      raise_error(6);
      check_events(7, 0, nullptr);
      ADD_FAILURE() << "check_events returned after No";
    }).detach();
    EXPECT_TRUE(wait_until([] { return (threads_parked.load() & PARKED_PROGRAM) != 0; })) << "not parked";
    EXPECT_EQ(exit_now.load(), 1);
    EXPECT_EQ(recorded_boxes().size(), 1u);
  }
}

TEST_F(RuntimeErrorsTest, PauseHoldsTheBoundaryUntilReleased) {
  pause_request = 1;
  event_pending = 1;
  std::atomic<bool> returned{false};
  // Read before the thread starts, so that a hold beginning at once is still seen as a change.
  const uint32_t holds_before = program_holds.load();
  std::thread program([&] {
    check_events(5, 0, nullptr);
    returned = true;
  });
  // The boundary counts the hold when it starts holding (program_holds odd).
  EXPECT_TRUE(wait_until([&] { return program_holds.load() != holds_before; })) << "the boundary never held";
  EXPECT_FALSE(returned.load());
  pause_request = 0;
  program.join();
  EXPECT_TRUE(returned.load());
}

TEST_F(RuntimeErrorsTest, StopWhilePausedParksTheProgram) {
  pause_request = 1;
  const uint32_t holds_before = program_holds.load();
  // The thread parks and does not come back, so it is detached and its lambda captures none of
  // this test's locals.
  std::thread([] { check_events(5, 0, nullptr); }).detach();
  ASSERT_TRUE(wait_until([&] { return program_holds.load() != holds_before; })) << "the boundary never held";
  EXPECT_EQ(threads_parked.load(), 0);
  // The stop is stored before the event, so a thread that sees the event also finds the stop.
  stop_request = 1;
  event_pending = 1;
  EXPECT_TRUE(wait_until([] { return (threads_parked.load() & PARKED_PROGRAM) != 0; })) << "not parked";
}

class CriticalErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void TearDown() override { reset_runtime(); }
};

TEST_F(CriticalErrorsTest, ShowSystemModalBoxAndEndWithCodeZero) {
  const critical_case cases[] = {
      {502, "Critical Error #2", "Out of memory"},
      {512, "Critical Error #12", "Out of memory"},
      {517, "Critical Error #17", "Out of memory"},
      {11, "Critical Error", "Division by zero"},
  };
  for (const critical_case& c : cases) {
    // This is a regular expression matched against the child's stderr, hence the escaped brackets
    // and bars. The recorder's line holds caption, text and style; 4096 is MB_SYSTEMMODAL with a
    // plain OK button.
    const std::string expected = std::string("\\[box\\] ") + c.title + " \\| " + c.text + " \\| 4096";
    EXPECT_EXIT(
        {
          record_message_boxes(IDOK);
          raise_error(c.code);
        },
        ::testing::ExitedWithCode(0), expected);
  }
}

// Unlike the codes above, 300 does not end the process in raise_error: it waits for check_events,
// which knows the line to show. The style 0 is MB_OK, so the user gets no choice to continue.
TEST_F(CriticalErrorsTest, MemoryBlockErrorShowsNoContinueAndEnds) {
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        reset_runtime_flags();
        raise_error(300);
        check_events(9, 0, nullptr);
      },
      ::testing::ExitedWithCode(0),
      "\\[box\\] Critical Error #300 \\| Line: 9 \\(in main module\\)\nMemory region out of range \\| 0\n");
}

// Alerts return to the caller, so this case needs no child process.
TEST_F(CriticalErrorsTest, AlertsAreOkBoxesTitledAlert) {
  record_message_boxes(IDOK);
  alert_text("Software frame buffer: Failed to find available frame");
  alert_number(-42);
  ASSERT_EQ(recorded_boxes().size(), 2u);
  EXPECT_EQ(recorded_boxes()[0].caption, "Alert");
  EXPECT_EQ(recorded_boxes()[0].style, MB_OK);
  EXPECT_EQ(recorded_boxes()[1].text, "-42");
}

}  // namespace

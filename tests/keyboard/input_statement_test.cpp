// INPUT driven through the keyboard buffer, without a display: the editor
// runs on its own thread as on the program thread, the test types keys.
//
// The editor handles keys strictly one after another, so once it has taken a
// key pushed after others (an ignored arrow key, see settle), it has handled
// all of them; the keyboard buffer's head is published with release order.
#include "runtime/keyboard/input_statement.h"

#include <gtest/gtest.h>

#include "tests/support/print_text.h"
#include "tests/support/runtime_setup.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/display/software_frame.h"
#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/page_services.h"
#include "runtime/text_screen/print_engine.h"

namespace {

// Runs input_statement on a second thread, types keys into the emulated keyboard buffer from the
// test thread, and compares the variables, page cells and cursor with what the accepted text alone
// should leave. A typical test chooses its variables, captures the page, then calls start, type
// and finish, which sends Enter and joins the thread. To look at state in the middle of an input,
// a test calls settle first, because both threads share the runtime's global stores. Tests with a
// table of cases rebuild the runtime for each case, which needs the previous editor thread to be
// joined.
struct typed_key {
  uint8_t character;
  uint8_t scan;
};

// Extended keys carry character 0 and are told apart by their scan code.
constexpr typed_key UP_ARROW = {0, 72};
constexpr typed_key F1_KEY = {0, 59};
constexpr typed_key ENTER_KEY = {13, 28};
// with_text expects this attribute beside each typed character, so the tests using it need the
// page to keep the colours it was set up with.
constexpr uint8_t PROMPT_ATTRIBUTE = 7;
// An upper bound, not a delay: wait_until returns soon after its condition holds.
constexpr auto WAIT_LIMIT = std::chrono::seconds(30);

// Scan codes as a US keyboard gives them for the keys that have one here.
uint8_t us_scan(uint8_t c) {
  // The digits 1 to 9 have consecutive scan codes from 2, so '5' gives 4 + 2 = 6. The zero key
  // comes after 9 and needs its own case.
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '1' + 2);
  switch (c) {
    case '0': return 11;
    case 8: return 14;
    case 9: return 15;
    case 13: return 28;
    case 27: return 1;
    default: return 0;
  }
}

// Makes one key per byte, so control bytes in a string literal, such as "\b" or "\x1b", are typed
// as the keys they stand for.
std::vector<typed_key> keys_of(const std::string& text) {
  std::vector<typed_key> keys;
  for (char c : text) keys.push_back({static_cast<uint8_t>(c), us_scan(static_cast<uint8_t>(c))});
  return keys;
}

// Lets a sequence mix text with keys that have no character, such as the arrows.
std::vector<typed_key> join(std::initializer_list<std::vector<typed_key>> parts) {
  std::vector<typed_key> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

uint8_t keyboard_index(uint32_t offset) {
  // The acquire load pairs with the release store of the head: once the test sees a key taken, it
  // also sees what the editor wrote before taking it.
  return std::atomic_ref<uint8_t>(emulated_low_memory[offset]).load(std::memory_order_acquire);
}

// Tests the condition before the time limit, so one that already holds succeeds without sleeping.
// The steady clock keeps the limit independent of changes to the system time.
bool wait_until(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + WAIT_LIMIT;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What a page shows: its cells and the cursor.
struct page_state {
  std::vector<uint8_t> cells;
  int16_t column;
  int16_t row;
  // Non-zero when a full row still owes its line end; the cursor then stays in the last column.
  uint8_t pending_newline;
};

page_state capture(const image_record* page) {
  page_state s;
  // A text cell takes two bytes, character and attribute, so 80 by 25 cells make 4000 bytes. They
  // are copied, and later changes to the page leave the captured state alone.
  const size_t bytes = static_cast<size_t>(page->width) * page->height * page->cell_bytes;
  s.cells.assign(page->cells, page->cells + bytes);
  s.column = page->cursor_column;
  s.row = page->cursor_row;
  s.pending_newline = page->pending_newline;
  return s;
}

// The page as it was with text written from its cursor on, wrapping at the
// right edge (the texts here never reach the last row).
std::vector<uint8_t> with_text(const page_state& before, const std::string& text, int32_t width) {
  std::vector<uint8_t> cells = before.cells;
  // Row and column count from 1. After "? " the cursor is at row 1, column 3, which is cell 2, so
  // the first character goes to byte 4 and its attribute to byte 5. Counting cells straight on
  // gives the wrap at the right edge.
  size_t cell = static_cast<size_t>(before.row - 1) * width + (before.column - 1);
  for (char c : text) {
    cells[cell * 2] = static_cast<uint8_t>(c);
    cells[cell * 2 + 1] = PROMPT_ATTRIBUTE;
    ++cell;
  }
  return cells;
}

std::string text_of(const string_descriptor* s) {
  return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

// Descriptors handed out from the block, less those that have since come back to the free list.
uint32_t live_descriptors() { return descriptor_pool.block_used - descriptor_pool.free_count; }

int32_t images_in_use() {
  int32_t n = 0;
  // Adds the in_use flags as numbers, so released slots below the high mark count as 0.
  for (int32_t i = IMAGE_FIRST_NUMBER; i < image_table_next_unused; ++i) n += image_table[i].in_use;
  return n;
}

class InputStatementTest : public ::testing::Test {
 protected:
  void SetUp() override { start_runtime_like_startup(); }

  void TearDown() override {
    if (editor.joinable()) {
      // A failed test left the editor waiting: the runtime's stop ends it.
      stop_request = 1;
      // The join must come before reset_runtime, because the editor still uses the stores that are
      // reset. A std::thread destroyed while joinable would also end the whole test program.
      editor.join();
    }
    reset_runtime();  // no flag or store of this test is left for the next
  }

  // The stores and the screen as start-up makes them, with no main loop.
  void start_runtime_like_startup() {
    // Cases call this again in a loop; the stores must not be rebuilt under an editor that is
    // still running.
    ASSERT_FALSE(editor.joinable());
    set_up_input_runtime();
    ASSERT_NE(destination_page.record, nullptr);
    // No test types 99, so a variable that INPUT never stored to can be recognised.
    single_a = 99.0f;
    single_b = 99.0f;
  }

  // Asks for the record at each call, so it follows a change of destination page.
  static image_record* page() { return destination_page.record; }

  // Two single-precision variables as variables 1 and 2.
  void use_singles() {
    // Variables are numbered from 1. Both entries are filled even for a test with one variable;
    // the count given to start decides how many are used.
    input_variable_types[1] = TYPE_SINGLE;
    input_variable_addresses[1] = &single_a;
    input_variable_types[2] = TYPE_SINGLE;
    input_variable_addresses[2] = &single_b;
  }

  // A string variable holding "old" as variable 1.
  string_descriptor* use_string(uint32_t type) {
    // The old contents make clearing at entry visible. INPUT writes through this same descriptor,
    // so a test can read the result from the returned pointer.
    string_descriptor* s = string_new(3, 0);
    memcpy(s->data, "old", 3);
    input_variable_types[1] = type;
    input_variable_addresses[1] = s;
    return s;
  }

  void start(int32_t count, uint8_t newline) {
    // Reset before the thread starts; otherwise the true left by an earlier case would let
    // join_editor go straight to a join without a time limit.
    editor_returned = false;
    // The arguments are captured by value because start returns while the thread is still running.
    editor = std::thread([this, count, newline] {
      input_statement(count, newline);
      editor_returned = true;
    });
  }

  static void push(typed_key key) {
    // Wait for room: the buffer holds 15 pairs and drops the rest.
    ASSERT_TRUE(wait_until([] {
      // A key takes two bytes and the index wraps at the end. The buffer counts as full when the
      // next tail would meet the head, since equal indices mean empty.
      uint8_t next = static_cast<uint8_t>(keyboard_index(KEYBOARD_TAIL_OFFSET) + 2);
      if (next == KEYBOARD_BUFFER_END) next = KEYBOARD_BUFFER_FIRST;
      return next != keyboard_index(KEYBOARD_HEAD_OFFSET);
    }));
    keyboard_buffer_push(key.character, key.scan);
  }

  // A text may be longer than the buffer, but only when start was called first: with no editor
  // taking keys, push would wait until WAIT_LIMIT and fail.
  static void type(const std::vector<typed_key>& keys) {
    for (const typed_key& k : keys) push(k);
  }
  static void type(const std::string& text) { type(keys_of(text)); }

  // Every key typed so far has been handled.
  static void settle() {
    // An empty buffer alone shows that the last key was taken, not that it was handled. With the
    // arrow last, the key in doubt is one that changes nothing.
    push(UP_ARROW);
    ASSERT_TRUE(wait_until(
        [] { return keyboard_index(KEYBOARD_HEAD_OFFSET) == keyboard_index(KEYBOARD_TAIL_OFFSET); }));
  }

  void join_editor() {
    // A join has no time limit, so the flag is awaited first: a hung editor then gives a failed
    // assertion, and TearDown stops it.
    ASSERT_TRUE(wait_until([this] { return editor_returned.load(); }));
    editor.join();
  }

  void finish() {
    push(ENTER_KEY);
    join_editor();
  }

  std::thread editor;
  // Set by the editor thread as its last step and read by the test thread, hence atomic.
  std::atomic<bool> editor_returned{false};
  // The runtime holds the addresses of these two while an input runs; TearDown joins the editor
  // before the fixture goes away.
  float single_a = 99.0f;
  float single_b = 99.0f;

 private:
};

struct editing_case {
  const char* name;
  std::vector<typed_key> keys;
  std::string shown;  // the line left on the page
  float value;
};

// A refused key must leave no trace on the page or in the value. For "007" the first 0 is
// accepted, the second is refused, and so is the 7 that would make "07", which leaves "0".
TEST_F(InputStatementTest, RefusedKeysLeaveThePageAsBeforePlusTheAcceptedText) {
  const editing_case cases[] = {
      {"digits", keys_of("12"), "12", 12.0f},
      {"empty line", {}, "", 0.0f},
      {"letter between digits", keys_of("1x2"), "12", 12.0f},
      {"backspace", keys_of("12\b3"), "13", 13.0f},
      {"backspace over everything", keys_of("12\b\b"), "", 0.0f},
      {"backspace on an empty line", keys_of("\b\b5"), "5", 5.0f},
      {"tab on an empty line", keys_of("\t7"), "7", 7.0f},
      {"escape", keys_of("\x1b" "4"), "4", 4.0f},
      {"space", keys_of(" 4 "), "4", 4.0f},
      {"extended keys", join({keys_of("1"), {UP_ARROW, F1_KEY}, keys_of("2")}), "12", 12.0f},
      {"ignored control keys", keys_of("1\n\x0b\x0c\x1c\x1d\x1e\x1f" "2"), "12", 12.0f},
      {"bell", keys_of("1\a2"), "12", 12.0f},
      {"quoted number", keys_of("\"5\""), "\"5\"", 5.0f},
      {"after the closing quote", keys_of("\"5\"6"), "\"5\"", 5.0f},
      {"open quote", keys_of("\"25"), "\"25", 25.0f},
      {"empty quotes close the field", keys_of("\"\"5"), "\"\"", 0.0f},
      {"comma with one variable", keys_of("1,2"), "12", 12.0f},
      {"sign and fraction", keys_of("-.5"), "-.5", -0.5f},
      {"second zero", keys_of("007"), "0", 0.0f},
  };
  for (const editing_case& c : cases) {
    SCOPED_TRACE(c.name);
    start_runtime_like_startup();
    use_singles();
    print_text("? ", 0);
    // Taken after the prompt and before start, so the prompt belongs to the expected page and no
    // editor is writing yet.
    const page_state before = capture(page());
    start(1, 0);
    type(c.keys);
    finish();
    const page_state after = capture(page());
    EXPECT_EQ(single_a, c.value);
    EXPECT_EQ(after.cells, with_text(before, c.shown, 80));
    // Holds because these inputs end without a newline and are too short to wrap: "12" after "? "
    // moves the cursor from column 3 to 5.
    EXPECT_EQ(after.column, before.column + static_cast<int16_t>(c.shown.size()));
    EXPECT_EQ(after.row, before.row);
  }
}

TEST_F(InputStatementTest, ValueIsStoredWhileTypingAndThePageIsSetUpForInput) {
  use_singles();
  // A source page of its own and a hidden cursor give INPUT something to change and later put
  // back.
  set_source_page(3);
  const int32_t source = get_source_page();
  page()->cursor_visible = 0;
  print_text("? ", 0);
  start(1, 1);
  type("12");
  settle();
  EXPECT_EQ(single_a, 12.0f);
  EXPECT_EQ(page()->cursor_visible, 1);
  EXPECT_EQ(get_source_page(), get_destination_page());
  EXPECT_EQ(autodisplay.load(), 1);
  EXPECT_FALSE(editor_returned.load());
  finish();
  EXPECT_EQ(single_a, 12.0f);
  EXPECT_EQ(page()->cursor_visible, 0);
  EXPECT_EQ(get_source_page(), source);
}

TEST_F(InputStatementTest, VariablesAreClearedAtEntry) {
  string_descriptor* s = use_string(TYPE_STRING);
  start(1, 0);
  // Only the ignored arrow has been typed here, so the length of 0 comes from entry, not from
  // Enter.
  settle();
  EXPECT_EQ(s->length, 0);
  finish();
  EXPECT_EQ(s->length, 0);
}

TEST_F(InputStatementTest, EachFieldStoresItsOwnVariableAsItIsTyped) {
  use_singles();
  print_text("? ", 0);
  const page_state before = capture(page());
  start(2, 0);
  type("1");
  settle();
  EXPECT_EQ(single_a, 1.0f);
  single_b = 9.0f;  // so that storing 0 shows
  type(",");
  settle();
  EXPECT_EQ(single_b, 0.0f);
  type("2");
  settle();
  EXPECT_EQ(single_a, 1.0f);
  EXPECT_EQ(single_b, 2.0f);
  // A third field has no variable: the comma is refused.
  type(",3");
  settle();
  EXPECT_EQ(single_b, 23.0f);
  // The line is "1,23" by now. Two backspaces empty the second field, which stores 0, and the
  // third removes the comma, so only "1" stays on the page.
  type("\b\b\b");
  settle();
  EXPECT_EQ(single_a, 1.0f);
  EXPECT_EQ(single_b, 0.0f);
  finish();
  EXPECT_EQ(capture(page()).cells, with_text(before, "1", 80));
}

TEST_F(InputStatementTest, EmptyQuotesEndTheirFieldAtTheNextComma) {
  use_singles();
  single_b = 9.0f;
  start(2, 0);
  // The second quote closes the first field with the value 0; the comma is still accepted and the
  // 5 goes to the second variable.
  type("\"\",5");
  finish();
  EXPECT_EQ(single_a, 0.0f);
  EXPECT_EQ(single_b, 5.0f);
}

TEST_F(InputStatementTest, QuotesAndCommasOfStringFields) {
  struct string_case {
    const char* name;
    uint32_t type;
    std::string typed;
    std::string stored;
  };
  // The type decides what a comma or quote means. "a,b" for a single plain string loses its comma
  // and becomes "ab", while a line input would keep it. In the empty quoted field the first two
  // quotes close it, so the x and the last quote are refused.
  const string_case cases[] = {
      {"line input takes commas and quotes", TYPE_STRING | TYPE_LINE_INPUT, "a,\"b\" c,\"", "a,\"b\" c,\""},
      {"line input keeps leading quote", TYPE_STRING | TYPE_LINE_INPUT, "\"x\"y", "\"x\"y"},
      {"quoted field drops its quotes", TYPE_STRING, "\"a,b\"", "a,b"},
      {"nothing after the closing quote", TYPE_STRING, "\"ab\"cd", "ab"},
      {"empty quoted field", TYPE_STRING, "\"\"x\"", ""},
      {"comma ends the only field", TYPE_STRING, "a,b", "ab"},
      {"quote inside a field is text", TYPE_STRING, "a\"b", "a\"b"},
      {"spaces are kept", TYPE_STRING, " a ", " a "},
  };
  for (const string_case& c : cases) {
    SCOPED_TRACE(c.name);
    start_runtime_like_startup();
    string_descriptor* s = use_string(c.type);
    start(1, 1);
    type(c.typed);
    finish();
    EXPECT_EQ(text_of(s), c.stored);
  }
}

TEST_F(InputStatementTest, TabPadsTheLineToTheNextMultipleOfEight) {
  struct tab_case {
    std::string typed;
    std::string stored;
  };
  // After "ab" the tab adds 6 spaces to reach 8. A line already 8 long gets 8 more, not none, and
  // one of 7 gets a single space before the x.
  const tab_case cases[] = {
      {"\t", "        "},
      {"ab\t", "ab      "},
      {"abcdefgh\t", "abcdefgh        "},
      {"abcdefg\tx", "abcdefg x"},
  };
  for (const tab_case& c : cases) {
    SCOPED_TRACE(c.typed);
    start_runtime_like_startup();
    string_descriptor* s = use_string(TYPE_STRING);
    const page_state before = capture(page());
    start(1, 0);
    type(c.typed);
    finish();
    EXPECT_EQ(text_of(s), c.stored);
    EXPECT_EQ(capture(page()).cells, with_text(before, c.stored, 80));
  }
}

TEST_F(InputStatementTest, NewlineFlagDecidesWhereTheCursorEnds) {
  struct cursor_case {
    const char* name;
    int16_t start_column;
    uint8_t newline;
    int16_t column;
    int16_t row;
    uint8_t pending_newline;
  };
  // From column 3, "12" leaves the cursor at 5. From column 79 it fills columns 79 and 80, so the
  // cursor stays at 80 with the line end pending; ending with a newline must then give row 2, not
  // row 3.
  const cursor_case cases[] = {
      {"newline", 3, 1, 1, 2, 0},
      {"no newline", 3, 0, 5, 1, 0},
      // The text fills the row: the line end is owed, and taken only once.
      {"full row, newline", 79, 1, 1, 2, 0},
      {"full row, no newline", 79, 0, 80, 1, 1},
  };
  for (const cursor_case& c : cases) {
    SCOPED_TRACE(c.name);
    start_runtime_like_startup();
    use_singles();
    page()->cursor_column = c.start_column;
    start(1, c.newline);
    type("12");
    finish();
    EXPECT_EQ(page()->cursor_column, c.column);
    EXPECT_EQ(page()->cursor_row, c.row);
    EXPECT_EQ(page()->pending_newline, c.pending_newline);
    EXPECT_EQ(single_a, 12.0f);
  }
}

// The accepted text is what remains after refused and erased keys: "189\b7" leaves "187".
struct redraw_case {
  const char* typed;
  const char* accepted;
  float value;
};

TEST_F(InputStatementTest, RedrawAfterWrappingAndScrollingMatchesPrintingTheText) {
  // "12" fills the row after the prompt, so its line end is held back; a
  // refused key or a backspace redraws from there, and the next key must
  // start the next row, not overwrite the last column.
  const redraw_case cases[] = {
      {"12x34x5", "12345", 12345.0f},
      {"18x9", "189", 189.0f},
      {"189\b7", "187", 187.0f},
      {"12\b\b34", "34", 34.0f},
  };
  for (const redraw_case& c : cases) {
    SCOPED_TRACE(c.typed);
    start_runtime_like_startup();
    use_singles();
    // Distinct rows, so that a wrong scroll shows.
    for (int32_t row = 1; row <= 25; ++row) {
      page()->cursor_column = 1;
      // Passes 24 and 25 both write to row 24, so it ends up holding the letter Z.
      page()->cursor_row = static_cast<int16_t>(row < 24 ? row : 24);
      print_text(std::string(10, static_cast<char>('A' + row)), 0);
    }
    // The prompt takes columns 77 and 78, so two typed characters fill the row and the third needs
    // a new one.
    page()->cursor_column = 77;
    page()->cursor_row = 24;
    print_text("? ", 0);
    const page_state before = capture(page());
    start(1, 0);
    type(c.typed);
    finish();
    const page_state after = capture(page());
    EXPECT_EQ(single_a, c.value);

    // The same page with the accepted text printed straight after the prompt.
    memcpy(page()->cells, before.cells.data(), before.cells.size());
    page()->cursor_column = before.column;
    page()->cursor_row = before.row;
    // The pending line end belongs to the starting state too: it decides whether the first printed
    // character starts a new row.
    page()->pending_newline = before.pending_newline;
    print_text(c.accepted, 0);
    // The expected page comes from the print engine itself, so wrapping and scrolling need no
    // picture written by hand.
    const page_state printed = capture(page());
    EXPECT_EQ(after.cells, printed.cells);
    EXPECT_EQ(after.column, printed.column);
    EXPECT_EQ(after.row, printed.row);
  }
}

TEST_F(InputStatementTest, The256thCharacterOfAStringFieldIsIgnored) {
  string_descriptor* s = use_string(TYPE_STRING | TYPE_LINE_INPUT);
  print_text("? ", 0);
  start(1, 1);
  type(std::string(INPUT_MAX_LENGTH, 'a') + "bc");
  finish();
  EXPECT_EQ(text_of(s), std::string(INPUT_MAX_LENGTH, 'a'));
  // "? " and 255 characters end at column 17 of row 4; nothing else is shown.
  const image_record* p = page();
  for (int32_t i = 0; i < p->width * p->height; ++i) {
    const uint8_t c = p->cells[i * 2];
    // The prompt takes cells 0 and 1, so the last accepted character, at position 254, lies in
    // cell 256 = 3 * 80 + 16.
    const int32_t position = i - 2;
    const uint8_t expected = i == 0 ? '?' : (i == 1 ? ' ' : (position < INPUT_MAX_LENGTH ? 'a' : ' '));
    ASSERT_EQ(c, expected) << i;
  }
  EXPECT_EQ(p->cursor_row, 5);
}

TEST_F(InputStatementTest, ManualDisplayGetsOneFrameWhenTheInputEnds) {
  struct display_case {
    const char* name;
    int32_t at_entry;
    bool frame_requested;
  };
  const display_case cases[] = {{"manual display", 0, true}, {"automatic display", 1, false}};
  for (const display_case& c : cases) {
    SCOPED_TRACE(c.name);
    start_runtime_like_startup();
    use_singles();
    autodisplay = c.at_entry;
    // Stands in for the frame builder's end of pass.
    std::atomic<bool> builder_done{false};
    std::atomic<bool> requested{false};
    std::thread builder([&] {
      while (!builder_done.load()) {
        // Declared anew on each pass because a failed compare_exchange_strong overwrites it with
        // the value it found.
        int32_t one_frame = AUTODISPLAY_ONE_FRAME;
        if (autodisplay.compare_exchange_strong(one_frame, 0)) requested = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    start(1, 1);
    type("3");
    settle();
    // The display is automatic while keys are awaited, whatever it was at entry.
    EXPECT_EQ(autodisplay.load(), 1);
    finish();
    // The builder may stop only after finish: with manual display the input waits until its
    // one-frame request has been taken.
    builder_done = true;
    builder.join();
    EXPECT_EQ(requested.load(), c.frame_requested);
    EXPECT_EQ(autodisplay.load(), c.at_entry);
    EXPECT_EQ(single_a, 3.0f);
  }
}

// A pause while INPUT waits for a key holds the program thread there as at a
// statement boundary (program_holds odd), so the frame builder's next pass
// freezes the page as it is; the hold ends with the pause or the stop.
TEST_F(InputStatementTest, PauseWhileWaitingForAKeyHoldsTheProgramThread) {
  struct hold_case {
    const char* name;
    bool stop;  // the runtime stops while held, rather than the pause ending
  };
  const hold_case cases[] = {{"the pause ends", false}, {"the runtime stops", true}};
  for (const hold_case& c : cases) {
    SCOPED_TRACE(c.name);
    start_runtime_like_startup();
    use_singles();
    start(1, 1);
    type("3");
    settle();
    const uint32_t running = program_holds.load();
    ASSERT_EQ(running % 2, 0u) << "held before the pause";
    pause_request = PAUSE_BIT;
    ASSERT_TRUE(wait_until([] { return program_holds.load() % 2 == 1; })) << "INPUT's wait was not held";
    EXPECT_EQ(program_holds.load(), running + 1);
    if (c.stop) {
      stop_request = 1;
      join_editor();
      EXPECT_EQ(program_holds.load(), running + 2);
    } else {
      pause_request = 0;
      ASSERT_TRUE(wait_until([running] { return program_holds.load() == running + 2; })) << "the hold did not end";
      finish();
      EXPECT_EQ(single_a, 3.0f) << "the line typed before the pause was lost";
    }
    reset_runtime();
  }
}

TEST_F(InputStatementTest, OneFrameWaitEndsWhenTheRuntimeStops) {
  use_singles();
  autodisplay = 0;
  start(1, 1);
  push(ENTER_KEY);
  // No frame builder runs: the request stays.
  ASSERT_TRUE(wait_until([] { return autodisplay.load() == AUTODISPLAY_ONE_FRAME; }));
  // Enter has been handled, yet the input has not returned, because the frame it asked for is
  // still outstanding.
  EXPECT_FALSE(editor_returned.load());
  stop_request = 1;
  join_editor();
}

TEST_F(InputStatementTest, StopRequestEndsTheInputAtTheNextPoll) {
  use_singles();
  page()->cursor_visible = 0;
  start(1, 1);
  type("5");
  settle();
  stop_request = 1;
  join_editor();
  // The value was stored when the 5 was typed, so it survives an input that never sees Enter.
  EXPECT_EQ(single_a, 5.0f);
  // Nothing is restored: the program is about to end.
  EXPECT_EQ(page()->cursor_visible, 1);
  EXPECT_EQ(page()->cursor_column, 2);
}

TEST_F(InputStatementTest, PendingErrorAtEntryReturnsAtOnce) {
  use_singles();
  autodisplay = 0;
  const int32_t images = images_in_use();
  keyboard_buffer_push('1', us_scan('1'));
  pending_error = 5;
  // Called on the test thread, without start, since it must return before waiting for a key. The 1
  // typed ahead has to stay in the buffer, and the variable keeps its 99 because even the clearing
  // at entry is skipped.
  input_statement(1, 1);
  EXPECT_EQ(single_a, 99.0f);
  EXPECT_EQ(autodisplay.load(), 0);
  EXPECT_EQ(images_in_use(), images);
  EXPECT_EQ(page()->cursor_row, 1);
  EXPECT_NE(keyboard_index(KEYBOARD_HEAD_OFFSET), keyboard_index(KEYBOARD_TAIL_OFFSET));
}

TEST_F(InputStatementTest, AnInputLeavesNoStringsOrPagesBehind) {
  use_singles();
  // These counts are taken before the editor starts and compared after it is joined, so any copy
  // or temporary that INPUT keeps shows as a difference.
  const uint32_t descriptors = live_descriptors();
  const uint32_t temporaries = temp_string_stack.count;
  const int32_t images = images_in_use();
  start(2, 1);
  // The x is refused, so the first field reads 12.5e1 = 125. The second comma is refused, and
  // three backspaces remove the quoted 3 with both its quotes. The tab, bell and arrow change
  // nothing, then the last backspace swaps the 7 for an 8.
  type(join({keys_of("1x2.5e1,,\"3\"x\b\b\b7\t\a"), {UP_ARROW}, keys_of("\b8")}));
  finish();
  EXPECT_EQ(single_a, 125.0f);
  EXPECT_EQ(single_b, 8.0f);
  EXPECT_EQ(live_descriptors(), descriptors);
  EXPECT_EQ(temp_string_stack.count, temporaries);
  EXPECT_EQ(images_in_use(), images);
}

TEST_F(InputStatementTest, GraphicsPageShowsASoftwareCursorWhileWaiting) {
  use_singles();
  // A 64 x 32 page of 8-bit pixels with the 8 x 16 font: 8 x 2 cells.
  const int32_t image = image_slot_take();
  image_record* r = image_lookup(image);
  r->is_text = 0;
  r->width = 64;
  r->height = 32;
  r->cell_bytes = 1;
  r->bit_depth = 8;
  r->color_limit = 255;
  r->screen_mode = 13;
  r->font_id = FONT_8X16;
  r->fore_color = 0x0F;
  r->cursor_column = 3;
  r->cursor_row = 2;
  // Starts with every pixel in colour 0, so any other value found later was drawn by INPUT.
  r->cells = static_cast<uint8_t*>(calloc(64 * 32, 1));
  r->ownership_flags = OWNS_CELLS;
  // Image numbers are passed negated, which sets them apart from ordinary page numbers such as the
  // 3 used above.
  set_destination_page(-image);
  start(1, 0);
  settle();
  // Looked up again instead of reusing the pointer, because INPUT takes image slots of its own and
  // a table that grows may move its records.
  r = image_lookup(image);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      // Column 3 and row 2 of 8 by 16 cells start at x = 2 * 8 = 16 and y = 1 * 16 = 16, so the
      // cursor fills x 16 to 23 and y 16 to 31.
      const bool in_cursor = x >= 16 && x < 24 && y >= 16;
      ASSERT_EQ(r->cells[y * 64 + x], in_cursor ? 0x0F : 0) << x << "," << y;
    }
  }
  finish();
  r = image_lookup(image);
  // No text was typed and no newline asked for, so once the cursor is removed the page must be
  // blank again.
  for (int32_t i = 0; i < 64 * 32; ++i) ASSERT_EQ(r->cells[i], 0) << i;
}

}  // namespace

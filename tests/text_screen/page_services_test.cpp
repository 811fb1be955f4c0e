// Page services: roles by handle, page copies, copies of cells, freeing.
#include "runtime/text_screen/page_services.h"

#include <gtest/gtest.h>

#include "tests/support/failing_image_allocator.h"
#include "tests/support/runtime_setup.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/display/software_frame.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"

namespace {

// The services under test keep their state in globals: pending_error, the page references and
// image_table. Handles passed to them come in two forms: zero and up is a page number of the
// screen, below zero is a negated image number.
class PageServicesTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps GoogleTest from running the test body. The bodies read
  // destination_page.record without checking it, so they depend on the second assertion.
  void SetUp() override {
    set_up_screen();
    ASSERT_EQ(pending_error.load(), 0u);
    ASSERT_NE(destination_page.record, nullptr);
  }

  // Runs after failed tests too. The bodies leave copies, changed roles and pending errors behind
  // and rely on this call instead of tidying up themselves.
  void TearDown() override { reset_runtime(); }

  // Sums the in_use field over the slots handed out so far, so it relies on that field being 0 or
  // 1. Tests compare the sum before and after a call to show that a slot was gained, given back or
  // left alone.
  static int32_t images_in_use() {
    int32_t n = 0;
    for (int32_t i = IMAGE_FIRST_NUMBER; i < image_table_next_unused; ++i) n += image_table[i].in_use;
    return n;
  }

  // Takes the negative form of a handle only; a page number has to go through page_table instead.
  // The record lies inside image_table, so the pointer goes stale when taking a slot makes the
  // table grow and move.
  static image_record* record_of(int32_t handle) { return image_lookup(-handle); }

  // The cast comes first so that the product is formed in size_t. A 20 by 5 image has 200 bytes at
  // two bytes a cell and 100 at one.
  static size_t cell_bytes_of(const image_record* r) {
    return static_cast<size_t>(r->width) * r->height * r->cell_bytes;
  }

  // A new image of the given shape with its own cells, every byte `fill`.
  static int32_t make_image(int32_t width, int32_t height, uint8_t cell_bytes, uint32_t color_limit,
                            uint8_t fill) {
    // image_create returns the positive image number; the negated number is returned at the end,
    // ready to be passed as a handle. The shape fields are overwritten afterwards, so the cells
    // are not laid out anew for them.
    int32_t image = image_create(width, height, 0);
    image_record* r = image_lookup(image);
    r->cell_bytes = cell_bytes;
    r->color_limit = color_limit;
    // Fills two bytes a cell whatever cell_bytes says. For a one-byte 20 by 5 image that is 200
    // bytes, of which cell_bytes_of counts the first 100.
    memset(r->cells, fill, static_cast<size_t>(width) * height * 2);
    return -image;
  }

 private:
};

// The two roles that can be set, for tables over both.
struct role_case {
  const char* name;
  int32_t (*get)();
  void (*set)(int32_t);
  // Points at the global the setter changes, so a test can check page, image and record directly
  // and not just what the getter reports.
  page_reference* reference;
};

const role_case ROLES[] = {
    {"destination", get_destination_page, set_destination_page, &destination_page},
    {"source", get_source_page, set_source_page, &source_page},
};

TEST_F(PageServicesTest, RolesAreSetByPageNumberOrByImageHandle) {
  for (const role_case& role : ROLES) {
    SCOPED_TRACE(role.name);
    // The starting role is page 0, yet the getter answers with the negated image number. It does
    // so for roles set by page number as well, as the next step shows with page 3.
    EXPECT_EQ(role.get(), -page_table[0]);

    role.set(3);
    EXPECT_EQ(role.get(), -page_table[3]);
    EXPECT_EQ(role.reference->page, 3);
    EXPECT_EQ(role.reference->record, &image_table[page_table[3]]);

    // An image handle of a screen page finds its page number.
    role.set(-page_table[5]);
    EXPECT_EQ(role.reference->page, 5);
    EXPECT_EQ(role.reference->image, page_table[5]);

    // An image that is not a page of the screen.
    int32_t copy = copy_page(0);
    // An image outside the screen's page table is accepted as a role. Its page field becomes -1,
    // which tells it from page 0.
    role.set(copy);
    EXPECT_EQ(role.get(), copy);
    EXPECT_EQ(role.reference->page, -1);
    EXPECT_EQ(role.reference->record, record_of(copy));
    EXPECT_EQ(pending_error.load(), 0u);
    role.set(0);
  }
}

TEST_F(PageServicesTest, RoleSettersRefuseHandlesThatNameNoImage) {
  // Taking a slot and releasing it at once yields a number inside the used range whose slot is no
  // longer in use. The range check alone would let it through.
  const int32_t released = -image_slot_take();
  image_slot_release(-released);
  struct bad_handle {
    const char* name;
    int32_t handle;
    uint32_t error;
  };
  // Two errors are told apart: a negative handle that names no image is an invalid handle, a page
  // number past the page table is an illegal function call. INT_MIN is in the table because its
  // negation does not fit in int32_t, so it cannot simply be negated and looked up.
  const bad_handle cases[] = {
      {"image 1, never an image", -1, ERROR_INVALID_HANDLE},
      {"released slot", released, ERROR_INVALID_HANDLE},
      {"beyond the used slots", -(image_table_next_unused + 5), ERROR_INVALID_HANDLE},
      {"beyond the table", -(image_table_size + 1), ERROR_INVALID_HANDLE},
      {"most negative", INT_MIN, ERROR_INVALID_HANDLE},
      {"page the screen lacks", PAGE_TABLE_SIZE, ERROR_ILLEGAL_FUNCTION_CALL},
      {"far page number", 1000, ERROR_ILLEGAL_FUNCTION_CALL},
  };
  for (const role_case& role : ROLES) {
    for (const bad_handle& c : cases) {
      SCOPED_TRACE(std::string(role.name) + ": " + c.name);
      // The error of the previous case has to go first, because the setters do nothing while one
      // is pending. Page 2 then gives the role a known value, and the checks after the bad call
      // show that a refusal leaves it there.
      pending_error = 0;
      role.set(2);
      role.set(c.handle);
      EXPECT_EQ(pending_error.load(), c.error);
      EXPECT_EQ(role.reference->page, 2);
      EXPECT_EQ(role.reference->image, page_table[2]);
    }
  }
}

// Page 4 exists, so the pending error is the only reason for the setters to leave both roles on
// page 0.
TEST_F(PageServicesTest, RoleSettersDoNothingWhileAnErrorIsPending) {
  pending_error = ERROR_ILLEGAL_FUNCTION_CALL;
  set_destination_page(4);
  set_source_page(4);
  EXPECT_EQ(destination_page.image, page_table[0]);
  EXPECT_EQ(source_page.image, page_table[0]);
}

TEST_F(PageServicesTest, CopyPageCopiesEveryFieldAndOwnsCellsAndPalette) {
  image_record* original = destination_page.record;
  // The factor 7 is odd, so the values do not repeat within 256 bytes: byte 0 holds 1, byte 1
  // holds 8, byte 37 holds 260 - 256 = 4. The check of cells[0] at the end of the test relies on
  // that first value.
  for (size_t i = 0; i < cell_bytes_of(original); ++i) original->cells[i] = static_cast<uint8_t>(i * 7 + 1);
  // These fields and the palette entry are changed so that a copy made as a new image, with just
  // the cells carried over, would fail the comparison below.
  original->cursor_column = 17;
  original->cursor_row = 9;
  original->pending_newline = 1;
  original->cursor_visible = 1;
  original->fore_color = 20;
  original->palette[3] = 0xFF123456u;
  const uint32_t original_flags = original->ownership_flags;
  const int32_t before = images_in_use();

  const int32_t handle = copy_page(0);
  // Image 1 is never an image, so a real copy has a handle of -2 or lower.
  ASSERT_LT(handle, -1);
  EXPECT_EQ(pending_error.load(), 0u);
  EXPECT_EQ(images_in_use(), before + 1);
  // Looked up again because taking the slot for the copy may have moved the table, and the earlier
  // pointer with it.
  original = image_lookup(page_table[0]);
  const image_record* copy = record_of(handle);
  ASSERT_NE(copy, nullptr);

  // Every field but the memory it owns and the ownership bits.
  image_record expected = *original;
  // Works on local copies of both records, so that the pointers and ownership bits, which must
  // differ, can be blanked. Comparing the whole struct means that a field added to image_record
  // later is covered without a change here.
  image_record actual = *copy;
  expected.cells = actual.cells = nullptr;
  expected.palette = actual.palette = nullptr;
  expected.ownership_flags = actual.ownership_flags = 0;
  EXPECT_EQ(memcmp(&expected, &actual, sizeof(image_record)), 0);

  // Different addresses with equal contents: the copy has a block of its own and does not share
  // the source's. The palette is checked the same way.
  EXPECT_NE(copy->cells, original->cells);
  EXPECT_EQ(memcmp(copy->cells, original->cells, cell_bytes_of(original)), 0);
  ASSERT_NE(copy->palette, nullptr);
  EXPECT_NE(copy->palette, original->palette);
  EXPECT_EQ(memcmp(copy->palette, original->palette, sizeof(uint32_t) * PALETTE_ENTRIES), 0);
  EXPECT_EQ(copy->ownership_flags, OWNS_CELLS | OWNS_PALETTE);
  // Making a copy must not change who owns the source's memory; otherwise freeing one image could
  // release a block the other still uses.
  EXPECT_EQ(original->ownership_flags, original_flags);

  // The copy's memory is its own.
  copy->cells[0] ^= 0xFF;
  copy->palette[3] = 0;
  EXPECT_EQ(original->cells[0], 1);
  EXPECT_EQ(original->palette[3], 0xFF123456u);
}

TEST_F(PageServicesTest, CopyOfAnImageWithoutPaletteOwnsNone) {
  const int32_t image = make_image(10, 4, 2, 65535, 0x41);
  image_record* r = record_of(image);
  // The block is freed before the pointer is cleared, and the ownership bit goes too, so the
  // record describes an image that has no palette and claims none.
  free(r->palette);
  r->palette = nullptr;
  r->ownership_flags &= ~OWNS_PALETTE;

  const int32_t handle = copy_page(image);
  ASSERT_LT(handle, -1);
  const image_record* copy = record_of(handle);
  EXPECT_EQ(copy->palette, nullptr);
  EXPECT_EQ(copy->ownership_flags, OWNS_CELLS);
  EXPECT_EQ(copy->width, 10);
  // Index 79 is the last byte, since 10 * 4 * 2 = 80.
  EXPECT_EQ(copy->cells[79], 0x41);
}

TEST_F(PageServicesTest, CopyPageReadsTheSourceAfterTheTableHasMoved) {
  image_record* original = destination_page.record;
  original->cursor_column = 33;
  original->cells[0] = 'Q';
  while (image_table_next_unused < image_table_size) image_slot_take();
  // The loop above has used up the table, so the slot for the copy can only come from growing it.
  // That forces the move in the middle of copy_page.
  const int32_t old_size = image_table_size;

  const int32_t handle = copy_page(0);
  ASSERT_LT(handle, -1);
  EXPECT_GT(image_table_size, old_size);
  const image_record* copy = record_of(handle);
  // The old pointer refers to the table as it was before it grew. The copy is compared with the
  // record at its present place.
  original = image_lookup(page_table[0]);
  EXPECT_EQ(copy->width, 80);
  EXPECT_EQ(copy->height, 25);
  EXPECT_EQ(copy->cursor_column, 33);
  EXPECT_EQ(copy->cells[0], 'Q');
  EXPECT_EQ(memcmp(copy->cells, original->cells, cell_bytes_of(original)), 0);
  EXPECT_EQ(memcmp(copy->palette, original->palette, sizeof(uint32_t) * PALETTE_ENTRIES), 0);
  // The roles follow the moved table.
  EXPECT_EQ(destination_page.record, original);
}

TEST_F(PageServicesTest, CopyPageOfABadHandleOrUnderAnErrorMakesNothing) {
  struct bad_copy {
    const char* name;
    int32_t handle;
    uint32_t pending_before;
    uint32_t error_after;
  };
  // In the last row the handle is good and only the pending error stops the copy; that error has
  // to remain as it was.
  const bad_copy cases[] = {
      {"image 1", -1, 0, ERROR_INVALID_HANDLE},
      {"page the screen lacks", 9, 0, ERROR_ILLEGAL_FUNCTION_CALL},
      {"error pending", 0, ERROR_ILLEGAL_FUNCTION_CALL, ERROR_ILLEGAL_FUNCTION_CALL},
  };
  for (const bad_copy& c : cases) {
    SCOPED_TRACE(c.name);
    pending_error = c.pending_before;
    const int32_t before = images_in_use();
    EXPECT_EQ(copy_page(c.handle), PAGE_HANDLE_NONE);
    EXPECT_EQ(pending_error.load(), c.error_after);
    EXPECT_EQ(images_in_use(), before);
  }
}

TEST_F(PageServicesTest, CopyPageShortOfMemoryGivesBackItsSlotAndRaisesNothing) {
  // The caller names the failure (INPUT: 516 or 517).
  struct short_copy {
    const char* name;
    // Counts from 1. The case names fix the order inside copy_page: the cells are allocated first,
    // the palette second.
    int32_t failing_allocation;
  };
  const short_copy cases[] = {{"cells", 1}, {"palette", 2}};
  for (const short_copy& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t before = images_in_use();
    fail_image_allocation(c.failing_allocation);
    EXPECT_EQ(copy_page(0), PAGE_HANDLE_NONE);
    count_image_allocations();  // none fails from here on
    EXPECT_EQ(pending_error.load(), 0u);
    // The slot is taken before the memory is there, so a copy that fails half way has to hand it
    // back. With "palette" the cells have already been allocated by then.
    EXPECT_EQ(images_in_use(), before);
    // The table is still whole: the next copy is made.
    const int32_t copy = copy_page(0);
    ASSERT_NE(copy, PAGE_HANDLE_NONE);
    const image_record* made = record_of(copy);
    EXPECT_EQ(memcmp(made->cells, destination_page.record->cells, cell_bytes_of(made)), 0);
    free_page(copy);
  }
}

TEST_F(PageServicesTest, CopyPageContentsCopiesTheCellsOnly) {
  const int32_t a = copy_page(0);
  const int32_t b = copy_page(0);
  image_record* from = record_of(a);
  // 251 is prime, so the pattern does not line up with 80-column rows, and a row copied to the
  // wrong place would differ.
  for (size_t i = 0; i < cell_bytes_of(from); ++i) from->cells[i] = static_cast<uint8_t>(i % 251);
  from->cursor_row = 12;

  // No image is made from here on, so the pointer in from stays good for the remaining checks.
  copy_page_contents(a, b);
  EXPECT_EQ(memcmp(record_of(b)->cells, from->cells, cell_bytes_of(from)), 0);
  // Row 12 was set in the sender alone. The receiver still has row 1, so the cursor does not
  // travel with the cells.
  EXPECT_EQ(record_of(b)->cursor_row, 1);

  // Onto the screen's page 0, named by its page number.
  copy_page_contents(a, 0);
  EXPECT_EQ(memcmp(destination_page.record->cells, from->cells, cell_bytes_of(from)), 0);
  EXPECT_EQ(destination_page.record->cursor_row, 1);
  EXPECT_EQ(pending_error.load(), 0u);
}

TEST_F(PageServicesTest, CopyPageContentsOntoTheSameImageIsNoError) {
  destination_page.record->cells[0] = 'Z';
  // Names one image in two ways, by page number and by image handle. Sender and receiver are the
  // same memory here, and the contents must survive.
  copy_page_contents(0, -page_table[0]);
  EXPECT_EQ(pending_error.load(), 0u);
  EXPECT_EQ(destination_page.record->cells[0], 'Z');
}

TEST_F(PageServicesTest, CopyPageContentsChecksShapeAndColourLimit) {
  struct shape {
    int32_t width;
    int32_t height;
    uint8_t cell_bytes;
    uint32_t color_limit;
  };
  struct contents_case {
    const char* name;
    shape from;
    shape to;
    uint32_t error;
  };
  // Width, height and cell size have to match. The colour limit counts only with one-byte cells,
  // and only when the receiver has the lower one: 255 into 15 is refused, 15 into 255 is accepted,
  // and 65535 into 15 passes with two-byte cells.
  const contents_case cases[] = {
      {"same shape", {20, 5, 2, 65535}, {20, 5, 2, 65535}, 0},
      {"other width", {20, 5, 2, 65535}, {21, 5, 2, 65535}, ERROR_ILLEGAL_FUNCTION_CALL},
      {"other height", {20, 5, 2, 65535}, {20, 4, 2, 65535}, ERROR_ILLEGAL_FUNCTION_CALL},
      {"other cell size", {20, 5, 2, 65535}, {20, 5, 1, 65535}, ERROR_ILLEGAL_FUNCTION_CALL},
      {"one byte, receiver fewer colours", {20, 5, 1, 255}, {20, 5, 1, 15}, ERROR_ILLEGAL_FUNCTION_CALL},
      {"one byte, receiver more colours", {20, 5, 1, 15}, {20, 5, 1, 255}, 0},
      {"one byte, same colours", {20, 5, 1, 255}, {20, 5, 1, 255}, 0},
      {"two bytes, receiver fewer colours", {20, 5, 2, 65535}, {20, 5, 2, 15}, 0},
  };
  for (const contents_case& c : cases) {
    SCOPED_TRACE(c.name);
    pending_error = 0;
    // 0xAA and 0x55 differ in every bit, so each receiver byte tells whether it was written. After
    // a refusal the whole receiver must still be 0x55, which rules out a partial copy.
    const int32_t from = make_image(c.from.width, c.from.height, c.from.cell_bytes, c.from.color_limit, 0xAA);
    const int32_t to = make_image(c.to.width, c.to.height, c.to.cell_bytes, c.to.color_limit, 0x55);
    copy_page_contents(from, to);
    EXPECT_EQ(pending_error.load(), c.error);
    const uint8_t expected = c.error == 0 ? 0xAA : 0x55;
    const image_record* receiver = record_of(to);
    const size_t bytes = cell_bytes_of(receiver);
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(receiver->cells[i], expected) << i;
  }
}

TEST_F(PageServicesTest, CopyPageContentsRefusesBadHandles) {
  const int32_t copy = copy_page(0);
  // Each bad handle is tried as sender and as receiver, with a good copy on the other side.
  const int32_t cases[][2] = {{-1, copy}, {copy, -1}, {9, copy}, {copy, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c[0] << " -> " << c[1]);
    pending_error = 0;
    copy_page_contents(c[0], c[1]);
    // Both forms of bad handle give an illegal function call here, while copy_page and the role
    // setters report -1 as an invalid handle.
    EXPECT_EQ(pending_error.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
  }
}

TEST_F(PageServicesTest, CopyPageContentsDoesNothingWhileAnErrorIsPending) {
  const int32_t copy = copy_page(0);
  record_of(copy)->cells[0] = 'K';
  pending_error = ERROR_INVALID_HANDLE;
  copy_page_contents(copy, 0);
  // The 'K' never arrived: page 0 still starts with a blank. The error that was pending is kept
  // too, not replaced.
  EXPECT_EQ(destination_page.record->cells[0], BLANK_CHARACTER);
  EXPECT_EQ(pending_error.load(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
}

TEST_F(PageServicesTest, FreePageReleasesACopy) {
  const int32_t before = images_in_use();
  const int32_t copy = copy_page(0);
  free_page(copy);
  EXPECT_EQ(pending_error.load(), 0u);
  EXPECT_EQ(images_in_use(), before);
  // Looking up a released slot gives null, which is how the second free_page below can be told
  // from the first.
  EXPECT_EQ(image_lookup(-copy), nullptr);
  // Freeing it again names a slot not in use.
  free_page(copy);
  EXPECT_EQ(pending_error.load(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
}

TEST_F(PageServicesTest, FreePageRefusesPagesOfTheScreenAndUnusedSlots) {
  struct bad_free {
    const char* name;
    int32_t handle;
    uint32_t error;
  };
  // Pages of the screen are refused under either name, by number or by image. Numbers that name no
  // image in use get the other error. The count of images checks that nothing was released on the
  // way.
  const bad_free cases[] = {
      {"page number 0", 0, ERROR_ILLEGAL_FUNCTION_CALL},
      {"page number 3", 3, ERROR_ILLEGAL_FUNCTION_CALL},
      {"screen page by image", -page_table[0], ERROR_ILLEGAL_FUNCTION_CALL},
      {"other screen page by image", -page_table[6], ERROR_ILLEGAL_FUNCTION_CALL},
      {"image 1", -1, ERROR_INVALID_HANDLE},
      {"never taken", -(image_table_next_unused + 1), ERROR_INVALID_HANDLE},
  };
  for (const bad_free& c : cases) {
    SCOPED_TRACE(c.name);
    pending_error = 0;
    const int32_t before = images_in_use();
    free_page(c.handle);
    EXPECT_EQ(pending_error.load(), c.error);
    EXPECT_EQ(images_in_use(), before);
  }
}

TEST_F(PageServicesTest, FreedRolesFallBackToTheVisiblePage) {
  // The visible page is not page 0, so a fall-back to page 0 would show.
  page_reference_set(&visible_page, 2, page_table[2]);
  struct fallback_case {
    const char* name;
    bool destination;
    bool source;
  };
  const fallback_case cases[] = {
      {"destination", true, false}, {"source", false, true}, {"both", true, true}};
  for (const fallback_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The roles start on two pages that differ from each other and from visible page 2. A role
    // that did not hold the copy must still be on its own page afterwards, so moving both by
    // mistake would show.
    set_destination_page(4);
    set_source_page(5);
    const int32_t copy = copy_page(0);
    if (c.destination) set_destination_page(copy);
    if (c.source) set_source_page(copy);
    free_page(copy);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(destination_page.image, c.destination ? page_table[2] : page_table[4]);
    EXPECT_EQ(destination_page.page, c.destination ? 2 : 4);
    EXPECT_EQ(source_page.image, c.source ? page_table[2] : page_table[5]);
    EXPECT_EQ(source_page.page, c.source ? 2 : 5);
    // A role must not be left with the record of the freed slot or with none; later calls go
    // straight through these pointers.
    EXPECT_NE(destination_page.record, nullptr);
    EXPECT_NE(source_page.record, nullptr);
  }
}

TEST_F(PageServicesTest, FreePageDoesNothingWhileAnErrorIsPending) {
  const int32_t copy = copy_page(0);
  pending_error = ERROR_ILLEGAL_FUNCTION_CALL;
  free_page(copy);
  // The copy can still be looked up, so the call returned before it released the slot.
  EXPECT_NE(image_lookup(-copy), nullptr);
}

}  // namespace

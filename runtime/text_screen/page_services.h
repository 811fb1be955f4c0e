// Page services: the destination and source roles by handle, copies of
// pages, copies of their cells, and freeing them again.
//
// A handle names an image: a negative handle is the negated image number, a
// non-negative one a page number of the current screen (page_table holds its
// image number). Every service returns at once while an error is pending.
// Program thread only.
#pragma once
#include <cstdint>

// The handle that copy_page gives back when it made no copy (image 1 never
// names an image).
constexpr int32_t PAGE_HANDLE_NONE = -1;

// Handle of the destination page: its negated image number.
int32_t get_destination_page();
// Makes the named image the destination page. A negative handle that names no
// image in use raises 258, a page number the screen does not have raises 5;
// either leaves the role as it was.
void set_destination_page(int32_t handle);

int32_t get_source_page();
void set_source_page(int32_t handle);

// A new image with every field of the named one, its own copy of the cells and
// of the palette (if any); it is not a page of the screen. Returns the new
// handle, or PAGE_HANDLE_NONE when the handle is bad (258 or 5 raised), an
// error is pending or memory ran out (nothing is left behind).
int32_t copy_page(int32_t handle);

// Copies the cells of one image into another of the same width, height and
// cell size (with one byte per cell, the receiver's color_limit must be at
// least the giver's). Nothing happens when both name the same image. A bad
// handle or a mismatch raises 5.
void copy_page_contents(int32_t from, int32_t to);

// Frees an image made by copy_page (or any image that is not a page of the
// screen): a page number or a page of the screen raises 5, an image not in
// use 258. A destination or source role that named it falls back to the
// visible page.
void free_page(int32_t handle);

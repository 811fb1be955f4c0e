/*
 * Shows a 32-bit picture in a single Xlib window. x_frame_window_open has to run first: it
 * connects, settles the colours, creates and maps the window, and fills the file-level variables
 * that the other functions share. The caller then draws into the buffer from
 * x_frame_window_picture and sends areas of it with x_frame_window_put, which converts pixels if
 * the server's format differs and goes through shared memory if the server attached it.
 * x_frame_window_next_event turns X events into x_frame_event records, while size and fullscreen
 * changes pass through the x_desktop functions with the placing routines defined here.
 */
#include "runtime/platform/x_frame_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/extensions/XShm.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/platform/platform.h"
#include "runtime/platform/x_connection.h"
#include "runtime/platform/x_desktop.h"

namespace {
constexpr int COLOUR_KEY_BITS = 4;  // per channel: 4096 keys for the nearest colour
constexpr int COLOUR_KEYS = 1 << (3 * COLOUR_KEY_BITS);
constexpr int KEY_CHANNEL_SCALE = 17;  // a 4-bit key back to 8 bits (0x5 -> 0x55)
constexpr uint32_t RGB_MASK = 0xFFFFFF;
constexpr uint32_t RED_MASK = 0xFF0000;
constexpr uint32_t GREEN_MASK = 0x00FF00;
constexpr uint32_t BLUE_MASK = 0x0000FF;
constexpr int BITS_PER_WORD = 32;
// 255 * 257 = 65535, so full intensity stays full, and dividing by 257 gives the same byte back.
constexpr int XCOLOR_SCALE = 257;  // 8-bit channel to Xlib's 16 bits
constexpr int SHARED_MEMORY_MODE = 0600;

// The window and its connection (window thread only).
Display* display = nullptr;
Window window = 0;
Visual* visual = nullptr;
int depth = 0;
GC gc = nullptr;
Atom wm_protocols = None;
Atom wm_delete_window = None;
bool at_origin = false;
// False until the first size has been reported, at the map; up to then a ConfigureNotify only
// updates the two values below.
bool reported_once = false;
int32_t reported_width = 0;
int32_t reported_height = 0;

// Who made the window fullscreen, and where it goes back to.
x_fullscreen_state fullscreen = {x_fullscreen_source::none, 0, 0};

// A colormapped screen: the pixel of the nearest allocated colour per key.
bool colormapped = false;
// Indexed by colour_key and filled only when colormapped is true.
unsigned long nearest_pixel[COLOUR_KEYS];

// The picture and the image it is put from: one buffer when the image is
// 32-bit 0x00RRGGBB in this machine's byte order, else converted at each put.
XImage* image = nullptr;
// There is one segment record, so release_picture must let the old segment go before shared_image
// fills it again.
XShmSegmentInfo segment{};
// True exactly while image lives in the shared segment; both the way of putting and the way of
// releasing depend on it.
bool segment_attached = false;
bool shared_memory_usable = false;
uint32_t* picture = nullptr;
// When true, picture points into the image's own data and must not be freed separately.
bool picture_is_image = false;
int32_t picture_width = 0;
int32_t picture_height = 0;

int mask_shift(unsigned long mask) {
  int shift = 0;
  while (shift < BITS_PER_WORD && (mask & 1ul) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}
int mask_bits(unsigned long mask) {
  mask >>= mask_shift(mask);
  int bits = 0;
  while ((mask & 1ul) != 0) {
    mask >>= 1;
    ++bits;
  }
  return bits;
}
// Fits an 8-bit channel to the mask's width and place. For a red mask of 0xF800 (5 bits, shift
// 11), 0xFF becomes 0x1F and then 0xF800; for a 10-bit mask, 0xFF is widened to 0x3FC before the
// shift.
unsigned long channel_to_mask(uint32_t value, unsigned long mask) {
  const int bits = mask_bits(mask);
  const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
  return (scaled << mask_shift(mask)) & mask;
}

// Keeps the top four bits of each channel: 0x336699 gives key 0x369.
int colour_key(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<int>(((r >> COLOUR_KEY_BITS) << (2 * COLOUR_KEY_BITS)) | ((g >> COLOUR_KEY_BITS) << COLOUR_KEY_BITS) |
                          (b >> COLOUR_KEY_BITS));
}

// Left squared, as distances are only compared with each other.
int channel_distance(int a, int b) { return (a - b) * (a - b); }

// Allocates every colour in the colormap; on a failure frees those it had.
bool allocate_colours(Colormap colormap, const x_frame_window_setup& setup, unsigned long* pixels) {
  for (int32_t i = 0; i < setup.colour_count; ++i) {
    XColor colour{};
    colour.red = static_cast<unsigned short>(((setup.colours[i] >> 16) & 0xFF) * XCOLOR_SCALE);
    colour.green = static_cast<unsigned short>(((setup.colours[i] >> 8) & 0xFF) * XCOLOR_SCALE);
    colour.blue = static_cast<unsigned short>((setup.colours[i] & 0xFF) * XCOLOR_SCALE);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, colormap, &colour) == 0) {
      // Exactly the first i entries hold allocated pixels at this point.
      if (i > 0) XFreeColors(display, colormap, pixels, i, 0);
      return false;
    }
    pixels[i] = colour.pixel;
  }
  // A colormap that can be written must give each colour exactly, in a cell
  // of its own if need be; a static one (StaticColor, StaticGray) gives the
  // nearest colours it has, which is the best such a screen shows.
  const bool writable = (visual->c_class & 1) != 0;  // GrayScale, PseudoColor, DirectColor
  for (int32_t i = 0; writable && i < setup.colour_count; ++i) {
    XColor held{};
    held.pixel = pixels[i];
    XQueryColor(display, colormap, &held);
    // Back to 8 bits per channel for the comparison: 0x33 was sent as 0x3333 (13107), and 13107 /
    // 257 is 0x33 again.
    const uint32_t rgb = (static_cast<uint32_t>(held.red / XCOLOR_SCALE) << 16) |
                         (static_cast<uint32_t>(held.green / XCOLOR_SCALE) << 8) | (held.blue / XCOLOR_SCALE);
    if (rgb != (setup.colours[i] & RGB_MASK)) {
      XFreeColors(display, colormap, pixels, setup.colour_count, 0);
      return false;
    }
  }
  return true;
}

// Each key's nearest colour among the setup's.
void fill_nearest_pixels(const x_frame_window_setup& setup, const unsigned long* pixels) {
  // Done once for all 4096 keys, so that converting a pixel is a table lookup instead of a search.
  // Key 0x369 stands for (0x33, 0x66, 0x99).
  for (int key = 0; key < COLOUR_KEYS; ++key) {
    const int r = ((key >> (2 * COLOUR_KEY_BITS)) & 0xF) * KEY_CHANNEL_SCALE;
    const int g = ((key >> COLOUR_KEY_BITS) & 0xF) * KEY_CHANNEL_SCALE;
    const int b = (key & 0xF) * KEY_CHANNEL_SCALE;
    int best = 0, best_distance = -1;
    for (int32_t i = 0; i < setup.colour_count; ++i) {
      const uint32_t c = setup.colours[i];
      const int distance = channel_distance(r, static_cast<int>((c >> 16) & 0xFF)) +
                           channel_distance(g, static_cast<int>((c >> 8) & 0xFF)) +
                           channel_distance(b, static_cast<int>(c & 0xFF));
      // A negative best_distance means nothing has been compared yet. On a tie the earlier colour
      // stays.
      if (best_distance < 0 || distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    nearest_pixel[key] = pixels[best];
  }
}

const char* visual_class_name(int visual_class) {
  switch (visual_class) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    default: return "DirectColor";
  }
}

// The colormap the window shows its colours through: the screen's, or a
// private one when the screen's has no room left for them. None when even
// that fails.
Colormap choose_colormap(const x_frame_window_setup& setup) {
  const int screen = DefaultScreen(display);
  Colormap colormap = DefaultColormap(display, screen);
  const int visual_class = visual->c_class;
  colormapped = visual_class != TrueColor && visual_class != DirectColor;
  // These visuals build pixels from the channel masks, so no colours are allocated and the
  // nearest-pixel table stays unused.
  if (!colormapped) return colormap;
  unsigned long* pixels = static_cast<unsigned long*>(std::calloc(static_cast<size_t>(setup.colour_count), sizeof(unsigned long)));
  if (pixels == nullptr) return None;
  if (!allocate_colours(colormap, setup, pixels)) {
    // The failed attempt has given its cells back, and AllocNone starts the private colormap with
    // all cells free, so the second attempt can overwrite pixels from the beginning.
    colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
    if (!allocate_colours(colormap, setup, pixels)) {
      XFreeColormap(display, colormap);
      std::free(pixels);
      return None;
    }
  }
  // The table copies the pixel values, so the array can go right after.
  fill_nearest_pixels(setup, pixels);
  std::free(pixels);
  return colormap;
}

// The window's place and size as made, for the window manager, then its one size.
void set_first_size_hints(int32_t width, int32_t height) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  hints->flags = PSize;
  hints->width = width;
  hints->height = height;
  if (at_origin) {
    // Asks the manager to keep the window at (0, 0). Without these flags the hints name no
    // position and the manager may choose one.
    hints->flags |= USPosition | PPosition;
    hints->x = hints->y = 0;
  }
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  // Must follow XSetWMNormalHints: it reads the stored hints back and adds the minimum and
  // maximum. The other way round, the hints above would replace them.
  set_x_window_one_size(display, window, width, height);
}

// Returns at once when there is no image, so it can be called at any time. It also cleans up after
// a half-made picture, where image is set and picture is still null.
void release_picture() {
  if (image == nullptr) return;
  if (!picture_is_image) std::free(picture);
  if (segment_attached) {
    XShmDetach(display, &segment);
    // Waits until the server has handled the detach before this side unmaps the memory.
    XSync(display, False);
    shmdt(segment.shmaddr);
    segment_attached = false;
    // The memory came from shmat and is already unmapped, so the image must not keep a pointer to
    // it when it is destroyed.
    image->data = nullptr;
  }
  XDestroyImage(image);  // frees the data XPutImage's image was given
  image = nullptr;
  picture = nullptr;
  picture_width = picture_height = 0;
}

// An image in shared memory that the server has attached; null when it
// refuses (a connection over TCP, a server without the extension).
XImage* shared_image(int32_t width, int32_t height) {
  XImage* made = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (made == nullptr) return nullptr;
  segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(made->bytes_per_line) * static_cast<size_t>(height),
                         IPC_CREAT | SHARED_MEMORY_MODE);
  if (segment.shmid < 0) {
    XDestroyImage(made);
    return nullptr;
  }
  // shmat reports failure as -1, not null, hence the comparisons with that value below.
  segment.shmaddr = made->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  bool attached = segment.shmaddr != reinterpret_cast<char*>(-1);
  if (attached) {
    count_x_errors(display);
    // XShmAttach only says that the request was sent. A refusal arrives later as an X error, so
    // the count, which waits for the server, decides.
    attached = XShmAttach(display, &segment) != 0 && x_errors_counted(display) == 0;
    stop_counting_x_errors(display);
  }
  // Comes after the wait for the server's answer, so the server has already looked the segment up
  // by its id. It also runs when attaching failed; either way no segment is left behind after the
  // process ends.
  shmctl(segment.shmid, IPC_RMID, nullptr);  // goes once both sides let go
  if (!attached) {
    if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
    made->data = nullptr;
    XDestroyImage(made);
    return nullptr;
  }
  segment_attached = true;
  return made;
}

XImage* plain_image(int32_t width, int32_t height) {
  // A row length of 0 lets Xlib work it out, with rows padded to 32 bits. The buffer's size
  // depends on that result, so the data is allocated afterwards, with malloc because XDestroyImage
  // frees it.
  XImage* made = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), BITS_PER_WORD, 0);
  if (made == nullptr) return nullptr;
  made->data = static_cast<char*>(std::malloc(static_cast<size_t>(made->bytes_per_line) * static_cast<size_t>(height)));
  if (made->data == nullptr) {
    XDestroyImage(made);
    return nullptr;
  }
  return made;
}

bool image_holds_picture(const XImage* made) {
  const uint16_t probe = 1;
  const bool little_endian = *reinterpret_cast<const uint8_t*>(&probe) == 1;
  // Every condition has to hold for the caller to draw straight into the image. A visual with red
  // in the low byte, or a server of the other byte order, fails here and gets a separate picture
  // that is converted at each put.
  return !colormapped && made->bits_per_pixel == BITS_PER_WORD && made->red_mask == RED_MASK &&
         made->green_mask == GREEN_MASK && made->blue_mask == BLUE_MASK &&
         made->byte_order == (little_endian ? LSBFirst : MSBFirst);
}

// The picture's area written into an image of another pixel format.
void convert_area(int32_t x, int32_t y, int32_t width, int32_t height) {
  for (int32_t row = y; row < y + height; ++row) {
    // Picture rows are picture_width pixels apart, while image rows are bytes_per_line bytes apart
    // and may be padded: three 8-bit pixels take four bytes.
    const uint32_t* from = picture + static_cast<size_t>(row) * static_cast<size_t>(picture_width);
    if (colormapped && image->bits_per_pixel == 8) {
      auto* to = reinterpret_cast<uint8_t*>(image->data) + static_cast<size_t>(row) * static_cast<size_t>(image->bytes_per_line);
      // One byte per pixel has no byte order to respect, so it is written directly, without an
      // XPutPixel call for each pixel.
      for (int32_t column = x; column < x + width; ++column)
        to[column] = static_cast<uint8_t>(nearest_pixel[colour_key(from[column])]);
      continue;
    }
    for (int32_t column = x; column < x + width; ++column) {
      const uint32_t rgb = from[column];
      unsigned long value = 0;
      if (colormapped) {
        value = nearest_pixel[colour_key(rgb)];
      } else {
        value = channel_to_mask((rgb >> 16) & 0xFF, image->red_mask) |
                channel_to_mask((rgb >> 8) & 0xFF, image->green_mask) | channel_to_mask(rgb & 0xFF, image->blue_mask);
      }
      // XPutPixel takes care of the image's pixel size and byte order.
      XPutPixel(image, column, row, value);
    }
  }
}

// Returns true for every event; those of no interest leave the kind at X_FRAME_EVENT_NONE. Sizes
// are reported once per change. If the window is made 640 x 480 and configured to 800 x 600 before
// its map, the MapNotify reports 800 x 600, a later ConfigureNotify of that size is silent, and
// one of 1024 x 768 is reported.
bool translate(const XEvent& event, x_frame_event* out) {
  *out = {X_FRAME_EVENT_NONE, 0, 0, 0, 0};
  switch (event.type) {
    case MapNotify:
      if (reported_once) return true;
      [[fallthrough]];
    case ConfigureNotify: {
      int32_t width = reported_width, height = reported_height;
      if (event.type == ConfigureNotify) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
      }
      // Moving a window also sends ConfigureNotify, with the size unchanged; that isn't a resize.
      if (reported_once && width == reported_width && height == reported_height) return true;
      if (!reported_once && event.type == ConfigureNotify) {
        // Before the first map the size is not yet the window's answer.
        reported_width = width;
        reported_height = height;
        return true;
      }
      reported_once = true;
      reported_width = width;
      reported_height = height;
      *out = {X_FRAME_EVENT_RESIZED, 0, 0, width, height};
      return true;
    }
    case Expose:
      *out = {X_FRAME_EVENT_EXPOSED, event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height};
      return true;
    case ClientMessage:
      if (event.xclient.message_type == wm_protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_window)
        out->kind = X_FRAME_EVENT_CLOSE;
      return true;
    case KeyPress:
    case KeyRelease:
      // Passes on only that a key event came, not which key or whether it went down or up.
      out->kind = X_FRAME_EVENT_KEY;
      return true;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) out->kind = X_FRAME_EVENT_DESTROYED;
      return true;
    default:
      return true;
  }
}

// The window's own calls for the program's fullscreen.
void plain_window_place(int32_t* x, int32_t* y) {
  Window child = 0;
  int root_x = 0, root_y = 0;
  // Translating the window's own corner gives its place on the screen even when a manager has put
  // it inside a frame, where its x and y would be relative to that frame.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &root_x, &root_y, &child);
  *x = root_x;
  *y = root_y;
}
void plain_cover_screen() {
  const int screen = DefaultScreen(display);
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                    static_cast<unsigned>(DisplayHeight(display, screen)));
}
void plain_resize(int32_t width, int32_t height) {
  XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
}
void plain_move(int32_t x, int32_t y) { XMoveWindow(display, window, x, y); }
constexpr x_window_placing PLAIN_PLACING = {plain_window_place, plain_cover_screen, plain_resize, plain_move};
}  // namespace

// Returns 0, with the reason in failure, when the colours can't be had; a server that can't be
// reached ends the process instead. Colours are settled before the window is made, because its
// colormap and background pixel depend on them.
unsigned long x_frame_window_open(const x_frame_window_setup& setup, char* failure, size_t room) {
  display = open_x_display();
  if (display == nullptr) end_for_lost_x_server();
  const int screen = DefaultScreen(display);
  visual = DefaultVisual(display, screen);
  depth = DefaultDepth(display, screen);
  at_origin = setup.at_origin;
  const Colormap colormap = choose_colormap(setup);
  if (colormap == None) {
    std::snprintf(failure, room,
                  "no colours to show the screen on display '%s': its %d-bit %s visual has no room for %d colours",
                  x_display_name(), depth, visual_class_name(visual->c_class), setup.colour_count);
    return 0;
  }
  XSetWindowAttributes attributes{};
  // Key 0 is black, so this is the allocated colour closest to black.
  attributes.background_pixel = colormapped ? nearest_pixel[0] : BlackPixel(display, screen);
  attributes.border_pixel = 0;
  attributes.colormap = colormap;
  attributes.event_mask = StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask;
  // at_origin stands for a screen without a window manager here, so its opposite is passed as
  // manager_runs.
  const x_window_place place = x_new_window_place(display, !setup.at_origin, setup.width, setup.height);
  window = XCreateWindow(display, RootWindow(display, screen), place.x, place.y, static_cast<unsigned>(setup.width),
                         static_cast<unsigned>(setup.height), 0, depth, InputOutput, visual,
                         CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  // If no ConfigureNotify comes before the map, the first report carries the size the window was
  // made with.
  reported_width = setup.width;
  reported_height = setup.height;
  XStoreName(display, window, setup.title);
  XSetIconName(display, window, setup.title);
  set_x_window_title(display, window, setup.title);
  set_first_size_hints(setup.width, setup.height);
  XWMHints* hints = XAllocWMHints();
  if (hints != nullptr) {
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(display, window, hints);
    XFree(hints);
  }
  wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // Makes the manager send a message when the user closes the window, which translate turns into
  // X_FRAME_EVENT_CLOSE, instead of cutting the connection.
  XSetWMProtocols(display, window, &wm_delete_window, 1);
  set_x_window_identity(display, window, setup.instance, setup.class_name);
  gc = XCreateGC(display, window, 0, nullptr);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  shared_memory_usable = XShmQueryVersion(display, &major, &minor, &pixmaps) != 0;
  if (colormapped && setup.at_origin && colormap != DefaultColormap(display, screen))
    XInstallColormap(display, colormap);  // no window manager installs it
  // Title, hints, protocols and identity are all in place by now, since a manager reads them when
  // it handles the map request.
  XMapWindow(display, window);
  // The wait asks for attributes and takes no events, so the MapNotify stays queued for
  // x_frame_window_next_event to report the first size.
  x_wait_for_first_map(display, window);
  XFlush(display);
  return window;
}

// The pointer stays valid until a call with another size, which releases the old buffer without
// copying its contents. A width or height of 0 or less just releases it and returns null.
uint32_t* x_frame_window_picture(int32_t width, int32_t height) {
  if (image != nullptr && width == picture_width && height == picture_height) return picture;
  release_picture();
  if (width <= 0 || height <= 0) return nullptr;
  image = shared_memory_usable ? shared_image(width, height) : nullptr;
  // Refused once, refused for good on this connection.
  if (image == nullptr) shared_memory_usable = false;
  if (image == nullptr) image = plain_image(width, height);
  if (image == nullptr) return nullptr;
  picture_is_image = image_holds_picture(image);
  picture = picture_is_image
                ? reinterpret_cast<uint32_t*>(image->data)
                : static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
  if (picture == nullptr) {
    release_picture();
    return nullptr;
  }
  picture_width = width;
  picture_height = height;
  return picture;
}

void x_frame_window_put(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (picture == nullptr) return;
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  // For a picture 640 wide, x = -10 with width 100 has become x = 0 with width 90 above, and x =
  // 600 with width 100 is cut to 40 here. An area wholly outside ends with a size of 0 or less and
  // nothing is sent.
  if (x + width > picture_width) width = picture_width - x;
  if (y + height > picture_height) height = picture_height - y;
  if (width <= 0 || height <= 0) return;
  if (!picture_is_image) convert_area(x, y, width, height);
  if (segment_attached) {
    XShmPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                 False);
    // The next picture is drawn into the same memory: the server must have
    // read this one first.
    XSync(display, False);
  } else {
    XPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // A flush is enough here: XPutImage has copied the pixels into the request, so the caller may
    // draw again at once.
    XFlush(display);
  }
}

bool x_frame_window_next_event(int32_t timeout_ms, x_frame_event* event) {
  // Xlib may already have read events into its own queue, where poll on the socket wouldn't see
  // them, so the queue is checked before sleeping.
  if (XPending(display) == 0) {
    pollfd socket{ConnectionNumber(display), POLLIN, 0};
    poll(&socket, 1, timeout_ms);
    // The socket can wake for data that holds no event, and a signal can end the poll, so false
    // may come before the timeout is over.
    if (XPending(display) == 0) return false;
  }
  XEvent next{};
  XNextEvent(display, &next);
  return translate(next, event);
}

void x_frame_window_resize(int32_t width, int32_t height) {
  // Uses the source recorded by x_frame_window_full_screen, so both must share the one fullscreen
  // record.
  x_resize_leaving_fullscreen(&fullscreen, display, window, width, height, PLAIN_PLACING);
  XFlush(display);
}

void x_frame_window_full_screen() {
  x_enter_fullscreen(&fullscreen, display, window, PLAIN_PLACING);
  XFlush(display);
}

void x_frame_window_fix_size(int32_t width, int32_t height) {
  // Lets the call be made before the window exists, when there is no connection to use either.
  if (window == 0) return;
  set_x_window_one_size(display, window, width, height);
  XFlush(display);
}

// Tells about the current picture: false before the first one is made and after it is released.
bool x_frame_window_shares_memory() { return segment_attached; }

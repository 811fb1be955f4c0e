// A modest dialog: the text's lines at the top, a row of buttons centred
// below, the focus mark a dotted frame inside the focused button. The window
// is a dialog of one size, owned by no window, centred on the screen.
#include "runtime/platform/x_message_box.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/platform/message_box_focus.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_keymap.h"

namespace {
// Core fonts with Unicode indices, from xfonts-base first; a server with
// none of them (only its built-in "fixed", say) shows no box.
constexpr const char* BOX_FONTS[] = {
    "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1",
    "-*-*-medium-r-normal--*-120-*-*-*-*-iso10646-1",
};
constexpr char WINDOW_CLASS[] = "Counting";
constexpr char BACKGROUND_COLOUR[] = "#dcdad5";
constexpr char BUTTON_COLOUR[] = "#f0efed";
constexpr char PRESSED_COLOUR[] = "#c4c2bd";
constexpr char BORDER_COLOUR[] = "#7a7873";

constexpr int MARGIN = 16;
constexpr int LINE_GAP = 2;
constexpr int MIN_TEXT_WIDTH = 200;
// Room beside the title in a manager's title bar (its buttons), so that a
// frame as wide as the box shows the whole title.
constexpr int TITLE_BAR_ROOM = 120;
constexpr int BUTTON_MIN_WIDTH = 80;
constexpr int BUTTON_PADDING_X = 14;
constexpr int BUTTON_PADDING_Y = 6;
constexpr int BUTTON_GAP = 12;
constexpr int FOCUS_MARK_INSET = 3;
// One pixel on, one off: this makes the dotted frame.
constexpr char DASHES[] = {1, 1};
constexpr int MAX_BUTTONS = 2;
constexpr int KEYMAP_BITS = 8;
constexpr uint32_t REPLACEMENT_CODE_POINT = '?';
// An XChar2b holds two bytes, so no larger index can be passed to the server.
constexpr uint32_t LARGEST_GLYPH_INDEX = 0xFFFF;

struct box_button {
  int answer;
  const char* label;
  int x, y, width, height;
};

struct box_colours {
  unsigned long background, button, pressed, border, ink;
};

// The state of one box during one call. The display is borrowed; the window, font and graphics
// context are released by close_box. labels[i] belongs to buttons[i], and only the first
// button_count entries of both are shown.
struct message_box_window {
  Display* display = nullptr;
  Window window = 0;
  XFontStruct* font = nullptr;
  GC gc = nullptr;
  box_colours colours{};
  std::vector<std::vector<XChar2b>> lines;
  std::vector<XChar2b> labels[MAX_BUTTONS];
  box_button buttons[MAX_BUTTONS] = {};
  int button_count = 0;
  int focused = 0;  // the button with the focus mark
  int armed = -1;   // the button the pointer went down on
  int width = 0, height = 0;
  char held_keys[X_KEYMAP_BYTES] = {};  // down when the box got the focus
  Atom protocols = None, delete_window = None;
};

// UTF-8 as font indices; a byte that starts no valid sequence stands for
// itself (Latin-1), code points beyond the fonts' range as '?'.
std::vector<XChar2b> glyph_indices(const char* text, size_t length) {
  std::vector<XChar2b> glyphs;
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = at + length;
  while (at < end) {
    uint32_t code = *at;
    int more = 0;  // continuation bytes the lead byte announces
    // 0xC0, 0xC1 and bytes from 0xF5 up never lead a UTF-8 sequence, so they keep more at 0 and
    // pass through as single bytes.
    if (code >= 0xC2 && code < 0xE0) more = 1;
    if (code >= 0xE0 && code < 0xF0) more = 2;
    if (code >= 0xF0 && code < 0xF5) more = 3;
    // The lead byte and all its continuation bytes must lie before end; a sequence cut short is
    // taken byte by byte.
    if (more > 0 && end - at > more) {
      // The mask keeps the lead byte's payload bits. For E2 82 AC, more is 2 and the mask 0x0F, so
      // value goes from 0x2 to 0x82 to 0x20AC.
      uint32_t value = code & (0x3Fu >> more);
      bool valid = true;
      for (int i = 1; i <= more && valid; ++i) {
        valid = (at[i] & 0xC0) == 0x80;
        value = value << 6 | (at[i] & 0x3Fu);
      }
      if (valid) {
        code = value;
        at += more;
      }
    }
    // Steps over the lead byte or the single byte; the continuation bytes of a valid sequence were
    // skipped above.
    ++at;
    if (code > LARGEST_GLYPH_INDEX) code = REPLACEMENT_CODE_POINT;
    // High byte first: 0x20AC becomes 0x20, 0xAC.
    glyphs.push_back({static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)});
  }
  return glyphs;
}

// The text's lines: LF, CR and CR LF each end one.
std::vector<std::vector<XChar2b>> text_lines(const char* text) {
  std::vector<std::vector<XChar2b>> lines;
  const char* start = text;
  // The loop has no end condition because the closing null must still end a line. Empty text
  // therefore gives one empty line, and "a\n" gives two, the second empty.
  for (const char* at = text;; ++at) {
    if (*at != '\0' && *at != '\n' && *at != '\r') continue;
    lines.push_back(glyph_indices(start, static_cast<size_t>(at - start)));
    if (*at == '\0') break;
    if (*at == '\r' && at[1] == '\n') ++at;
    start = at + 1;
  }
  return lines;
}

int text_width(XFontStruct* font, const std::vector<XChar2b>& glyphs) {
  return XTextWidth16(font, glyphs.data(), static_cast<int>(glyphs.size()));
}

int line_height(XFontStruct* font) { return font->ascent + font->descent + LINE_GAP; }

// shown is the nearest colour the screen can display, and its pixel value is what drawing needs.
// The fallback serves when the colour cannot be allocated, as with a full colour map.
unsigned long colour(Display* display, const char* name, unsigned long otherwise) {
  XColor exact{}, shown{};
  if (XAllocNamedColor(display, DefaultColormap(display, DefaultScreen(display)), name, &shown, &exact) == 0)
    return otherwise;
  return shown.pixel;
}

// Tries the names in order and keeps the first that loads. The caller owns the font.
XFontStruct* load_box_font(Display* display) {
  for (const char* name : BOX_FONTS)
    if (XFontStruct* font = XLoadQueryFont(display, name); font != nullptr) return font;
  return nullptr;
}

// The buttons in a row, centred under the text, and the window's size.
void lay_out(message_box_window& box, const char* caption) {
  XFontStruct* font = box.font;
  const std::vector<XChar2b> title = glyph_indices(caption, std::strlen(caption));
  // The title is measured in the box's own font, which only estimates the width a manager needs. A
  // title of 90 pixels asks for 210, more than the minimum of 200.
  int text_width_px = std::max(MIN_TEXT_WIDTH, text_width(font, title) + TITLE_BAR_ROOM);
  for (const std::vector<XChar2b>& line : box.lines) text_width_px = std::max(text_width_px, text_width(font, line));
  const int button_height = font->ascent + font->descent + 2 * BUTTON_PADDING_Y;
  int row_width = 0;
  for (int i = 0; i < box.button_count; ++i) {
    box.labels[i] = glyph_indices(box.buttons[i].label, std::strlen(box.buttons[i].label));
    // A label 20 pixels wide needs 48 with its padding and gets the minimum of 80; one of 60 gets
    // 88.
    box.buttons[i].width = std::max(BUTTON_MIN_WIDTH, text_width(font, box.labels[i]) + 2 * BUTTON_PADDING_X);
    box.buttons[i].height = button_height;
    // The gap counts only between buttons: two of 80 make a row of 172.
    row_width += box.buttons[i].width + (i > 0 ? BUTTON_GAP : 0);
  }
  const int screen = DefaultScreen(box.display);
  const int inner = std::max(text_width_px, row_width);
  // A box never exceeds the screen; text that is wider is cut at the window's edge.
  box.width = std::min(inner + 2 * MARGIN, DisplayWidth(box.display, screen));
  const int text_height = static_cast<int>(box.lines.size()) * line_height(font);
  box.height = std::min(MARGIN + text_height + MARGIN + button_height + MARGIN, DisplayHeight(box.display, screen));
  // With a width of 232 and a row of 172 the first button starts at 30 and the second at 30 + 80 +
  // 12 = 122.
  int x = (box.width - row_width) / 2;
  for (int i = 0; i < box.button_count; ++i) {
    box.buttons[i].x = x;
    // Measured from the bottom edge, so the buttons stay inside the window even when its height
    // was cut to the screen's.
    box.buttons[i].y = box.height - MARGIN - button_height;
    x += box.buttons[i].width + BUTTON_GAP;
  }
}

void draw_button(const message_box_window& box, int index) {
  Display* display = box.display;
  const box_button& button = box.buttons[index];
  XSetForeground(display, box.gc, index == box.armed ? box.colours.pressed : box.colours.button);
  XFillRectangle(display, box.window, box.gc, button.x, button.y, static_cast<unsigned>(button.width),
                 static_cast<unsigned>(button.height));
  XSetForeground(display, box.gc, box.colours.border);
  // XDrawRectangle covers one pixel more than the width and height it is given, hence the - 1: a
  // button 80 wide gets its border on pixels 0 and 79.
  XDrawRectangle(display, box.window, box.gc, button.x, button.y, static_cast<unsigned>(button.width - 1),
                 static_cast<unsigned>(button.height - 1));
  XSetForeground(display, box.gc, box.colours.ink);
  const std::vector<XChar2b>& label = box.labels[index];
  const int label_x = button.x + (button.width - text_width(box.font, label)) / 2;
  // Text is placed by its baseline, so the ascent is added to the top padding.
  const int label_y = button.y + BUTTON_PADDING_Y + box.font->ascent;
  XDrawString16(display, box.window, box.gc, label_x, label_y, label.data(), static_cast<int>(label.size()));
  if (index != box.focused) return;
  XSetLineAttributes(display, box.gc, 0, LineOnOffDash, CapButt, JoinMiter);
  // Three pixels stay free on each side: in a button 80 wide the mark gets width 73 and runs from
  // pixel 3 to pixel 76.
  XDrawRectangle(display, box.window, box.gc, button.x + FOCUS_MARK_INSET, button.y + FOCUS_MARK_INSET,
                 static_cast<unsigned>(button.width - 2 * FOCUS_MARK_INSET - 1),
                 static_cast<unsigned>(button.height - 2 * FOCUS_MARK_INSET - 1));
  // The graphics context is shared by all drawing, so the solid line must come back before the
  // next border is drawn.
  XSetLineAttributes(display, box.gc, 0, LineSolid, CapButt, JoinMiter);
}

void draw(const message_box_window& box) {
  XClearWindow(box.display, box.window);
  XSetForeground(box.display, box.gc, box.colours.ink);
  int y = MARGIN + box.font->ascent;
  for (const std::vector<XChar2b>& line : box.lines) {
    XDrawString16(box.display, box.window, box.gc, MARGIN, y, line.data(), static_cast<int>(line.size()));
    y += line_height(box.font);
  }
  // Drawn after the text, so the buttons stay whole where a box cut to the screen's height makes
  // the two overlap.
  for (int i = 0; i < box.button_count; ++i) draw_button(box, i);
}

void set_atom_property(Display* display, Window window, const char* property, const char* value) {
  const Atom atom = XInternAtom(display, value, False);
  // Xlib takes format 32 data as an array of long, whatever the size of a long; an Atom is an
  // unsigned long and fits.
  XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atom), 1);
}

bool is_ascii(const char* text) {
  for (const char* at = text; *at != '\0'; ++at)
    if (static_cast<unsigned char>(*at) >= 0x80) return false;
  return true;
}

// The title (WM_NAME as STRING when it is ASCII, else UTF8_STRING, and
// _NET_WM_NAME), the class, the one size, the dialog type, kept above other
// windows, and the close button as a message.
void describe_window(message_box_window& box, const char* caption) {
  Display* display = box.display;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XTextProperty name{};
  name.value = reinterpret_cast<unsigned char*>(const_cast<char*>(caption));
  name.encoding = is_ascii(caption) ? XA_STRING : utf8;
  name.format = 8;
  name.nitems = std::strlen(caption);
  XSizeHints* size = XAllocSizeHints();
  // Equal minimum and maximum sizes tell a window manager that the box cannot be resized.
  size->flags = PPosition | PSize | PMinSize | PMaxSize;
  size->min_width = size->max_width = size->width = box.width;
  size->min_height = size->max_height = size->height = box.height;
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = NormalState;
  XClassHint* class_hint = XAllocClassHint();
  class_hint->res_name = program_invocation_short_name;
  class_hint->res_class = const_cast<char*>(WINDOW_CLASS);
  XSetWMProperties(display, box.window, &name, &name, nullptr, 0, size, hints, class_hint);
  XFree(size);
  XFree(hints);
  XFree(class_hint);
  XChangeProperty(display, box.window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption), static_cast<int>(std::strlen(caption)));
  // Must be a long, not a pid_t, because Xlib reads format 32 data as longs.
  const long pid = getpid();
  XChangeProperty(display, box.window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  set_atom_property(display, box.window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
  // Set while the window is still unmapped: a manager reads the initial state from this property
  // when the window is mapped.
  set_atom_property(display, box.window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
  box.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  box.delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // Without this a manager may close the window by cutting the connection, which belongs to the
  // caller.
  XSetWMProtocols(display, box.window, &box.delete_window, 1);
}

bool create_window(message_box_window& box, const char* caption) {
  Display* display = box.display;
  const int screen = DefaultScreen(display);
  box.colours.ink = BlackPixel(display, screen);
  const unsigned long white = WhitePixel(display, screen);
  box.colours.background = colour(display, BACKGROUND_COLOUR, white);
  box.colours.button = colour(display, BUTTON_COLOUR, white);
  box.colours.pressed = colour(display, PRESSED_COLOUR, white);
  box.colours.border = colour(display, BORDER_COLOUR, box.colours.ink);
  // Needs the font and fills in the size that the centring, the window and its size hints use.
  lay_out(box, caption);
  const int x = (DisplayWidth(display, screen) - box.width) / 2;
  const int y = (DisplayHeight(display, screen) - box.height) / 2;
  box.window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(box.width),
                                   static_cast<unsigned>(box.height), 0, box.colours.border, box.colours.background);
  // At this point gc is still null, which close_box allows for.
  if (box.window == 0) return false;
  // Selected before the window is mapped, so that the first MapNotify and Expose are not missed.
  // PropertyChangeMask is there for server_time_now.
  XSelectInput(display, box.window,
               ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   StructureNotifyMask | PropertyChangeMask | FocusChangeMask | KeymapStateMask |
                   VisibilityChangeMask);
  describe_window(box, caption);
  box.gc = XCreateGC(display, box.window, 0, nullptr);
  XSetFont(display, box.gc, box.font->fid);
  XSetDashes(display, box.gc, 0, DASHES, sizeof DASHES);
  return true;
}

// The server's time now: a property change reports it.
Time server_time_now(message_box_window& box) {
  const Atom stamp = XInternAtom(box.display, "_COUNTING_BOX_TIME", False);
  // Appending nothing leaves the property's contents alone but still makes the server send a
  // PropertyNotify with its time.
  XChangeProperty(box.display, box.window, stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  XEvent event;
  for (;;) {
    // Takes only property events of this window from the queue; others stay there in order.
    // Changes made by describe_window may be reported first and are passed over.
    XWindowEvent(box.display, box.window, PropertyChangeMask, &event);
    if (event.xproperty.atom == stamp) return event.xproperty.time;
  }
}

int button_at(const message_box_window& box, int x, int y) {
  // The right and bottom edges are outside: a button at 30 with width 80 takes x from 30 to 109.
  for (int i = 0; i < box.button_count; ++i) {
    const box_button& b = box.buttons[i];
    if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return i;
  }
  return -1;
}

bool held_since_focus(const message_box_window& box, unsigned keycode) {
  return x_keycode_down(box.held_keys, static_cast<int>(keycode));
}

void forget_held_key(message_box_window& box, unsigned keycode) {
  // Clears the key's bit on release, so that its next press counts as a new one.
  box.held_keys[keycode / KEYMAP_BITS] &= static_cast<char>(~(1 << (keycode % KEYMAP_BITS)));
}

// The button a key press answers; -1 none (the focus mark may have moved).
int key_answer(message_box_window& box, XKeyEvent& event) {
  if (held_since_focus(box, event.keycode)) return -1;  // a repeat of a key held before
  KeySym keysym = NoSymbol;
  char text[1];
  // The buffer length is 0 because only the keysym is wanted. Unlike x_first_keysym this applies
  // the modifiers, so Shift with Tab can arrive as XK_ISO_Left_Tab.
  XLookupString(&event, text, 0, &keysym, nullptr);
  const int last = box.button_count - 1;
  switch (keysym) {
    case XK_Return:
    case XK_KP_Enter: return 0;
    case XK_Escape: return last;
    case XK_space:
    case XK_KP_Space: return box.focused;
    case XK_Tab:
    case XK_Right:
    case XK_Down: box.focused = (box.focused + 1) % box.button_count; break;
    case XK_ISO_Left_Tab:
    case XK_Left:
    // Adding last steps back by one without going negative: with two buttons, 0 becomes (0 + 1) %
    // 2 = 1. With one button the mark stays at 0.
    case XK_Up: box.focused = (box.focused + last) % box.button_count; break;
    default: return -1;
  }
  // Reached only by the keys that move the mark; the others have returned.
  draw(box);
  return -1;
}

// Waits for the answer; the button's index and the server time it came.
int wait_for_answer(message_box_window& box, Time* when) {
  // Holds a meaningful window only once took_focus is true. That flag also keeps a later MapNotify
  // from overwriting it.
  Window focus_before = None;
  bool took_focus = false;
  for (;;) {
    XEvent event;
    XNextEvent(box.display, &event);
    // Only the box's window (a KeymapNotify names the window of the focus
    // change before it).
    if (event.type != KeymapNotify && event.xany.window != box.window) continue;
    int answer = -1;
    switch (event.type) {
      case Expose:
        // count is the number of Expose events still to follow, so a run of them causes one full
        // redraw, at its end.
        if (event.xexpose.count == 0) draw(box);
        break;
      case MapNotify:
        if (!took_focus) took_focus = take_focus_without_manager(box.display, box.window, &focus_before);
        break;
      case VisibilityNotify:
        // A window mapped or raised over the box (the program's own, coming
        // up after it): where no manager keeps the box above, it does.
        if (event.xvisibility.state != VisibilityUnobscured) raise_without_manager(box.display, box.window);
        break;
      // Replaces the earlier snapshot, so a key already down when the box gains the focus is
      // ignored by key_answer until forget_held_key clears it.
      case KeymapNotify:
        // Key codes 8 and up: the first byte (codes 0-7, never keys) is not sent.
        std::memcpy(box.held_keys + 1, event.xkeymap.key_vector + 1, sizeof box.held_keys - 1);
        break;
      case KeyPress:
        // The time is stored even for a press that answers nothing; it is read only once there is
        // an answer.
        answer = key_answer(box, event.xkey);
        *when = event.xkey.time;
        break;
      case KeyRelease: forget_held_key(box, event.xkey.keycode); break;
      case ButtonPress:
        if (event.xbutton.button != Button1) break;
        // A press beside the buttons gives -1, which arms nothing and makes the release below do
        // nothing.
        box.armed = button_at(box, event.xbutton.x, event.xbutton.y);
        draw(box);
        break;
      case ButtonRelease:
        if (event.xbutton.button != Button1 || box.armed < 0) break;
        // The release must fall on the button that was pressed; moving off it first cancels the
        // click. The server's pointer grab during a press delivers the release even outside the
        // window.
        if (button_at(box, event.xbutton.x, event.xbutton.y) == box.armed) answer = box.armed;
        // Reset before drawing, so that the button no longer shows as pressed.
        box.armed = -1;
        draw(box);
        *when = event.xbutton.time;
        break;
      case ClientMessage:
        // WM_PROTOCOLS messages carry the protocol in data.l[0] and a server time in data.l[1], so
        // both the type and the protocol are compared.
        if (event.xclient.message_type == box.protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == box.delete_window) {
          answer = box.button_count - 1;
          *when = static_cast<Time>(event.xclient.data.l[1]);
        }
        break;
      default: break;
    }
    if (answer < 0) continue;
    // A close message can carry CurrentTime, which is 0 and would read as no time in the result,
    // so the server is asked for a real one.
    if (*when == CurrentTime) *when = server_time_now(box);
    // Done while the window still exists; close_box destroys it afterwards.
    if (took_focus) give_focus_back(box.display, box.window, focus_before);
    return answer;
  }
}

// Copes with a box whose window or graphics context was never made, but the font must be loaded.
void close_box(message_box_window& box) {
  if (box.gc != nullptr) XFreeGC(box.display, box.gc);
  if (box.window != 0) XDestroyWindow(box.display, box.window);
  XFreeFont(box.display, box.font);
  // Discarding covers the whole connection: events queued for the caller's other windows go too.
  XSync(box.display, True);  // the server is still there; nothing of the box is left queued
}
}  // namespace

x_box_answer show_x_message_box(Display* display, const char* text, const char* caption, uint32_t style) {
  message_box_window box;
  box.display = display;
  box.font = load_box_font(display);
  // Returns before close_box, which frees the font without testing it.
  if (box.font == nullptr) return {0, 0};
  const bool yes_no = (style & MB_YESNO) == MB_YESNO;
  box.button_count = yes_no ? 2 : 1;
  box.buttons[0] = {yes_no ? IDYES : IDOK, yes_no ? "Yes" : "OK", 0, 0, 0, 0};
  // Filled in for an OK box too, where button_count of 1 keeps it from being laid out, drawn or
  // chosen.
  box.buttons[1] = {IDNO, "No", 0, 0, 0, 0};
  box.lines = text_lines(text != nullptr ? text : "");
  Bool detectable = False;
  // With this a held key repeats as presses alone. Otherwise each repeat would also send a
  // release, forget_held_key would take the key as let go, and the next repeat of a held Enter
  // would answer the box.
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  x_box_answer answer{0, 0};
  if (create_window(box, caption != nullptr ? caption : "")) {
    XMapRaised(display, box.window);
    Time when = CurrentTime;
    const int index = wait_for_answer(box, &when);
    // Server times are 32 bits wide in the X protocol, though Time is an unsigned long.
    answer = {box.buttons[index].answer, static_cast<uint32_t>(when)};
  }
  close_box(box);
  return answer;
}

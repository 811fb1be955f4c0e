// A key is identified at its press and at each repeat, from its key code:
// the release goes out as what the last press or repeat was, so a key
// pressed as "A" is released as "A" after Shift went up, and a repeat that
// Shift turned into "A" is released as "A".
#include "runtime/platform/x_key_events.h"

#include <GL/freeglut.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>

#include "runtime/platform/message_box_state.h"
#include "runtime/platform/x_connection.h"
#include "runtime/platform/x_lock_states.h"

namespace {
constexpr int KEYCODE_LIMIT = X_KEYMAP_KEYS;
constexpr int LOOKUP_TEXT_LENGTH = 8;
constexpr unsigned char DELETE_CHARACTER = 127;
constexpr unsigned char TAB_CHARACTER = 9;

enum class key_kind : uint8_t { none, character, special, pause, break_key };

// What a key's press went out as.
struct delivered_key {
  key_kind kind;
  int value;  // the character or the special-key number
};

struct key_watch {
  Display* display = nullptr;
  unsigned long window = 0;
  x_key_callbacks callbacks{};
  bool detectable_repeat = false;
  delivered_key pressed[KEYCODE_LIMIT] = {};  // by key code; kind none when up
  // The lock states' change events come on this connection in order with
  // the keys.
  x_lock_watch locks;
  bool locks_reported = false;
  lock_key_state reported_locks{};
};
key_watch watch;  // window thread only

struct special_keysym {
  KeySym keysym;
  int key;
};
// Keys without a character. The keypad's cursor keys (Num Lock off) are the
// cursor keys.
constexpr special_keysym SPECIAL_KEYSYMS[] = {
    {XK_F1, GLUT_KEY_F1},         {XK_F2, GLUT_KEY_F2},          {XK_F3, GLUT_KEY_F3},
    {XK_F4, GLUT_KEY_F4},         {XK_F5, GLUT_KEY_F5},          {XK_F6, GLUT_KEY_F6},
    {XK_F7, GLUT_KEY_F7},         {XK_F8, GLUT_KEY_F8},          {XK_F9, GLUT_KEY_F9},
    {XK_F10, GLUT_KEY_F10},       {XK_F11, GLUT_KEY_F11},        {XK_F12, GLUT_KEY_F12},
    {XK_Left, GLUT_KEY_LEFT},     {XK_KP_Left, GLUT_KEY_LEFT},   {XK_Up, GLUT_KEY_UP},
    {XK_KP_Up, GLUT_KEY_UP},      {XK_Right, GLUT_KEY_RIGHT},    {XK_KP_Right, GLUT_KEY_RIGHT},
    {XK_Down, GLUT_KEY_DOWN},     {XK_KP_Down, GLUT_KEY_DOWN},   {XK_Prior, GLUT_KEY_PAGE_UP},
    {XK_KP_Prior, GLUT_KEY_PAGE_UP}, {XK_Next, GLUT_KEY_PAGE_DOWN}, {XK_KP_Next, GLUT_KEY_PAGE_DOWN},
    {XK_Home, GLUT_KEY_HOME},     {XK_KP_Home, GLUT_KEY_HOME},   {XK_End, GLUT_KEY_END},
    {XK_KP_End, GLUT_KEY_END},    {XK_Insert, GLUT_KEY_INSERT},  {XK_KP_Insert, GLUT_KEY_INSERT},
};
// The modifier keys, known by the first keysym of their key whatever else is
// held (Shift+Alt_L is Meta_L); x_modifier_keys_down reads the key map by
// the same rule.
constexpr special_keysym MODIFIER_KEYSYMS[] = {
    {XK_Shift_L, GLUT_KEY_SHIFT_L}, {XK_Shift_R, GLUT_KEY_SHIFT_R}, {XK_Control_L, GLUT_KEY_CTRL_L},
    {XK_Control_R, GLUT_KEY_CTRL_R}, {XK_Alt_L, GLUT_KEY_ALT_L},     {XK_Alt_R, GLUT_KEY_ALT_R},
};

template <size_t N>
int special_of(const special_keysym (&table)[N], KeySym keysym) {
  for (const special_keysym& entry : table)
    if (entry.keysym == keysym) return entry.key;
  return 0;
}

KeySym first_keysym(const XKeyEvent& event, int level) {
  if (level == 0) return x_first_keysym(event.display, static_cast<int>(event.keycode));
  return XkbKeycodeToKeysym(event.display, static_cast<KeyCode>(event.keycode), 0, level);
}

// The key's identity as its press goes out.
delivered_key identify(const XKeyEvent& event) {
  const KeySym plain = first_keysym(event, 0);
  if (plain == XK_Pause || plain == XK_Break || first_keysym(event, 1) == XK_Break) {
    const bool is_break = plain == XK_Break || (event.state & ControlMask) != 0;
    return {is_break ? key_kind::break_key : key_kind::pause, 0};
  }
  if (const int modifier = special_of(MODIFIER_KEYSYMS, plain); modifier != 0) return {key_kind::special, modifier};
  // The keysym as if Ctrl were up, which would turn the character into a
  // control character (Ctrl+2 into 0, Ctrl+[ into 27). With Ctrl, Caps Lock
  // does not change a letter's case either: Shift alone decides it.
  XKeyEvent without_ctrl = event;
  if ((without_ctrl.state & ControlMask) != 0) without_ctrl.state &= ~(ControlMask | LockMask);
  char text[LOOKUP_TEXT_LENGTH] = {};
  KeySym keysym = NoSymbol;
  const int length = XLookupString(&without_ctrl, text, sizeof text, &keysym, nullptr);
  if (length == 1) return {key_kind::character, static_cast<unsigned char>(text[0])};
  if (keysym == XK_ISO_Left_Tab) return {key_kind::character, TAB_CHARACTER};  // Shift+Tab
  if (keysym == XK_KP_Delete) return {key_kind::character, DELETE_CHARACTER};
  if (const int special = special_of(SPECIAL_KEYSYMS, keysym); special != 0) return {key_kind::special, special};
  return {key_kind::none, 0};
}

void deliver(const delivered_key& key, int down) {
  const x_key_callbacks& to = watch.callbacks;
  switch (key.kind) {
    case key_kind::character: to.character(static_cast<unsigned char>(key.value), down); break;
    case key_kind::special: to.special(key.value, down); break;
    case key_kind::pause: to.pause(0, down); break;
    case key_kind::break_key: to.pause(1, down); break;
    case key_kind::none: break;
  }
}

bool same_key(const delivered_key& a, const delivered_key& b) { return a.kind == b.kind && a.value == b.value; }

// True when a key other than keycode is down as key. What two keys give
// (left Ctrl and Caps Lock made a Ctrl, Enter and keypad Enter) stays held
// until the last of them goes up, and is released once.
bool held_by_another_key(int keycode, const delivered_key& key) {
  if (key.kind == key_kind::none) return false;
  for (int other = 0; other < KEYCODE_LIMIT; ++other)
    if (other != keycode && same_key(watch.pressed[other], key)) return true;
  return false;
}

// The key code goes up: the key goes out released unless another key still
// holds what it was.
void release_keycode(int keycode) {
  const delivered_key released = watch.pressed[keycode];
  watch.pressed[keycode] = {key_kind::none, 0};
  if (!held_by_another_key(keycode, released)) deliver(released, 0);
}

// False when the press must wait for a box's answer: it stays first in the
// queue. Keys typed while a message box is open, before its answer, type
// nothing: no press and no repeat goes out. The modifier keys still go down
// and up, so the held keys stay true.
bool key_pressed(const XKeyEvent& event) {
  const int keycode = static_cast<int>(event.keycode % KEYCODE_LIMIT);
  delivered_key& pressed = watch.pressed[keycode];
  if (const key_under_box under_box = key_under_box_at(static_cast<uint32_t>(event.time));
      under_box != key_under_box::typed) {
    if (pressed.kind != key_kind::none) return true;  // a repeat of a key held since before: dropped
    const delivered_key key = identify(event);
    if (key.kind != key_kind::special || special_of(MODIFIER_KEYSYMS, first_keysym(event, 0)) == 0)
      return under_box == key_under_box::dropped;
    pressed = key;
  } else if (pressed.kind == key_kind::none) {
    pressed = identify(event);
  } else if (pressed.kind == key_kind::character || pressed.kind == key_kind::special) {
    // A repeat is what the key is now: Shift may have gone down or up (Ctrl
    // changes no key, and Pause stays Pause).
    const delivered_key now = identify(event);
    if (!same_key(now, pressed)) {
      if (!held_by_another_key(keycode, pressed)) deliver(pressed, X_KEY_MOVED);
      pressed = now;
    }
  }
  deliver(pressed, 1);
  return true;
}

void key_released(const XKeyEvent& event) {
  const int keycode = static_cast<int>(event.keycode % KEYCODE_LIMIT);
  if (watch.pressed[keycode].kind != key_kind::none) {
    release_keycode(keycode);
    return;
  }
  // A modifier may be held without a press seen here (it went down while
  // the focus was elsewhere): its release still counts. Other keys that
  // went down elsewhere were never typed here.
  const delivered_key modifier = {key_kind::special, special_of(MODIFIER_KEYSYMS, first_keysym(event, 0))};
  if (modifier.value != 0 && !held_by_another_key(keycode, modifier)) deliver(modifier, 0);
}

// Without detectable repeats the server reports a held key as a release and
// a press with the same time; the release is dropped.
bool is_repeat_release(const XKeyEvent& event) {
  if (watch.detectable_repeat || XEventsQueued(watch.display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(watch.display, &next);
  return next.type == KeyPress && next.xkey.keycode == event.keycode && next.xkey.time == event.time;
}

// The first key event of each key code among the events the server sent
// before request `read` (the key map read), after the event being handled.
struct key_events_since {
  unsigned long read;
  x_key_event_after first[KEYCODE_LIMIT];
};

// Looks at each waiting event and takes none.
Bool note_key_event(Display*, XEvent* event, XPointer argument) {
  key_events_since& since = *reinterpret_cast<key_events_since*>(argument);
  const bool before_read = static_cast<long>(since.read - event->xany.serial) > 0;
  if ((event->type == KeyPress || event->type == KeyRelease) && event->xkey.window == watch.window && before_read) {
    x_key_event_after& first = since.first[event->xkey.keycode % KEYCODE_LIMIT];
    if (first == x_key_event_after::none)
      first = event->type == KeyPress ? x_key_event_after::press : x_key_event_after::release;
  }
  return False;
}

// The key map as it was at the event being handled. The server answers the
// read after the key events it sent since, which wait behind that event:
// keys they press or release must change with them, in their place, not at
// this event as well (a Shift pressed just after the focus came would be
// pressed twice, one released just after it went released twice).
void read_keymap_at_event(char keys[X_KEYMAP_BYTES]) {
  key_events_since since{};
  since.read = NextRequest(watch.display);
  XQueryKeymap(watch.display, keys);
  XEvent unused;
  XCheckIfEvent(watch.display, &unused, note_key_event, reinterpret_cast<XPointer>(&since));
  bool held[KEYCODE_LIMIT] = {};
  for (int keycode = 0; keycode < KEYCODE_LIMIT; ++keycode) held[keycode] = watch.pressed[keycode].kind != key_kind::none;
  x_keymap_at_event(keys, since.first, held);
}

// Keys released while another window had the focus go up now; then the
// window layer hears which modifier keys are down. When the window layer
// holds them (the focus came, or at the first look, after start-up pressed
// the keys down then), the modifier keys down are counted as down here too,
// so a second key on the same modifier is released only after both.
void keyboard_changed(int focused, bool first) {
  char keys[X_KEYMAP_BYTES] = {};
  read_keymap_at_event(keys);
  for (int keycode = 0; keycode < KEYCODE_LIMIT; ++keycode) {
    if (watch.pressed[keycode].kind != key_kind::none && !x_keycode_down(keys, keycode)) release_keycode(keycode);
  }
  if (focused != 0 || first) {
    for (int keycode = 0; keycode < KEYCODE_LIMIT; ++keycode) {
      delivered_key& pressed = watch.pressed[keycode];
      if (pressed.kind != key_kind::none || !x_keycode_down(keys, keycode)) continue;
      const int modifier = special_of(MODIFIER_KEYSYMS, x_first_keysym(watch.display, keycode));
      if (modifier != 0) pressed = {key_kind::special, modifier};
    }
  }
  watch.callbacks.focus(x_modifier_keys_down(watch.display, keys), focused);
}

// The lock states go out first when the window is watched, then when one
// changes (the lights change with the layout group too).
void report_locks() {
  if (watch.callbacks.locks == nullptr) return;
  lock_key_state state{};
  x_lock_states(watch.locks, &state);
  const lock_key_state& last = watch.reported_locks;
  if (watch.locks_reported && state.caps_lock == last.caps_lock && state.num_lock == last.num_lock &&
      state.scroll_lock == last.scroll_lock)
    return;
  watch.locks_reported = true;
  watch.reported_locks = state;
  watch.callbacks.locks(state);
}

void read_key_events() {
  while (XPending(watch.display) > 0) {
    XEvent event;
    XNextEvent(watch.display, &event);
    switch (event.type) {
      case DestroyNotify:
        if (event.xdestroywindow.window == watch.window) x_window_destroyed();
        break;
      case FocusIn: keyboard_changed(1, false); break;
      case FocusOut: keyboard_changed(0, false); break;
      case KeyPress:
        if (key_pressed(event.xkey)) break;
        XPutBackEvent(watch.display, &event);  // it and what came after wait for the box's answer
        return;
      case KeyRelease:
        if (!is_repeat_release(event.xkey)) key_released(event.xkey);
        break;
      default:
        if (x_lock_event(watch.display, &watch.locks, event)) report_locks();
        break;
    }
  }
}
}  // namespace

x_key_watch watch_x_key_events(unsigned long window, const x_key_callbacks& callbacks, bool detectable_repeat) {
  Display* display = open_x_display();
  if (display == nullptr || window == 0) return x_key_watch::failed;
  watch = key_watch{};
  watch.display = display;
  watch.window = window;
  watch.callbacks = callbacks;
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, detectable_repeat ? True : False, &supported);
  watch.detectable_repeat = detectable_repeat && supported == True;
  // Key and focus events go to every client that selects them on the window;
  // so does its destruction, which freeglut does not act on.
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
  // The lock states from now on: their changes as events, after the states
  // as they are now.
  if (x_watch_lock_states(display, &watch.locks)) report_locks();
  // Keys that went up since start-up read the key map, before any focus.
  keyboard_changed(0, true);
  XFlush(display);
  return watch.detectable_repeat ? x_key_watch::detectable_repeat : x_key_watch::repeats_as_releases;
}

void poll_x_key_events() {
  if (watch.display == nullptr) return;
  if ((message_box_state.load() & BOX_ANSWERED_UNREAD) != 0) {
    // A box was answered: every event the server sent before now (one round
    // trip) is read while the keys typed before the answer are dropped.
    XSync(watch.display, False);
    read_key_events();
    message_box_state.fetch_and(~BOX_ANSWERED_UNREAD);
  }
  read_key_events();
}

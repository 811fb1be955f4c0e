/*
 * Keeps an x_lock_watch in step with the server and derives the three lock flags from it.
 * x_watch_lock_states comes first: it selects the events, finds which modifiers or lights to look
 * at and reads their present state. After that x_lock_event copies new values out of the events,
 * or searches and reads again when the key map changed. x_lock_states works from the stored fields
 * alone and asks the server nothing.
 */
#include "runtime/platform/x_lock_states.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {
// After one of these the modifier bindings and light numbers found earlier may no longer hold.
constexpr unsigned long KEY_MAP_EVENTS =
    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbIndicatorMapNotifyMask | XkbNamesNotifyMask;
constexpr unsigned long LOCK_EVENTS = KEY_MAP_EVENTS | XkbIndicatorStateNotifyMask;

// The real modifiers the virtual modifier named name stands for; 0 when the
// map has no such modifier or binds it to none.
unsigned real_mods_of(Display* display, XkbDescPtr xkb, const char* name) {
  const Atom atom = XInternAtom(display, name, False);
  for (int i = 0; i < XkbNumVirtualMods; ++i) {
    if (xkb->names->vmods[i] != atom) continue;
    unsigned real = 0;
    if (!XkbVirtualModsToReal(xkb, 1u << i, &real)) return 0;
    return real;
  }
  return 0;
}

// The light named name, unless it shows the layout group; -1 none.
int own_light(Display* display, XkbDescPtr xkb, const char* name) {
  const Atom atom = XInternAtom(display, name, False);
  for (int i = 0; i < XkbNumIndicators; ++i) {
    if (xkb->names->indicators[i] != atom) continue;
    const XkbIndicatorMapRec& map = xkb->indicators->maps[i];
    // The layout group drives a light only when both fields are set. The search ends at the first
    // light of that name either way.
    return map.which_groups != 0 && map.groups != 0 ? -1 : i;
  }
  return -1;
}

// Where each lock state comes from in the key map as it is now.
void find_lock_sources(Display* display, x_lock_watch* watch) {
  // Cleared first, so that a request that fails leaves a lock without a source, and so off,
  // instead of with one from the old key map.
  watch->num_mods = 0;
  watch->scroll_mods = 0;
  watch->num_light = -1;
  watch->scroll_light = -1;
  XkbDescPtr xkb = XkbGetMap(display, XkbVirtualModsMask, XkbUseCoreKbd);
  if (xkb == nullptr) return;
  if (XkbGetNames(display, XkbVirtualModNamesMask | XkbIndicatorNamesMask, xkb) == Success &&
      XkbGetIndicatorMap(display, XkbAllIndicatorsMask, xkb) == Success) {
    watch->num_mods = real_mods_of(display, xkb, "NumLock");
    watch->scroll_mods = real_mods_of(display, xkb, "ScrollLock");
    // A light is looked up only for an unbound modifier, so a lock never has two sources at once.
    if (watch->num_mods == 0) watch->num_light = own_light(display, xkb, "Num Lock");
    if (watch->scroll_mods == 0) watch->scroll_light = own_light(display, xkb, "Scroll Lock");
  }
  XkbFreeKeyboard(xkb, 0, True);
}

void read_lock_states_now(Display* display, x_lock_watch* watch) {
  XkbStateRec state{};
  // When the request fails, the value last heard stays.
  if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) watch->locked_mods = state.locked_mods;
  unsigned lights = 0;
  if (XkbGetIndicatorState(display, XkbUseCoreKbd, &lights) == Success) watch->lights = lights;
}

// Every bit of mods must be locked: mods 0x10 with locked 0x12 is on. The test for 0 is needed
// because an empty mask would match anything.
bool on(unsigned mods, unsigned locked) { return mods != 0 && (locked & mods) == mods; }
bool light_on(unsigned lights, int light) { return light >= 0 && (lights >> light & 1u) != 0; }
}  // namespace

bool x_watch_lock_states(Display* display, x_lock_watch* watch) {
  *watch = x_lock_watch{};
  int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &watch->xkb_event_base, &error_base, &major, &minor)) {
    watch->xkb_event_base = -1;
    return false;
  }
  // Selected before the first read, so a change that falls between the two still arrives as an
  // event.
  XkbSelectEvents(display, XkbUseCoreKbd, LOCK_EVENTS, LOCK_EVENTS);
  // Narrows state events to changes of the locked modifiers; plain Shift presses, for one, send
  // none.
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask, XkbModifierLockMask);
  find_lock_sources(display, watch);
  read_lock_states_now(display, watch);
  return true;
}

bool x_lock_event(Display* display, x_lock_watch* watch, const XEvent& event) {
  // All Xkb events share this one event code; xkb_type tells them apart.
  if (watch->xkb_event_base < 0 || event.type != watch->xkb_event_base) return false;
  const XkbEvent& xkb = reinterpret_cast<const XkbEvent&>(event);
  switch (xkb.any.xkb_type) {
    case XkbStateNotify: watch->locked_mods = xkb.state.locked_mods; return true;
    case XkbIndicatorStateNotify: watch->lights = xkb.indicators.state; return true;
    case XkbNewKeyboardNotify:
    case XkbMapNotify:
    case XkbIndicatorMapNotify:
    case XkbNamesNotify:
      // A new key map may bind the modifiers and lights anew.
      find_lock_sources(display, watch);
      read_lock_states_now(display, watch);
      return true;
    default: return false;
  }
}

void x_lock_states(const x_lock_watch& watch, lock_key_state* state) {
  state->caps_lock = on(LockMask, watch.locked_mods);
  state->num_lock = on(watch.num_mods, watch.locked_mods) || light_on(watch.lights, watch.num_light);
  state->scroll_lock = on(watch.scroll_mods, watch.locked_mods) || light_on(watch.lights, watch.scroll_light);
}

#include "runtime/keyboard/lock_keys.h"

// The lock states are not read from the window system yet; every lock stays
// released, as it starts.
void sync_lock_keys() {}

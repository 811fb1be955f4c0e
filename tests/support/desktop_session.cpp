// GoogleTest before Xlib, whose macros (None, Bool) it would meet.
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "runtime/platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/expected_screen.h"

namespace {
constexpr int POLL_MS = 20;
constexpr size_t LOG_TAIL_BYTES = 600;
constexpr long NET_ACTIVE_SOURCE_PAGER = 2;  // _NET_ACTIVE_WINDOW from a pager or a user's tool
constexpr char UNPRIVILEGED_USER[] = "nobody";
constexpr int WESTON_POINTER_MARGIN = 16;  // outer screen beyond Weston's output, where the pointer leaves it
// The middle of the close button of Weston's title bar, from the window's
// top right corner.
constexpr int WESTON_CLOSE_BUTTON_LEFT = 14;
constexpr int WESTON_CLOSE_BUTTON_UP = 13;
// The file a Wayland compositor's first client writes its X display's name
// into, in the private directory.
constexpr char DISPLAY_NAME_FILE[] = "display/name";

// i3 for tests: Mod4 as its modifier (Alt+Enter stays the program's), no
// bar, no key bindings, nothing started.
constexpr char I3_CONFIG[] =
    "# i3 config file (v4)\n"
    "set $mod Mod4\n"
    "floating_modifier $mod\n"
    "font fixed\n"
    "focus_follows_mouse no\n";

// A desktop process as the leader of its own process group, its output in
// its log and its environment the harness's own (a private home).
struct desktop_process {
  std::vector<std::string> words;                                 // argv; words[0] found on the tests' PATH
  std::vector<std::pair<std::string, std::string>> environment;  // added to the harness's
  std::vector<std::string> unset;                                 // left out of it
  std::string log;                                                // standard output and error go here
  int display_fd = -1;                                            // becomes descriptor 3 (-displayfd 3)
  bool unprivileged = false;  // runs as the user nobody (a compositor that refuses root)
};

// Starts the process, dying with this process; -1 when it cannot.
pid_t start_group(const desktop_process& process) {
  child_setup setup;
  setup.words = process.words;
  setup.words[0] = tool_path(process.words[0]);
  if (setup.words[0].empty()) return -1;
  std::vector<std::string> environment = test_environment("", system_tool_path(setup.words[0]));
  for (const auto& [name, value] : process.environment) environment.push_back(name + "=" + value);
  for (const std::string& entry : environment) {
    const std::string name = entry.substr(0, entry.find('='));
    bool left_out = false;
    for (const std::string& unset : process.unset) left_out |= unset == name;
    if (!left_out) setup.environment.push_back(entry);
  }
  if (process.unprivileged) {
    const passwd* user = getpwnam(UNPRIVILEGED_USER);
    if (user == nullptr) return -1;
    setup.as_user = true;
    setup.uid = user->pw_uid;
    setup.gid = user->pw_gid;
  }
  const int log = open(process.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  setup.output_fd = log;
  setup.error_fd = log;
  setup.quiet_input = true;
  setup.extra_fd = process.display_fd;
  const pid_t pid = start_child(setup);
  if (log != -1) close(log);
  return pid;
}

// waitpid gives 0 only while the child is still running. An ended child is reaped by this very
// call, and asking again gives -1, so the answer stays false.
bool leader_running(pid_t leader) {
  int status = 0;
  return waitpid(leader, &status, WNOHANG) == 0;
}

// A file that does not exist yet gives an empty string, so pollers can call this before the
// program has created its log.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string log_tail(const std::string& path) {
  const std::string text = file_text(path);
  return text.size() > LOG_TAIL_BYTES ? text.substr(text.size() - LOG_TAIL_BYTES) : text;
}

// Reads one window id, or gives 0 when the property is missing or of another type.
// XGetWindowProperty reports Success for a missing property too, so type, format and count are
// checked as well.
Window window_property(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window value = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 items as longs, whatever their size on the wire, so the data can
    // be read as a Window.
    if (type == XA_WINDOW && format == 32 && count == 1) value = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  return value;
}

// Looks through at most 4096 atoms. When the property has another type, Xlib returns a count of 0
// and the answer is false.
bool atom_listed(Display* display, Window window, const char* property, const char* atom_name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  const Atom wanted = XInternAtom(display, atom_name, False);
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const Atom* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found |= atoms[i] == wanted;
    XFree(data);
  }
  return found;
}

// Waits for `ready`, failing early when a started group's leader ends.
template <typename Ready>
bool wait_until_running(desktop_session& desktop, const std::string& what, const std::string& log, Ready ready) {
  const int64_t deadline = clock_ms() + DESKTOP_START_MS;
  do {
    // The leaders are checked before ready, so a program that has already ended is reported at
    // once with its log and not after the whole waiting time.
    for (const pid_t leader : desktop.groups)
      if (!leader_running(leader)) {
        desktop.failure = what + " ended while starting; its log: " + log_tail(log);
        return false;
      }
    if (ready()) return true;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  desktop.failure = what + " did not start within " + std::to_string(DESKTOP_START_MS) + " ms; its log: " +
                    log_tail(log);
  return false;
}

desktop_process on_display(desktop_session& desktop, std::vector<std::string> words, const std::string& log_name) {
  desktop_process setup;
  setup.words = std::move(words);
  setup.log = desktop.directory + "/" + log_name;
  // The private directory as home: no user configuration is read.
  setup.environment = {{"DISPLAY", desktop.x.display_name},
                       {"HOME", desktop.directory},
                       {"XDG_CONFIG_HOME", desktop.directory + "/config"},
                       {"XDG_RUNTIME_DIR", desktop.directory + "/runtime"}};
  return setup;
}

// Starts one desktop process (named name, else by its first word) and waits
// until `ready` says it runs.
template <typename Ready>
bool start_and_wait(desktop_session& desktop, std::vector<std::string> words, Ready ready, std::string name = "") {
  if (name.empty()) name = words[0];
  const desktop_process setup = on_display(desktop, std::move(words), name + ".log");
  const pid_t leader = start_group(setup);
  if (leader <= 0) {
    desktop.failure = "cannot start " + name;
    return false;
  }
  desktop.groups.push_back(leader);
  return wait_until_running(desktop, name, setup.log, ready);
}

bool start_window_manager(desktop_session& desktop, std::vector<std::string> words, std::string name = "") {
  return start_and_wait(
      desktop, std::move(words), [&] { return window_manager_check(desktop.x) != 0; }, std::move(name));
}

bool start_on_xvfb(desktop_session& desktop, int width, int height) {
  if (!start_x_session(desktop.x, width, height)) {
    desktop.failure = "Xvfb did not start";
    return false;
  }
  switch (desktop.kind) {
    case desktop_kind::bare:
      return true;
    case desktop_kind::openbox:
      return start_window_manager(desktop, {"openbox"});
    case desktop_kind::jwm:
      return start_window_manager(desktop, {"jwm"});
    case desktop_kind::i3: {
      const std::string config = desktop.directory + "/i3.config";
      std::ofstream(config) << I3_CONFIG;
      return start_window_manager(desktop, {"i3", "-c", config});
    }
    case desktop_kind::picom: {
      if (!start_window_manager(desktop, {"openbox"})) return false;
      return start_and_wait(desktop, {"picom", "--backend", "xrender"}, [&] { return compositor_runs(desktop.x); });
    }
    // The GNOME, KDE and Xfce managers talk to a session bus: each gets one
    // of its own.
    case desktop_kind::mutter_x11:
      return start_window_manager(desktop, {"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"},
                                  "mutter");
    case desktop_kind::kwin_x11:
      return start_window_manager(desktop, {"dbus-run-session", "--", "kwin_x11", "--replace"}, "kwin_x11");
    case desktop_kind::xfwm4:
      return start_window_manager(desktop, {"dbus-run-session", "--", "xfwm4", "--replace"}, "xfwm4");
    case desktop_kind::icewm:
      return start_window_manager(desktop, {"icewm"});
    case desktop_kind::fluxbox:
      return start_window_manager(desktop, {"fluxbox"});
    default:
      break;
  }
  return false;
}

// Xephyr in a window on its own Xvfb: the server number comes through
// -displayfd once it listens.
bool start_xephyr(desktop_session& desktop, int width, int height) {
  if (!start_x_session(desktop.outer, width, height)) {
    desktop.failure = "Xvfb under Xephyr did not start";
    return false;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  desktop.x.display_name = desktop.outer.display_name;  // Xephyr's window goes there
  desktop_process setup = on_display(desktop,
                                 {"Xephyr", "-displayfd", "3", "-screen",
                                  std::to_string(width) + "x" + std::to_string(height), "-nolisten", "tcp"},
                                 "xephyr.log");
  setup.display_fd = ends[1];
  const pid_t leader = start_group(setup);
  close(ends[1]);
  if (leader <= 0) {
    close(ends[0]);
    desktop.failure = "cannot start Xephyr";
    return false;
  }
  desktop.groups.push_back(leader);
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  std::string number;
  const bool listening = wait_until_running(desktop, "Xephyr", setup.log, [&] {
    char c = 0;
    while (read(ends[0], &c, 1) == 1) {
      if (c == '\n') return !number.empty();
      number.push_back(c);
    }
    return false;
  });
  close(ends[0]);
  if (!listening) return false;
  desktop.x.display_name = ":" + number;
  desktop.x.display = XOpenDisplay(desktop.x.display_name.c_str());
  if (desktop.x.display == nullptr) desktop.failure = "Xephyr's display " + desktop.x.display_name + " does not answer";
  return desktop.x.display != nullptr;
}

// Weston on its X11 backend with Xwayland: its output is a window on an
// Xvfb of its own, which gives it a seat, so keys typed on that Xvfb reach
// the X clients it serves (its headless backend has none). The outer screen
// is a little larger than the output, so that the pointer can leave the
// output and come back (Weston follows the pointer only from its entry).
// The X display it serves is in its log ("xserver listening on display
// :N"); Xwayland itself starts at the first X connection.
bool start_weston(desktop_session& desktop, int width, int height) {
  if (!start_x_session(desktop.outer, width + WESTON_POINTER_MARGIN, height + WESTON_POINTER_MARGIN)) {
    desktop.failure = "Xvfb under Weston did not start";
    return false;
  }
  desktop.x.display_name = desktop.outer.display_name;  // Weston's output window goes there
  desktop_process setup = on_display(desktop,
                                 {"weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--no-config",
                                  "--idle-time=0", "--socket=wayland-test", "--width=" + std::to_string(width),
                                  "--height=" + std::to_string(height), "--log=" + desktop.directory + "/weston.log"},
                                 "weston.out");
  setup.unset = {"WAYLAND_DISPLAY"};
  const pid_t leader = start_group(setup);
  if (leader <= 0) {
    desktop.failure = "cannot start weston";
    return false;
  }
  desktop.groups.push_back(leader);
  const std::string log = desktop.directory + "/weston.log";
  std::string display_name;
  constexpr char LISTENING[] = "xserver listening on display ";
  if (!wait_until_running(desktop, "weston", log, [&] {
        const std::string text = file_text(log);
        const size_t at = text.find(LISTENING);
        if (at == std::string::npos) return false;
        const size_t start = at + sizeof LISTENING - 1;
        const size_t end = text.find_first_not_of(":0123456789", start);
        if (end == std::string::npos) return false;  // the line is still being written
        display_name = text.substr(start, end - start);
        return true;
      }))
    return false;
  desktop.x.display_name = display_name;
  if (!wait_until_running(desktop, "Xwayland", log, [&] {
        desktop.x.display = XOpenDisplay(display_name.c_str());
        return desktop.x.display != nullptr;
      }))
    return false;
  return wait_until_running(desktop, "Weston's X window manager", log,
                            [&] { return window_manager_check(desktop.x) != 0; });
}

// The first client of a Wayland compositor: it lets root's clients in
// (an Xwayland of another user, or with an authority file the tests do not
// use, would refuse them), writes the X display's name where the tests read
// it, and then stays until that X server ends, so that a kiosk that ends
// with its client does not.
std::string first_client_command(const desktop_session& desktop) {
  const std::string file = desktop.directory + "/" + DISPLAY_NAME_FILE;
  return "xhost +si:localuser:root >/dev/null; echo \"$DISPLAY\" > '" + file + ".part' && mv '" + file + ".part' '" +
         file + "'; exec xprop -root -spy _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1";
}

// A copy of the program without its file capabilities: a process whose
// bounding set lacks them (a container's) may not run the original.
std::string without_file_capabilities(const desktop_session& desktop, const char* program) {
  const std::string copy = desktop.directory + "/" + program;
  std::error_code failed;
  std::filesystem::copy_file(std::string("/usr/bin/") + program, copy, failed);
  if (failed) return program;
  chmod(copy.c_str(), 0755);
  return copy;
}

// Mutter, KWin, sway or cage headless with Xwayland; their X display is the
// one their first client names.
bool start_wayland_compositor(desktop_session& desktop, int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string client = first_client_command(desktop);
  std::vector<std::string> words;
  bool unprivileged = false;
  switch (desktop.kind) {
    case desktop_kind::mutter:
      words = {"dbus-run-session", "--", "mutter", "--wayland", "--headless", "--virtual-monitor", size,
               "--wayland-display", "wayland-test", "--", "sh", "-c", client};
      break;
    case desktop_kind::kwin:
      words = {"dbus-run-session", "--", without_file_capabilities(desktop, "kwin_wayland"), "--virtual", "--xwayland",
               "--width", std::to_string(width), "--height", std::to_string(height), "--socket", "wayland-test",
               "--exit-with-session", "sh -c '" + client + "'"};
      break;
    case desktop_kind::sway: {
      const std::string config = desktop.directory + "/sway.config";
      // No bar, no bindings; the screen's size on the one headless output;
      // a window asked to be active (a taskbar's or a pager's
      // _NET_ACTIVE_WINDOW) gets the focus rather than only a mark.
      std::ofstream(config) << "xwayland enable\noutput HEADLESS-1 resolution " << size
                            << "\nfocus_on_window_activation focus\nexec sh -c '" << client << "'\n";
      chmod(config.c_str(), 0644);
      words = {"sway", "-c", config};
      unprivileged = true;
      break;
    }
    case desktop_kind::cage:
      words = {"cage", "--", "sh", "-c", client};
      unprivileged = true;
      break;
    default:
      return false;
  }
  const std::string name = desktop_name(desktop.kind);
  desktop_process setup = on_display(desktop, words, name + ".log");
  setup.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  setup.environment = {{"HOME", desktop.directory + "/home"},
                       {"XDG_RUNTIME_DIR", desktop.directory + "/runtime"},
                       {"XDG_CONFIG_HOME", desktop.directory + "/config"},
                       {"WLR_BACKENDS", "headless"},
                       {"WLR_LIBINPUT_NO_DEVICES", "1"}};
  setup.unprivileged = unprivileged;
  if (unprivileged) {
    // Its own folders are the user's; the private directory only lets it through.
    const passwd* user = getpwnam(UNPRIVILEGED_USER);
    if (user == nullptr) {
      desktop.failure = std::string("no user ") + UNPRIVILEGED_USER + " to run " + name + " as (it refuses root)";
      return false;
    }
    chmod(desktop.directory.c_str(), 0711);
    for (const char* folder : {"/home", "/runtime", "/config", "/display"})
      if (chown((desktop.directory + folder).c_str(), user->pw_uid, user->pw_gid) != 0) {
        desktop.failure = "cannot hand " + name + " its folders";
        return false;
      }
    const int log = open(setup.log.c_str(), O_WRONLY | O_CREAT, 0600);
    if (log != -1) {
      if (fchown(log, user->pw_uid, user->pw_gid) != 0) desktop.failure = "cannot hand " + name + " its log";
      close(log);
    }
  }
  const pid_t leader = start_group(setup);
  if (leader <= 0) {
    desktop.failure = "cannot start " + name;
    return false;
  }
  desktop.groups.push_back(leader);
  const std::string file = desktop.directory + "/" + DISPLAY_NAME_FILE;
  std::string display_name;
  if (!wait_until_running(desktop, name + "'s Xwayland", setup.log, [&] {
        display_name = file_text(file);
        while (!display_name.empty() && display_name.back() == '\n') display_name.pop_back();
        return !display_name.empty();
      }))
    return false;
  desktop.x.display_name = display_name;
  if (!wait_until_running(desktop, "Xwayland " + display_name, setup.log, [&] {
        desktop.x.display = XOpenDisplay(display_name.c_str());
        return desktop.x.display != nullptr;
      }))
    return false;
  return wait_until_running(desktop, name + "'s X window manager", setup.log,
                            [&] { return window_manager_check(desktop.x) != 0; });
}

// Xlib's default handler ends the process on an error. Windows may vanish between being listed and
// being queried, so the error is dropped and the calls report failure through their results.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Walks up from window by parent links; a window counts as its own descendant. The ancestor test
// comes before the root test, so the root is accepted as an ancestor too.
bool is_descendant(Display* display, Window window, Window ancestor) {
  for (Window w = window; w != 0;) {
    if (w == ancestor) return true;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
    if (children != nullptr) XFree(children);
    if (w == root) return false;
    w = parent;
  }
  return false;
}

}  // namespace

Window window_named_in_tree(Display* display, Window window, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return window;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == 0; ++i) found = window_named_in_tree(display, children[i], title);
    if (children != nullptr) XFree(children);
  }
  return found;
}

std::string desktop_missing_programs(desktop_kind kind) {
  std::vector<const char*> programs = {"Xvfb"};
  switch (kind) {
    case desktop_kind::bare: break;
    case desktop_kind::openbox: programs = {"Xvfb", "openbox"}; break;
    case desktop_kind::jwm: programs = {"Xvfb", "jwm"}; break;
    case desktop_kind::i3: programs = {"Xvfb", "i3", "i3-msg"}; break;
    case desktop_kind::picom: programs = {"Xvfb", "openbox", "picom"}; break;
    case desktop_kind::weston: programs = {"Xvfb", "weston", "Xwayland"}; break;
    case desktop_kind::xephyr: programs = {"Xvfb", "Xephyr"}; break;
    case desktop_kind::mutter: programs = {"dbus-run-session", "mutter", "Xwayland"}; break;
    case desktop_kind::mutter_x11: programs = {"Xvfb", "dbus-run-session", "mutter"}; break;
    case desktop_kind::kwin: programs = {"dbus-run-session", "kwin_wayland", "Xwayland"}; break;
    case desktop_kind::kwin_x11: programs = {"Xvfb", "dbus-run-session", "kwin_x11"}; break;
    case desktop_kind::sway: programs = {"sway", "Xwayland"}; break;
    case desktop_kind::xfwm4: programs = {"Xvfb", "dbus-run-session", "xfwm4"}; break;
    case desktop_kind::icewm: programs = {"Xvfb", "icewm"}; break;
    case desktop_kind::fluxbox: programs = {"Xvfb", "fluxbox"}; break;
    case desktop_kind::cage: programs = {"cage", "Xwayland"}; break;
  }
  std::string missing;
  for (const char* program : programs) {
    const std::string in_usr = std::string("/usr/bin/") + program;
    const std::string in_bin = std::string("/bin/") + program;
    if (access(in_usr.c_str(), X_OK) == 0 || access(in_bin.c_str(), X_OK) == 0) continue;
    missing += (missing.empty() ? "" : " ") + std::string(program);
  }
  return missing;
}

void skip_or_fail_for_desktop(const desktop_session& desktop, const std::string& why) {
  const std::string missing = desktop_missing_programs(desktop.kind);
  if (!missing.empty()) {
    GTEST_FAIL() << desktop_name(desktop.kind) << " is not installed (" << missing
                 << " missing; script/test installs it)";
  }
  GTEST_SKIP() << desktop_name(desktop.kind) << " cannot start here: " << why;
}

const char* desktop_name(desktop_kind kind) {
  switch (kind) {
    case desktop_kind::bare: return "bare";
    case desktop_kind::openbox: return "openbox";
    case desktop_kind::jwm: return "jwm";
    case desktop_kind::i3: return "i3";
    case desktop_kind::picom: return "picom";
    case desktop_kind::weston: return "weston";
    case desktop_kind::xephyr: return "xephyr";
    case desktop_kind::mutter: return "mutter";
    case desktop_kind::mutter_x11: return "mutter_x11";
    case desktop_kind::kwin: return "kwin";
    case desktop_kind::kwin_x11: return "kwin_x11";
    case desktop_kind::sway: return "sway";
    case desktop_kind::xfwm4: return "xfwm4";
    case desktop_kind::icewm: return "icewm";
    case desktop_kind::fluxbox: return "fluxbox";
    case desktop_kind::cage: return "cage";
  }
  return "?";
}

bool desktop_is_wayland(desktop_kind kind) {
  return kind == desktop_kind::weston || kind == desktop_kind::mutter || kind == desktop_kind::kwin ||
         kind == desktop_kind::sway || kind == desktop_kind::cage;
}
bool desktop_composites(desktop_kind kind) { return kind == desktop_kind::picom || desktop_is_wayland(kind); }
bool desktop_has_window_manager(desktop_kind kind) { return kind != desktop_kind::bare && kind != desktop_kind::xephyr; }

// After an explicit stop_desktop no connection, group or directory is left to be closed twice.
desktop_session::~desktop_session() { stop_desktop(*this); }

bool start_desktop(desktop_session& desktop, desktop_kind kind, int width, int height) {
  desktop.kind = kind;
  char directory[] = "/tmp/desktop_XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    desktop.failure = "no private directory";
    return false;
  }
  desktop.directory = directory;
  mkdir((desktop.directory + "/config").c_str(), 0700);
  mkdir((desktop.directory + "/runtime").c_str(), 0700);
  mkdir((desktop.directory + "/home").c_str(), 0700);
  mkdir((desktop.directory + "/display").c_str(), 0700);
  const bool started = kind == desktop_kind::weston   ? start_weston(desktop, width, height)
                       : kind == desktop_kind::xephyr ? start_xephyr(desktop, width, height)
                       : desktop_is_wayland(kind)     ? start_wayland_compositor(desktop, width, height)
                                                      : start_on_xvfb(desktop, width, height);
  if (desktop.x.display != nullptr) XSetErrorHandler(ignore_x_errors);
  return started;
}

void lose_the_server(desktop_session& desktop) {
  // Xvfb serves the desktop's display except under Xephyr and a Wayland
  // compositor, which lead the first group started (Xwayland goes with it).
  const bool served_by_a_group = desktop.kind == desktop_kind::xephyr || desktop_is_wayland(desktop.kind);
  if (!served_by_a_group) {
    kill_x_server(desktop.x);
    return;
  }
  if (!desktop.groups.empty()) kill(-desktop.groups.front(), SIGKILL);
  // The test's connection is kept, never closed (closing it would talk to
  // the dead server), and stays reachable to the end.
  static std::vector<Display*>* const lost = new std::vector<Display*>;
  if (desktop.x.display != nullptr) lost->push_back(desktop.x.display);
  desktop.x.display = nullptr;
}

void stop_desktop(desktop_session& desktop) {
  // The connection first: closing it after its server went would fail.
  if (desktop.x.display != nullptr) XCloseDisplay(desktop.x.display);
  desktop.x.display = nullptr;
  for (auto leader = desktop.groups.rbegin(); leader != desktop.groups.rend(); ++leader) stop_child(*leader, true, SERVER_STOP_MS);
  desktop.groups.clear();
  stop_x_session(desktop.x);
  stop_x_session(desktop.outer);
  if (!desktop.directory.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(desktop.directory, ignored);
  }
  desktop.directory.clear();
}

// The root names a check window, and that window must name itself in the same property. A manager
// that died can leave the root's property behind, but its window is gone, so the second read fails
// and the result is 0.
Window window_manager_check(x_session& session) {
  Display* display = session.display;
  if (display == nullptr) return 0;
  const Window check = window_property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
  if (check == 0 || window_property(display, check, "_NET_SUPPORTING_WM_CHECK") != check) return 0;
  return check;
}

// A compositing manager owns a selection named after its screen, _NET_WM_CM_S0 for screen 0. The
// server drops the ownership when its client ends, so a dead compositor does not count.
bool compositor_runs(x_session& session) {
  Display* display = session.display;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

Window find_named_window(x_session& session, const char* title, int timeout_ms) {
  const int64_t deadline = clock_ms() + timeout_ms;
  do {
    const Window found = window_named_in_tree(session.display, DefaultRootWindow(session.display), title);
    if (found != 0) return found;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return 0;
}

bool shows_in_place(x_session& session, Window window, const screenshot& expected_on, const screenshot& expected_off,
                    int wait_ms, std::string* difference) {
  return window_shows_picture(session, window, expected_on, expected_off, wait_ms, difference);
}

namespace {
// A click with the first button on the window, at the point `place` gives
// for its geometry, through the Xvfb Weston's output window is on: the
// pointer leaves the output and comes back there first, as Weston follows
// the pointer only from its entry, and the button goes down once Xwayland
// has the pointer there too (the pointer is sent again until it has) and
// the window has not moved meanwhile (Weston shows a new window's frame
// first at the screen's corner, then puts it in its place).
template <typename Place>
bool click_under_weston(desktop_session& desktop, Window window, Place place) {
  Display* display = desktop.x.display;
  Display* outer = desktop.outer.display;
  const std::string outside = std::to_string(DisplayWidth(outer, DefaultScreen(outer)) - 1) + " " +
                              std::to_string(DisplayHeight(outer, DefaultScreen(outer)) - 1);
  const auto pointer_at = [&](int x, int y) {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned buttons = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x, &window_y,
                         &buttons) != 0 &&
           root_x == x && root_y == y;
  };
  const int64_t deadline = clock_ms() + DESKTOP_START_MS;
  for (;;) {
    const window_geometry g = geometry_on_screen(desktop.x, window);
    int x = 0, y = 0;
    place(g, &x, &y);
    if (!xdotool(desktop.outer, "mousemove " + outside + " mousemove " + std::to_string(x) + " " + std::to_string(y)))
      return false;
    const auto unmoved = [&] {
      const window_geometry now = geometry_on_screen(desktop.x, window);
      return now.x == g.x && now.y == g.y && now.width == g.width && now.height == g.height;
    };
    // A pointer that has not come within a quiet while is sent again.
    const int64_t attempt_end = std::min(deadline, clock_ms() + QUIET_MS);
    while (!pointer_at(x, y) && unmoved() && clock_ms() < attempt_end) sleep_ms(POLL_MS);
    if (pointer_at(x, y) && unmoved()) return xdotool(desktop.outer, "click 1");
    if (clock_ms() >= deadline) return false;
  }
}
}  // namespace

x_session& keyboard_server(desktop_session& desktop) {
  return desktop.kind == desktop_kind::weston ? desktop.outer : desktop.x;
}

bool focus_on(desktop_session& desktop, Window window, int wait_ms) {
  Display* display = desktop.x.display;
  const Window root = DefaultRootWindow(display);
  if (desktop.kind == desktop_kind::weston) {
    // Weston gives its seat's keyboard to the surface clicked.
    const bool clicked = click_under_weston(desktop, window, [](const window_geometry& g, int* x, int* y) {
      *x = g.x + g.width / 2;
      *y = g.y + g.height / 2;
    });
    if (!clicked) return false;
  } else if (window_manager_check(desktop.x) != 0 &&
             atom_listed(display, root, "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW")) {
    send_client_message(display, window, "_NET_ACTIVE_WINDOW", {NET_ACTIVE_SOURCE_PAGER, CurrentTime}, true);
  } else {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
  }
  return focus_comes_to(desktop, window, wait_ms);
}

bool focus_comes_to(desktop_session& desktop, Window window, int wait_ms) {
  Display* display = desktop.x.display;
  const int64_t deadline = clock_ms() + wait_ms;
  do {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus > PointerRoot && is_descendant(display, focus, window)) return true;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return false;
}

bool close_as_the_desktop_does(desktop_session& desktop, Window window) {
  switch (desktop.kind) {
    case desktop_kind::i3: {
      char command[160];
      std::snprintf(command, sizeof command, "DISPLAY=%s i3-msg '[id=%lu] kill' >/dev/null 2>&1",
                    desktop.x.display_name.c_str(), static_cast<unsigned long>(window));
      return std::system(command) == 0;
    }
    case desktop_kind::sway: {
      // swaymsg on the compositor's socket in its runtime directory.
      const std::string command = "SWAYSOCK=$(ls " + desktop.directory +
                                  "/runtime/sway-ipc.*.sock | head -n 1) swaymsg '[class=\"Counting\"] kill' "
                                  ">/dev/null 2>&1";
      return std::system(command.c_str()) == 0;
    }
    case desktop_kind::weston: {
      // The close button at the right end of the title bar Weston draws.
      return click_under_weston(desktop, window, [](const window_geometry& g, int* x, int* y) {
        *x = g.x + g.width - WESTON_CLOSE_BUTTON_LEFT;
        *y = g.y - WESTON_CLOSE_BUTTON_UP;
      });
    }
    case desktop_kind::bare:
    case desktop_kind::xephyr:
    case desktop_kind::cage:
      send_delete_window(desktop.x, window);
      return true;
    default: {
      // The manager's own close, as its taskbar or its title bar's button
      // asks for it (_NET_CLOSE_WINDOW), where it offers that; else Alt+F4.
      // The manager then sends the window WM_DELETE_WINDOW.
      Display* display = desktop.x.display;
      const Window root = DefaultRootWindow(display);
      if (!atom_listed(display, root, "_NET_SUPPORTED", "_NET_CLOSE_WINDOW"))
        return focus_on(desktop, window, DESKTOP_START_MS) && xdotool(keyboard_server(desktop), "key alt+F4");
      send_client_message(display, window, "_NET_CLOSE_WINDOW", {CurrentTime, NET_ACTIVE_SOURCE_PAGER}, true);
      return true;
    }
  }
}

/*
 * Builds the search paths and environment for child processes, then forks, executes and stops
 * them. The path and environment helpers return plain strings that a caller puts into a
 * child_setup; start_child turns that into argv and envp and hands back a pid, which stop_child
 * later ends and reaps. No state is kept between calls, so the pid is the only link between start
 * and stop, and signal_reaches_only_ours checks it before a signal goes out.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/platform.h"

namespace {
constexpr int POLL_MS = 5;
constexpr int EXTRA_FD_IN_CHILD = 3;
constexpr char SYSTEM_FOLDERS[] = "/usr/bin:/bin";
// Passed on as the test process has them: they steer only the sanitizers'
// reports and where the dynamic linker looks, not what the program does.
constexpr const char* PASSED_ON[] = {"ASAN_OPTIONS",         "TSAN_OPTIONS",         "UBSAN_OPTIONS",
                                     "LSAN_OPTIONS",         "ASAN_SYMBOLIZER_PATH", "LLVM_SYMBOLIZER_PATH",
                                     "LD_LIBRARY_PATH"};

// A folder can pass the X_OK test too, hence the check for a regular file.
bool executable_file(const std::string& path) {
  struct stat state {};
  return stat(path.c_str(), &state) == 0 && S_ISREG(state.st_mode) && access(path.c_str(), X_OK) == 0;
}

// "/usr/bin/i3" gives "/usr/bin"; "/sh" and a name without a slash both give "/".
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}
}  // namespace

std::string empty_program_path() { return EMPTY_PROGRAM_PATH; }

std::string program_path_with(const std::vector<std::string>& first) {
  std::string path;
  for (const std::string& folder : first) path += folder + ":";
  return path + empty_program_path();
}

std::string tool_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return executable_file(name) ? name : "";
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : SYSTEM_FOLDERS;
  size_t start = 0;
  // Empty entries are skipped: "/a::/b" tries "/a", then "/b", and ends with "" when neither has
  // the tool.
  for (;;) {
    const size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty() && executable_file(folder + "/" + name)) return folder + "/" + name;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

std::string system_tool_path(const std::string& executable) {
  return folder_of(executable) + ":" + SYSTEM_FOLDERS;
}

std::vector<std::string> test_environment(const std::string& display_name, const std::string& path) {
  std::vector<std::string> environment;
  if (!display_name.empty()) environment.push_back("DISPLAY=" + display_name);
  environment.push_back("PATH=" + path);
  for (const char* name : PASSED_ON)
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  return environment;
}

pid_t start_child(const child_setup& setup) {
  if (setup.words.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& word : setup.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : setup.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int nothing = setup.quiet_input ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  const char* directory = setup.working_directory.empty() ? nullptr : setup.working_directory.c_str();
  // Taken before the fork, for the child to compare with.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl sends no death signal; the changed parent pid gives that
    // away.
    if (getppid() != parent) _exit(127);
    if (setup.own_group) setpgid(0, 0);
    // As from a terminal, whatever started the tests: a job started in the
    // background of a shell has SIGINT and SIGQUIT ignored, and a program
    // started with a signal ignored cannot catch it.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    // The signal mask survives execve, so a blocked signal would stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (nothing != -1) dup2(nothing, STDIN_FILENO);
    if (setup.output_fd != -1) dup2(setup.output_fd, STDOUT_FILENO);
    if (setup.error_fd != -1) dup2(setup.error_fd, STDERR_FILENO);
    // Last of the copies: an output_fd of 3 has already reached descriptor 1 when 3 is replaced.
    if (setup.extra_fd != -1) dup2(setup.extra_fd, EXTRA_FD_IN_CHILD);
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    // The user id goes last, as giving up root first would make setgroups and setgid fail.
    if (setup.as_user && (setgroups(0, nullptr) != 0 || setgid(setup.gid) != 0 || setuid(setup.uid) != 0)) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    // The caller still gets a pid when execve fails; only the wait status, 127, tells.
    _exit(127);
  }
  if (nothing != -1) close(nothing);
  // Set from both sides, so the group exists whichever runs first.
  if (pid > 0 && setup.own_group) setpgid(pid, pid);
  return pid;
}

bool signal_reaches_only_ours(pid_t leader) {
  if (leader <= 0) return false;
  siginfo_t info{};
  // WNOWAIT leaves an ended child unreaped, so stop_child can still collect its status.
  if (waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return true;
  return kill(leader, 0) != 0 && errno == ESRCH;
}

int stop_child(pid_t pid, bool whole_group, int wait_ms) {
  if (!signal_reaches_only_ours(pid)) return -1;
  // A negative pid addresses the whole process group.
  const pid_t target = whole_group ? -pid : pid;
  kill(target, SIGTERM);
  const int64_t deadline = clock_ms() + wait_ms;
  int status = -1;
  bool reaped = false;
  while (clock_ms() < deadline) {
    if (!reaped) reaped = waitpid(pid, &status, WNOHANG) == pid;
    // The leader reaped, a group is gone once nothing of it answers.
    if (reaped && (!whole_group || (kill(target, 0) != 0 && errno == ESRCH))) return status;
    sleep_ms(POLL_MS);
  }
  // Also reached when the leader is reaped but others of its group live on.
  kill(target, SIGKILL);
  if (!reaped && waitpid(pid, &status, 0) != pid) status = -1;
  return status;
}

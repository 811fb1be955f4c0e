// `cmake --install` of this build into a fresh prefix: the program, its
// desktop entry and its icon, the entry valid by desktop-file-validate and
// naming the installed program, the icon and the window's class.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/host/window_startup.h"

namespace {

// The build directory: where the counting program was built.
std::string build_directory() {
  const std::string executable = COUNTING_EXECUTABLE;
  return executable.substr(0, executable.rfind('/'));
}

// Runs the command through the shell; its exit status and its output (both streams).
int run(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[256];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, got);
  return pclose(pipe);
}

bool is_file(const std::string& path, mode_t needed_bits = 0) {
  struct stat state {};
  return stat(path.c_str(), &state) == 0 && S_ISREG(state.st_mode) && (state.st_mode & needed_bits) == needed_bits;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The value of key in the entry's [Desktop Entry] group; "" when missing.
std::string entry_value(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

class InstallTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/install_tree_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    prefix = pattern;
  }
  void TearDown() override {
    std::string ignored;
    if (!prefix.empty()) run("rm -rf '" + prefix + "'", &ignored);
  }
  std::string prefix;
};

TEST_F(InstallTreeTest, HoldsTheProgramAValidDesktopEntryAndItsIcon) {
  std::string output;
  ASSERT_EQ(run("cmake --install '" + build_directory() + "' --prefix '" + prefix + "'", &output), 0) << output;
  EXPECT_TRUE(is_file(prefix + "/bin/counting", S_IXUSR)) << output;
  const std::string entry_path = prefix + "/share/applications/counting.desktop";
  ASSERT_TRUE(is_file(entry_path)) << output;
  EXPECT_TRUE(is_file(prefix + "/share/icons/hicolor/scalable/apps/counting.svg")) << output;

  std::string verdict;
  EXPECT_EQ(run("desktop-file-validate '" + entry_path + "'", &verdict), 0) << verdict;
  EXPECT_EQ(verdict, "") << "desktop-file-validate found something to say";

  const std::string entry = read_file(entry_path);
  EXPECT_EQ(entry_value(entry, "Exec"), "counting");
  EXPECT_EQ(entry_value(entry, "Icon"), "counting");
  EXPECT_EQ(entry_value(entry, "StartupWMClass"), WINDOW_CLASS_NAME);
  EXPECT_EQ(entry_value(entry, "Type"), "Application");
}

}  // namespace

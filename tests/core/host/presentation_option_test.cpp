/*
 * Feeds command lines to take_presentation_option and checks three results: the words left over,
 * the null pointer that ends argv, and the presentation path chosen. Each table entry becomes one
 * test named after the entry. The choice is kept in global state, so a case has to undo it before
 * the next one runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/host/software_window_startup.h"

namespace {

struct option_case {
  const char* name;
  std::vector<std::string> words;  // after the program's name
  std::vector<std::string> left;   // what the program and freeglut see
  presentation_path path;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const option_case& c, std::ostream* os) { *os << c.name; }

const option_case CASES[] = {
    {"none", {"a", "b c"}, {"a", "b c"}, presentation_path::automatic},
    {"software_alone", {"-software"}, {}, presentation_path::software},
    {"software_among_others", {"-display", ":3", "-software", "x"}, {"-display", ":3", "x"}, presentation_path::software},
    {"opengl", {"x", "-opengl"}, {"x"}, presentation_path::opengl},
    {"last_counts", {"-opengl", "y", "-software"}, {"y"}, presentation_path::software},
    {"near_miss_kept", {"-soft", "--software", "software"}, {"-soft", "--software", "software"},
     presentation_path::automatic},
};

class PresentationOptionTest : public ::testing::TestWithParam<option_case> {};

TEST_P(PresentationOptionTest, IsTakenOffTheCommandLineAndChoosesThePath) {
  const option_case& c = GetParam();
  std::vector<std::string> storage = {"counting"};
  storage.insert(storage.end(), c.words.begin(), c.words.end());
  std::vector<char*> argv;
  // The pointers go into the strings of storage, so storage must not grow or change from here on.
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(storage.size());
  take_presentation_option(&argc, argv.data());
  std::vector<std::string> left;
  for (int i = 1; i < argc; ++i) left.emplace_back(argv[static_cast<size_t>(i)]);
  EXPECT_EQ(left, c.left);
  EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr) << "argv does not end after the words left";
  EXPECT_EQ(chosen_presentation_path(), c.path);
  // Without this the next case would start with this one's path.
  reset_presentation_path();
}

INSTANTIATE_TEST_SUITE_P(Words, PresentationOptionTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<option_case>& info) { return std::string(info.param.name); });

}  // namespace

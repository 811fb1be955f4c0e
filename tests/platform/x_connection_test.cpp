// The X server the process picks from its command line and DISPLAY. The
// handlers for a lost server and X errors are tested against a private Xvfb
// in tests/e2e/platform/x_handlers_test.cpp.
#include "runtime/platform/x_connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/program_on_x.h"

namespace {

constexpr char VARIABLE[] = "DISPLAY";

struct name_case {
  const char* name;
  std::vector<const char*> arguments;  // after the program name
  const char* variable;                // DISPLAY before; null: unset
  const char* chosen;
};

const name_case NAME_CASES[] = {
    {"variable_alone", {}, ":5", ":5"},
    {"option_over_variable", {"-display", ":7"}, ":5", ":7"},
    {"option_without_variable", {"a", "-display", ":7", "b"}, nullptr, ":7"},
    {"last_option_wins", {"-display", ":7", "-display", ":8"}, ":5", ":8"},
    {"option_without_a_name_is_left_to_freeglut", {"-display"}, ":5", ":5"},
    {"empty_option_means_the_variable", {"-display", ""}, ":5", ":5"},
    {"nothing_at_all", {"-display", ""}, nullptr, ""},
};

void PrintTo(const name_case& c, std::ostream* os) { *os << c.name; }

class DisplayNameTest : public ::testing::TestWithParam<name_case> {
  kept_display_variable keeps;
};

TEST_P(DisplayNameTest, IsTheLastOptionElseTheVariableAndIsExported) {
  const name_case& c = GetParam();
  if (c.variable != nullptr)
    setenv(VARIABLE, c.variable, 1);
  else
    unsetenv(VARIABLE);
  std::vector<char*> argv = {const_cast<char*>("counting")};
  for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);
  choose_x_display(static_cast<int>(argv.size() - 1), argv.data());
  EXPECT_STREQ(x_display_name(), c.chosen);
  // Child processes and libraries that connect on their own see the same.
  const char* exported = std::getenv(VARIABLE);
  EXPECT_STREQ(exported != nullptr ? exported : "", c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayNameTest, ::testing::ValuesIn(NAME_CASES),
                         [](const ::testing::TestParamInfo<name_case>& info) { return std::string(info.param.name); });

}  // namespace

// How the software path puts its pictures: through MIT-SHM where the server
// attaches the program's shared memory (a local connection to a server with
// the extension), else with XPutImage (a server without MIT-SHM, a
// connection over TCP). The puts of each kind are counted by the preloaded
// swap-counting shim while the window shows the prompt's two cursor phases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expected_screen.h"
#include "tests/support/program_on_x.h"
#include "tests/support/swap_counter.h"
#include "tests/support/x_session.h"

namespace {

constexpr char SOFTWARE_OPTION[] = "-software";
constexpr char LOOPBACK_HOST[] = "127.0.0.1";
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

struct put_case {
  const char* name;
  std::vector<std::string> server_arguments;
  bool over_tcp;       // -display 127.0.0.1:N
  const char* counted;  // SWAP_COUNT_PUTS: "shared" (XShmPutImage) or "plain" (XPutImage)
  bool expect_puts;    // the kind counted is the one used
};

void PrintTo(const put_case& c, std::ostream* out) { *out << c.name; }

const put_case PUT_CASES[] = {
    {"local_with_mit_shm_puts_shared", {}, false, "shared", true},
    {"local_with_mit_shm_puts_nothing_plain", {}, false, "plain", false},
    {"without_mit_shm_puts_plain", {"-extension", "MIT-SHM"}, false, "plain", true},
    {"without_mit_shm_puts_nothing_shared", {"-extension", "MIT-SHM"}, false, "shared", false},
    {"over_tcp_puts_plain", {"-listen", "tcp"}, true, "plain", true},
    {"over_tcp_puts_nothing_shared", {"-listen", "tcp"}, true, "shared", false},
};

class SoftwarePutTest : public program_on_x<::testing::TestWithParam<put_case>> {
 protected:
  void SetUp() override {
    const put_case& c = GetParam();
    server_arguments = c.server_arguments;
    start_server();
    if (!started()) return;
    ASSERT_TRUE(puts.ready()) << "no put counter";
    executable = ENV_EXECUTABLE;
    program_arguments = puts.env_arguments(COUNTING_EXECUTABLE);
    program_arguments.insert(program_arguments.end() - 1, std::string("SWAP_COUNT_PUTS=") + c.counted);
    program_arguments.push_back(SOFTWARE_OPTION);
    if (c.over_tcp) {
      program_arguments.push_back("-display");
      program_arguments.push_back(LOOPBACK_HOST + session.display_name);
    }
    start_program();
  }

  swap_counter puts;
};

TEST_P(SoftwarePutTest, EachPictureGoesThroughTheWayTheServerTakes) {
  // Two pictures shown one after the other: the first one's put is over.
  for (bool cursor_shown : {true, false}) {
    const screenshot phase = expected_screen(PROMPT, {3, 2, cursor_shown});
    std::string difference;
    ASSERT_TRUE(window_shows_picture(session, window, phase, phase, PICTURE_WAIT_MS, &difference))
        << "the prompt with the cursor " << (cursor_shown ? "on" : "off") << " never showed: " << difference;
  }
  if (GetParam().expect_puts)
    EXPECT_GT(puts.swaps(), 0u) << "no " << GetParam().counted << " put showed the pictures";
  else
    EXPECT_EQ(puts.swaps(), 0u) << "pictures went through " << GetParam().counted << " puts";
}

INSTANTIATE_TEST_SUITE_P(Servers, SoftwarePutTest, ::testing::ValuesIn(PUT_CASES),
                         [](const ::testing::TestParamInfo<put_case>& info) { return std::string(info.param.name); });

}  // namespace

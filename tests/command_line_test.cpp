// The help both programs' command lines share the shape of: the same usage line, the
// program's own part and the same lines for --help and --version, in that order, then what
// the program adds after them. (Each program's own answers are tested with its options.)
#include "programs/options/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "messages/messages.hpp"

namespace {

void About() {
  std::printf("What the program does.\n\nIts options:\n  --own              one\n");
}

constexpr const char* kShared =
    "\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n";

struct Answered {
  int status;
  std::string out;
  std::string err;
};

// The answer to a command line that asked for --help.
Answered AnswerHelp(const command_line::Help& help) {
  command_line::Outcome outcome;
  outcome.action = command_line::Action::kHelp;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = command_line::Answer(outcome, help);
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

class CommandLineAnswer : public ::testing::Test {
 protected:
  void SetUp() override { messages::SetProgramName("/usr/bin/kestrawl-diag"); }
};

TEST_F(CommandLineAnswer, HelpIsTheUsageLineTheProgramsPartAndTheSharedLines) {
  struct Case {
    const char* after;
    std::string tail;
  };
  const Case cases[] = {
      {nullptr, ""},
      {"Keys: a to i.\n", "\nKeys: a to i.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after ? c.after : "(nothing after)");
    Answered a = AnswerHelp({About, c.after});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out,
              std::string("Usage: kestrawl-diag [OPTION]...\n"
                          "What the program does.\n\nIts options:\n  --own              one\n") +
                  kShared + c.tail);
    EXPECT_EQ(a.err, "");
  }
}

}  // namespace

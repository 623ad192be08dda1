// The one-line messages: each begins with the program's name, is written at once while
// nobody holds the screen, and while somebody does is kept with every other one and written
// in the order they came once the screen is given back.
#include <gtest/gtest.h>

#include <string>

#include "messages/messages.hpp"

namespace {

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { messages::SetProgramName("/usr/bin/kestrawl-diag-sim"); }
  void TearDown() override { messages::Release(); }
};

TEST_F(ReportTest, AMessageIsOneLineNamedAfterTheProgramWrittenAtOnce) {
  testing::internal::CaptureStderr();
  messages::Error("cannot record to '%s': %s", "out.csv", "it exists");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrawl-diag-sim: cannot record to 'out.csv': it exists\n");
}

TEST_F(ReportTest, MessagesHeldAreAllWrittenInOrderOnceReleased) {
  testing::internal::CaptureStderr();
  messages::Hold();
  messages::Error("first");
  messages::Error("second %d", 2);
  messages::Error("third");
  std::string whileHeld = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  messages::Release();
  std::string released = testing::internal::GetCapturedStderr();
  EXPECT_EQ(whileHeld, "");
  EXPECT_EQ(released,
            "kestrawl-diag-sim: first\nkestrawl-diag-sim: second 2\nkestrawl-diag-sim: third\n");
}

// What was released is gone: a second hold starts empty, and a message after the release
// is written at once, not kept for the next.
TEST_F(ReportTest, AReleaseWritesEachMessageOnce) {
  messages::Hold();
  messages::Error("held");
  testing::internal::CaptureStderr();
  messages::Release();
  messages::Error("after");
  messages::Hold();
  messages::Release();
  messages::Release();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrawl-diag-sim: held\nkestrawl-diag-sim: after\n");
}

TEST_F(ReportTest, TheNameIsTheLastPartOfThePathAndAnEmptyOneChangesNothing) {
  struct Case {
    const char* argv0;
    const char* name;
  };
  const Case cases[] = {
      {"kestrawl-diag", "kestrawl-diag"},
      {"./build/kestrawl-diag-sim", "kestrawl-diag-sim"},
      {"", "kestrawl-diag-sim"},
      {nullptr, "kestrawl-diag-sim"},
  };
  for (const Case& c : cases) {
    messages::SetProgramName("kestrawl-diag-sim");
    messages::SetProgramName(c.argv0);
    EXPECT_STREQ(messages::ProgramName(), c.name) << (c.argv0 ? c.argv0 : "(null)");
  }
}

}  // namespace

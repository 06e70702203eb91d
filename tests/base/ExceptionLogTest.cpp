// The two error lines a handler writes for a caught exception.
#include "base/ExceptionLog.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/CapturedLog.h"

namespace {

// Inlined, the function would have no frame of its own and its name could be missing from the
// trace.
__attribute__((noinline)) void FailInTheWriter() { throw std::runtime_error("disk full"); }

TEST(ExceptionLog, TheStackLineNamesTheThrowingFunctionOnOneLine) {
  CapturedLog log;
  try {
    FailInTheWriter();
  } catch (...) {
    // Must run inside the handler: catch (...) binds no object, so the message comes from the
    // exception being handled.
    LogExceptionLines("Writer", CurrentExceptionMessage());
  }
  std::vector<std::string> errors = log.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Writer error: disk full");
  const std::string prefix = "Writer stack trace 7.33: ";
  ASSERT_EQ(errors[1].compare(0, prefix.size(), prefix), 0) << errors[1];
  // The first frame is the text between the prefix and the first " - "; the thrower must stand
  // there, ahead of its callers.
  const std::string firstFrame = errors[1].substr(prefix.size(), errors[1].find(" - ") - prefix.size());
  EXPECT_NE(firstFrame.find("FailInTheWriter()"), std::string::npos) << errors[1];
  EXPECT_EQ(errors[1].find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(errors[1].find(" - "), std::string::npos) << "frames joined by \" - \"";
}

}  // namespace

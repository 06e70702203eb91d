// Call stacks as the error log and the bug report show them: symbolised through the debug
// information, beginning where a caught exception was thrown.
#include "crashreport/CallStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crashreport/BugReport.h"
#include "crashreport/StackWalker.h"
#include "crashreport/ThreadNames.h"

namespace {

// In an optimised build the throw lies in the function's cold part, away from the rest, and
// without lines of its own: the line before it belongs to other code.
constexpr int kThrowLine = __LINE__ + 7;
__attribute__((noinline)) void ThrowFromDeepInside(int depth) {
  if (depth > 0) {
    ThrowFromDeepInside(depth - 1);
    asm volatile("");  // keeps the recursion a real call
    return;
  }
  throw std::runtime_error("test failure");
}

// A second throw site under a name of its own, so that a test can tell from the text which throw a
// stack belongs to.
__attribute__((noinline)) void ThrowAnother() { throw std::logic_error("inner"); }

__attribute__((noinline)) std::string StackOfCaller() { return CurrentCallstackText(); }

// Two calls inlined one into the other, inside a function of their own.
[[gnu::always_inline]] inline void InnerInlinedThrow(int depth) {
  if (depth >= 0) throw std::runtime_error("inlined");
}
// Forced inlining leaves these two calls no return address of their own, so their names can come
// only from what the debug information says about inlined code.
[[gnu::always_inline]] inline void OuterInlinedCall(int depth) { InnerInlinedThrow(depth); }
__attribute__((noinline)) void HoldsTheInlinedCalls(int depth) {
  // An empty asm with a memory clobber emits no instruction, but the compiler may not move memory
  // accesses across it. The pair keeps code of this function's own around the inlined calls.
  asm volatile("" ::: "memory");
  OuterInlinedCall(depth);
  asm volatile("" ::: "memory");
}

TEST(CallStack, ACaughtExceptionShowsWhereItWasThrownWithFileAndLine) {
  std::string stack;
  try {
    // Depth 2 calls on with 1 and then 0, where it throws, so three frames bear the function's
    // name; the count below relies on that.
    ThrowFromDeepInside(2);
  } catch (const std::exception&) {
    // By the time the handler runs, the throwing frames have been unwound. The text can name them
    // only because the stack was recorded at the throw.
    stack = CurrentCallstackText();
  }
  ASSERT_FALSE(stack.empty());
  const std::string first = stack.substr(0, stack.find("\r\n"));
  EXPECT_NE(first.find("ThrowFromDeepInside"), std::string::npos) << stack;
  // kThrowLine counts seven lines down from its own definition to the throw, so a line added or
  // removed between the two makes this fail. The space after the number keeps 31 from matching
  // 310.
  EXPECT_NE(first.find("CallStackTest.cpp:" + std::to_string(kThrowLine) + " "), std::string::npos) << stack;
  // The recursion's frames and the test that called it are all there, one per line.
  size_t count = 0;
  for (size_t p = stack.find("ThrowFromDeepInside"); p != std::string::npos; p = stack.find("ThrowFromDeepInside", p + 1))
    ++count;
  EXPECT_GE(count, 3u) << stack;
  // GoogleTest builds the test's class name from suite and test name joined by an underscore, and
  // the running body is a method of that class.
  EXPECT_NE(stack.find("CallStack_ACaughtExceptionShowsWhereItWasThrownWithFileAndLine"), std::string::npos) << stack;
  // A bare LF before the first CR LF would make the left side smaller. With no line end at all,
  // npos + 1 wraps to 0 and differs from npos, so that fails too.
  EXPECT_EQ(stack.find('\n', 0), stack.find("\r\n") + 1) << "lines end with CR LF";
  EXPECT_EQ(stack.find("\r\n\r\n"), std::string::npos) << "no empty lines";
}

TEST(CallStack, AReportShowsTheThrowAtItsLine) {
  std::vector<uintptr_t> frames;
  try {
    ThrowFromDeepInside(1);
  } catch (const std::exception&) {
    // The frames are copied while the exception is still being handled; the walk below then works
    // on plain addresses after the handler has ended.
    for (void* f : CurrentThrowFrames()) frames.push_back(reinterpret_cast<uintptr_t>(f));
  }
  const TraceStackResult walk = TraceReturnAddresses(frames, TraceStackOptions());
  ASSERT_FALSE(walk.Frames.empty());
  EXPECT_NE(walk.Frames[0].PublicName.find("ThrowFromDeepInside"), std::string::npos) << walk.Text;
  EXPECT_EQ(walk.Frames[0].UnitName, "crashreport/CallStackTest.cpp") << walk.Text;
  EXPECT_EQ(walk.Frames[0].Line, kThrowLine) << walk.Text;
}

TEST(CallStack, InlinedCallsShowOneLineEachInnermostFirst) {
  std::string stack;
  try {
    HoldsTheInlinedCalls(1);
  } catch (const std::exception&) {
    stack = CurrentCallstackText();
  }
  const size_t inner = stack.find("InnerInlinedThrow"), outer = stack.find("OuterInlinedCall"),
               holder = stack.find("HoldsTheInlinedCalls");
  // npos is the largest size_t, so a missing outer name would pass the order checks below. These
  // assertions must come first.
  ASSERT_NE(inner, std::string::npos) << stack;
  ASSERT_NE(outer, std::string::npos) << stack;
  ASSERT_NE(holder, std::string::npos) << stack;
  EXPECT_LT(inner, outer) << stack;
  EXPECT_LT(outer, holder) << stack;
  // The search is cut to the rest of the innermost call's own line, so that the mark on another
  // line cannot satisfy it.
  EXPECT_NE(stack.substr(inner, stack.find("\r\n", inner) - inner).find("inlined)"), std::string::npos) << stack;
}

TEST(CallStack, WithoutAnExceptionTheStackBeginsAtTheCaller) {
  const std::string stack = StackOfCaller();
  const std::string first = stack.substr(0, stack.find("\r\n"));
  EXPECT_NE(first.find("StackOfCaller"), std::string::npos) << stack;
  EXPECT_EQ(stack.find("CurrentCallstackText"), std::string::npos) << stack;
  // When the whole suite runs, earlier tests have thrown on this same thread, so a record of such
  // a throw must not be used once its handler has ended.
  EXPECT_EQ(stack.find("ThrowFromDeepInside"), std::string::npos) << "an old exception is not this stack";
}

TEST(CallStack, AHandlerThatThrowsAndCatchesAgainStillShowsItsOwnException) {
  std::string stack;
  try {
    ThrowFromDeepInside(0);
  } catch (const std::runtime_error&) {
    try {
      ThrowAnother();
    } catch (const std::logic_error&) {
    }
    // The inner handler has ended, so the runtime_error is the current exception again although
    // the logic_error was thrown later. Keeping just the latest throw of a thread would show the
    // wrong stack here.
    stack = CurrentCallstackText();
  }
  EXPECT_NE(stack.substr(0, stack.find("\r\n")).find("ThrowFromDeepInside"), std::string::npos) << stack;
  EXPECT_EQ(stack.find("ThrowAnother"), std::string::npos) << stack;

  // A rethrown exception keeps the stack of its first throw.
  try {
    try {
      ThrowFromDeepInside(1);
    } catch (...) {
      throw;
    }
  } catch (...) {
    stack = CurrentCallstackText();
  }
  EXPECT_NE(stack.substr(0, stack.find("\r\n")).find("ThrowFromDeepInside"), std::string::npos) << stack;
}

TEST(CallStack, EachThreadHasItsOwnThrows) {
  std::string other;
  std::thread t([&] {
    try {
      ThrowAnother();
    } catch (...) {
      other = CurrentCallstackText();
    }
  });
  // The join must come before other is read, since the thread writes it through a reference.
  t.join();
  EXPECT_NE(other.substr(0, other.find("\r\n")).find("ThrowAnother"), std::string::npos) << other;
  std::string mine;
  try {
    ThrowFromDeepInside(0);
  } catch (...) {
    mine = CurrentCallstackText();
  }
  EXPECT_EQ(mine.find("ThrowAnother"), std::string::npos) << mine;
}

TEST(BugReport, ListsEveryThreadWithItsFullNameIdAndStack) {
  std::atomic<bool> named{false}, done{false};
  // The worker writes id before it sets named, and the test reads id after it has seen named, so
  // the atomic flag also orders the access to this plain variable.
  TThreadID id = 0;
  std::thread worker([&] {
    id = CurrentThreadId();
    // Linux keeps at most 15 bytes of a thread's name, so the full name in the report cannot come
    // from the kernel.
    AssignThreadName(id, "DX_Worker with a name longer than fifteen bytes");
    named = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    AssignThreadName(id, "");
  });
  while (!named) std::this_thread::yield();
  // The worker loops until done is set, so it is alive and still named while the report is made.
  const std::string report = CreateBugReportText();
  done = true;
  worker.join();

  // A section per thread under its full name and id, with its stack: the caller's shows this test.
  char hexId[16];
  std::snprintf(hexId, sizeof hexId, "%x", id);
  EXPECT_NE(report.find("\r\n\r\nDX_Worker with a name longer than fifteen bytes ($" + std::string(hexId) + "):\r\n"),
            std::string::npos)
      << report;
  // Searching backwards from position 0 can match at the very start alone, which makes this a test
  // for the prefix.
  EXPECT_EQ(report.rfind("date/time", 0), 0u);
  EXPECT_NE(report.find("\r\nprocess id "), std::string::npos);
  EXPECT_EQ(report.find("\r\nexception class"), std::string::npos);
  EXPECT_NE(report.find("BugReport_ListsEveryThreadWithItsFullNameIdAndStack"), std::string::npos) << report;
  EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1);
}

}  // namespace

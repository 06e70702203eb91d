// The framing and the names that the server and the manager share.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/MachineRoot.h"
#include "platform/Pipe.h"
#include "platform/Folders.h"
#include "platform/PipeClient.h"
#include "platform/PipeFrameReader.h"
#include "support/TempMachineRoot.h"

namespace {

using platform::PipeFrameReader;

// Next gives false once no whole message is left, which ends the loop; the bytes of a message
// still incomplete stay with the reader for a later Feed.
std::vector<std::string> Drain(PipeFrameReader& r) {
  std::vector<std::string> out;
  std::string m;
  while (r.Next(m)) out.push_back(m);
  return out;
}

TEST(PipeFraming, HeaderIsFourBytesLittleEndian) {
  EXPECT_EQ(platform::PipeFrameHeader(0x01020304), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(platform::PipeFrameHeader(0), std::string(4, '\0'));
  // 104857600 is 0x06400000, so its low bytes come first as 00 00 40 06. The explicit length is
  // needed because the literal starts with a NUL.
  EXPECT_EQ(platform::PipeFrameHeader(104857600), std::string("\x00\x00\x40\x06", 4));
  // The literal is split because a hex escape takes every hex digit after it, and a, b and c are
  // hex digits.
  EXPECT_EQ(platform::PipeFrame("abc"), std::string("\x03\x00\x00\x00" "abc", 7));
}

TEST(PipeFraming, MessagesComeBackWholeWhateverThePiecesTheBytesArriveIn) {
  // The empty message is a header with no body, the 10000 bytes outlast a 4096-byte piece, and the
  // NUL and 0xFF show that the content is not treated as text.
  const std::vector<std::string> messages = {"{\"Command\":\"Debug\"}", "", std::string(10000, 'x'),
                                             std::string("\0\xFF\x01", 3), "last"};
  std::string stream;
  for (const std::string& m : messages) stream += platform::PipeFrame(m);
  // Pieces of 1 and 3 cut through a header, 4 can end exactly on one, 5 carries a body byte along
  // with it, and the last size delivers the whole stream in one Feed.
  for (size_t piece : {size_t(1), size_t(3), size_t(4), size_t(5), size_t(4096), stream.size()}) {
    SCOPED_TRACE(piece);
    PipeFrameReader r;
    std::vector<std::string> got;
    for (size_t i = 0; i < stream.size(); i += piece) {
      ASSERT_TRUE(r.Feed(stream.data() + i, std::min(piece, stream.size() - i)));
      for (std::string& m : Drain(r)) got.push_back(std::move(m));
    }
    EXPECT_EQ(got, messages);
    // The stream ends on a message boundary, so no header or body may be left half read.
    EXPECT_FALSE(r.InMessage());
    EXPECT_FALSE(r.Failed());
  }
}

TEST(PipeFraming, AHeaderOverTheLimitFailsTheStreamForGood) {
  struct Case {
    uint32_t limit;
    uint32_t claimed;
    bool ok;
  };
  // The limit itself is still allowed: with 10, a claim of 10 passes and 11 fails. The last two
  // sizes would be negative as signed 32-bit numbers and so slip under a signed comparison.
  const Case cases[] = {
      {10, 10, true}, {10, 11, false}, {platform::kPipeMessageLimit, platform::kPipeMessageLimit, true},
      {platform::kPipeMessageLimit, platform::kPipeMessageLimit + 1, false},
      {platform::kPipeMessageLimit, 0x80000000u, false}, {platform::kPipeMessageLimit, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    PipeFrameReader r(c.limit);
    std::string header = platform::PipeFrameHeader(c.claimed);
    // Only the header is fed, so the verdict has to come before any body byte arrives.
    EXPECT_EQ(r.Feed(header.data(), header.size()), c.ok);
    EXPECT_EQ(r.Failed(), !c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.RejectedSize(), c.claimed);
      // Nothing more is taken, not even a good message.
      std::string good = platform::PipeFrame("x");
      EXPECT_FALSE(r.Feed(good.data(), good.size()));
      EXPECT_EQ(r.Pending(), 0u);
    } else {
      EXPECT_TRUE(r.InMessage());
    }
  }
}

TEST(PipeFraming, NamesAreCheckedAndLiveUnderTheMachineRoot) {
  TempMachineRoot root;
  EXPECT_EQ(platform::PipePath("Drovix7Pipe"), root.path() + "/run/cardhall/Drovix7Pipe");
  struct Case {
    std::string name;
    bool ok;
  };
  // 63 characters is the longest name accepted. "..." passes since only "." and ".." mean folders,
  // and the explicit length keeps the NUL in the last name.
  const Case cases[] = {
      {"Drovix7Pipe", true}, {std::string(63, 'n'), true}, {std::string(64, 'n'), false}, {"", false},
      {"a\\b", false},       {"../etc", false},             {"a/b", false},                {".", false},
      {"..", false},         {"...", true},                 {std::string("a\0", 2), false},
  };
  for (const Case& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(platform::CheckPipeName(c.name)) << c.name;
    } else {
      // Caught by hand because the message text is checked as well as the type.
      try {
        platform::CheckPipeName(c.name);
        ADD_FAILURE() << "accepted \"" << c.name << "\"";
      } catch (const platform::EPipeException& e) {
        EXPECT_STREQ(e.what(), "Invalid pipe name specified!");
      }
    }
  }
}

TEST(PipeFraming, TheLoadingThreadIsMarkedOthersOnlyWhenTheyAsk) {
  EXPECT_TRUE(platform::IsPipeThread());
  bool before = true, after = false;
  std::thread other([&] {
    before = platform::IsPipeThread();
    platform::MarkPipeThread();
    after = platform::IsPipeThread();
  });
  // The join must come before the checks: it makes the other thread's plain writes to before and
  // after visible here.
  other.join();
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

}  // namespace

// A client reading from a server that sends a good message and then a header over the limit, in
// one write: the good message is still handed out before the failure.
TEST(PipeClient, MessagesBeforeABrokenFrameAreStillReceived) {
  TempMachineRoot root;
  std::string path = platform::PipePath("Probe");
  // bind creates the socket file but not the folders above it.
  platform::MakeFolders(path.substr(0, path.rfind('/')), 0700);
  platform::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr starts zeroed and the last byte is never written, so the path stays terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The backlog lets Connect finish before accept is called, so one thread can play both sides.
  ASSERT_EQ(::listen(listener.Get(), 1), 0);
  platform::PipeClient client;
  ASSERT_TRUE(client.Connect("Probe")) << client.LastError();
  platform::UniqueFd server(::accept(listener.Get(), nullptr, nullptr));
  // The four bytes read as 0x7FFFFFFF, the largest size that is still positive as a signed number.
  std::string bytes = platform::PipeFrame("ok") + std::string("\xFF\xFF\xFF\x7F", 4);
  ASSERT_EQ(::send(server.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  std::string message;
  ASSERT_EQ(client.Receive(message, 10000), platform::PipeClient::ReceiveResult::Message);
  EXPECT_EQ(message, "ok");
  // The server's end is still open, so this failure comes from the header and not from a closed
  // connection.
  EXPECT_EQ(client.Receive(message, 10000), platform::PipeClient::ReceiveResult::Failed);
  EXPECT_NE(client.LastError().find("limit"), std::string::npos) << client.LastError();
}

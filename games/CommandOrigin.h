#pragma once
// Who queued a game command: a player's session, through the mark of its login, or nobody of the
// kind (the console, the API, the games themselves). A session ends its mark when its player logs
// out, and a table or tournament drops a command whose mark is ended, so that nothing a player
// asked for is done once he has logged out.
#include <atomic>
#include <memory>

class CommandOrigin {
 public:
  // Nobody's: always runs.
  CommandOrigin() = default;
  // A new login's mark, lasting until End.
  static CommandOrigin Login() {
    CommandOrigin origin;
    origin.live_ = std::make_shared<std::atomic<bool>>(true);
    return origin;
  }
  // The mark of a session without a login: a session's command that never lasts (a record built
  // while a logout on another thread ended the login is dropped, not taken for nobody's).
  static CommandOrigin Ended() {
    CommandOrigin origin;
    origin.live_ = std::make_shared<std::atomic<bool>>(false);
    return origin;
  }
  // The login is over (every copy of the mark sees it).
  void End() const {
    if (live_) live_->store(false);
  }
  // A session's command.
  bool FromSession() const { return live_ != nullptr; }
  // Nobody's, or its login lasts.
  bool Lasts() const { return !live_ || live_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> live_;
};

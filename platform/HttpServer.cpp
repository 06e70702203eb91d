#include "platform/HttpServer.h"

#include <algorithm>
#include <memory>

#include "platform/NetError.h"

namespace platform {

namespace {

// A connection's wait for its next request head, kept between its steps.
struct HttpStepState : ConnectionData {
  explicit HttpStepState(const HttpLimits& limits) : scanner(limits) {}
  HttpHeadScanner scanner;  // what of the head was scanned already
  bool first = true;        // no request was answered yet
  bool lineSeen = false;    // the first line went to OnFirstLine (or there is none to wait for)
  bool lineWaiting = false;  // the first line's wait has begun (lineDeadline is set)
  Deadline lineDeadline{};
  bool waiting = false;     // the wait for a head has begun (its deadline is set)
  bool started = false;     // a byte of the head came (or it is the first one)
  Deadline deadline{};
};

}  // namespace

HttpServer::HttpServer() {
  server_.OnConnect = [this](NetConnection& c) {
    if (OnConnect && !OnConnect(c)) c.EndSteps();
  };
  server_.OnExecute = [this](NetConnection& c) { Step(c); };
  server_.OnDisconnect = [this](NetConnection& c) { RunDisconnect(OnDisconnect, c); };
  server_.OnHandedOff = [this](NetConnection& c) {
    if (OnHandedOff) OnHandedOff(c);
  };
}

void WriteHttpError(NetConnection& connection, int status, int writeStallMs, int lingerMs) {
  std::string reason = HttpReasonPhrase(status);
  std::string body = "<html><body><h1>" + std::to_string(status) + " " + reason + "</h1></body></html>";
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                     "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body;
  try {
    connection.Write(text, writeStallMs);
  } catch (const NetError&) {
  }
  connection.LingeringClose(lingerMs);
}

void HttpServer::SendError(NetConnection& connection, int status) {
  WriteHttpError(connection, status, WriteStallMs, LingerMs);
}

bool HttpServer::FirstLine(NetConnection& connection) {
  auto& state = static_cast<HttpStepState&>(*connection.StepState);
  HttpHeadScanner& scanner = state.scanner;  // reset before the head is read
  if (!state.lineWaiting) {
    scanner.Reset();
    state.lineDeadline = DeadlineAfter(FirstLineTimeoutMs);
    state.lineWaiting = true;
  }
  std::optional<std::string> line;
  for (;;) {
    const std::string_view have = connection.Buffered();
    const size_t lf = have.find('\n');
    if (lf != std::string_view::npos && lf < FirstLineMax) {
      line.emplace(have.substr(0, lf));
      break;
    }
    if (have.size() >= FirstLineMax || scanner.Scan(have) == HttpHeadScanner::State::Error) break;
    const MoreInput more = connection.AwaitMore(state.lineDeadline);
    if (more == MoreInput::Parked) return false;  // the loop brings the next step
    if (more != MoreInput::Came && more != MoreInput::Woken) break;
  }
  state.lineSeen = true;
  if (OnFirstLine(connection, line)) return true;
  connection.EndSteps();
  return false;
}

void HttpServer::Step(NetConnection& connection) {
  if (!connection.StepState) connection.StepState = std::make_unique<HttpStepState>(Limits);
  auto& state = static_cast<HttpStepState&>(*connection.StepState);
  if (!state.lineSeen && OnFirstLine && !FirstLine(connection)) return;
  state.lineSeen = true;
  HttpHeadScanner& scanner = state.scanner;
  while (connection.Connected()) {
    // The head: the first request may take HeadTimeoutMs from now; a later one may first idle.
    if (!state.waiting) {
      scanner.Reset();
      state.started = !connection.Buffered().empty() || state.first;
      state.deadline = DeadlineAfter(state.started ? HeadTimeoutMs : IdleTimeoutMs);
      state.waiting = true;
    }
    for (;;) {
      HttpHeadScanner::State scanned = scanner.Scan(connection.Buffered());
      if (scanned == HttpHeadScanner::State::Done) break;
      if (scanned == HttpHeadScanner::State::Error) return SendError(connection, scanner.ErrorStatus());
      // What is buffered was scanned: only more input helps.
      const MoreInput more = connection.AwaitMore(state.deadline);
      if (more == MoreInput::Parked) return;  // the loop brings the next step
      if (more == MoreInput::Woken) continue;
      if (more == MoreInput::Closed) return connection.EndSteps();
      if (more == MoreInput::Timeout) {
        if (!connection.Buffered().empty()) return SendError(connection, 408);
        return connection.EndSteps();  // silent: nothing to answer
      }
      if (!state.started) {
        state.started = true;
        state.deadline = DeadlineAfter(HeadTimeoutMs);
      }
    }
    state.waiting = false;
    state.first = false;
    HttpRequest request;
    size_t headSize = scanner.HeadSize();
    int status = ParseHttpRequestHead(connection.Buffered().substr(0, headSize), Limits, request);
    connection.Consume(headSize);
    if (status) return SendError(connection, status);
    if (!Answer(connection, request)) return;
  }
}

bool HttpServer::Answer(NetConnection& connection, HttpRequest& request) {
  if (request.ContentLength > 0) {
    // Decided from the head alone: a body the route does not take is never read into memory.
    uint64_t limit = Limits.MaxBody;
    if (BodyLimit) limit = std::min<uint64_t>(limit, BodyLimit(request));
    if (request.ContentLength > limit) {
      SendError(connection, 413);
      return false;
    }
    try {
      if (request.ExpectContinue && connection.Buffered().empty())
        connection.Write("HTTP/1.1 100 Continue\r\n\r\n", WriteStallMs);
      connection.ReadAppend(request.Body, static_cast<size_t>(request.ContentLength), DeadlineAfter(BodyTimeoutMs));
    } catch (const NetError& e) {
      if (e.kind() == NetError::Kind::Timeout)
        SendError(connection, 408);
      else
        connection.EndSteps();
      return false;
    }
  }

  HttpResponse response(connection, request, KeepAlive && request.KeepAlive, WriteStallMs);
  try {
    if (OnCommandGet) {
      OnCommandGet(connection, request, response);
    } else {
      response.ResponseNo = 404;
    }
    if (response.HandedOff()) {
      connection.EndSteps();
      return false;
    }
    response.Send();
  } catch (const NetError&) {
    connection.EndSteps();
    return false;
  } catch (...) {
    // The handler failed: answer what can still be answered, then end the connection.
    if (!response.Sent() && !response.HandedOff()) SendError(connection, 500);
    throw;
  }
  if (!response.KeepAlive()) {
    // A client that asked for the close sends nothing after its request (its body was read whole).
    connection.LingeringClose(LingerMs, !request.KeepAlive);
    return false;
  }
  return true;
}

}  // namespace platform

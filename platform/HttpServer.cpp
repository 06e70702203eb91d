#include "platform/HttpServer.h"

#include <algorithm>

#include "platform/NetError.h"

namespace platform {

void HttpServer::Start() {
  Listener.OnConnection = [this](NetConnection& c) { Serve(c); };
  Listener.Start();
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

void HttpServer::Serve(NetConnection& connection) {
  try {
    ServeRequests(connection);
  } catch (...) {
    RunDisconnect(OnDisconnect, connection);
    throw;
  }
  RunDisconnect(OnDisconnect, connection);
}

void HttpServer::ServeRequests(NetConnection& connection) {
  if (OnConnect && !OnConnect(connection)) return;
  HttpHeadScanner scanner(Limits);
  bool first = true;
  while (connection.Connected()) {
    // The head: the first request may take HeadTimeoutMs from now; a later one may first idle.
    scanner.Reset();
    bool started = !connection.Buffered().empty() || first;
    Deadline deadline = DeadlineAfter(started ? HeadTimeoutMs : IdleTimeoutMs);
    for (;;) {
      HttpHeadScanner::State state = scanner.Scan(connection.Buffered());
      if (state == HttpHeadScanner::State::Done) break;
      if (state == HttpHeadScanner::State::Error) return SendError(connection, scanner.ErrorStatus());
      IoResult r = connection.Fill(deadline);
      if (r == IoResult::Closed) return;
      if (r == IoResult::Timeout) {
        if (!connection.Buffered().empty()) return SendError(connection, 408);
        return;  // silent: nothing to answer
      }
      if (!started) {
        started = true;
        deadline = DeadlineAfter(HeadTimeoutMs);
      }
    }
    first = false;
    HttpRequest request;
    size_t headSize = scanner.HeadSize();
    int status = ParseHttpRequestHead(connection.Buffered().substr(0, headSize), Limits, request);
    connection.Consume(headSize);
    if (status) return SendError(connection, status);

    if (request.ContentLength > 0) {
      // Decided from the head alone: a body the route does not take is never read into memory.
      uint64_t limit = Limits.MaxBody;
      if (BodyLimit) limit = std::min<uint64_t>(limit, BodyLimit(request));
      if (request.ContentLength > limit) return SendError(connection, 413);
      try {
        if (request.ExpectContinue && connection.Buffered().empty())
          connection.Write("HTTP/1.1 100 Continue\r\n\r\n", WriteStallMs);
        connection.ReadAppend(request.Body, static_cast<size_t>(request.ContentLength), DeadlineAfter(BodyTimeoutMs));
      } catch (const NetError& e) {
        if (e.kind() == NetError::Kind::Timeout) SendError(connection, 408);
        return;
      }
    }

    HttpResponse response(connection, request, KeepAlive && request.KeepAlive, WriteStallMs);
    try {
      if (OnCommandGet) {
        OnCommandGet(connection, request, response);
      } else {
        response.ResponseNo = 404;
      }
      if (response.HandedOff()) return;
      response.Send();
    } catch (const NetError&) {
      return;
    } catch (...) {
      // The handler failed: answer what can still be answered, then end the connection.
      if (!response.Sent() && !response.HandedOff()) SendError(connection, 500);
      throw;
    }
    if (!response.KeepAlive()) {
      connection.LingeringClose(LingerMs);
      return;
    }
  }
}

}  // namespace platform

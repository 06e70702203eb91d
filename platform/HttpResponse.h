#pragma once
// The answer to one HTTP request. The handler fills it; the server writes it when the handler
// returns, unless the handler wrote it already (Send) or took the connection over (HandOff).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class NetConnection;
class HttpRequest;

class HttpResponse {
 public:
  // keepAlive: whether the server would keep the connection open after this answer.
  HttpResponse(NetConnection& connection, const HttpRequest& request, bool keepAlive, int writeStallMs);

  int ResponseNo = 200;
  std::string ResponseText;  // reason phrase; empty: the standard one
  std::string ContentType = "text/html";
  std::string CharSet = "utf-8";  // added to text types, "; charset=" + CharSet
  std::string ContentText;
  // A body that is not copied (an in-memory file); used instead of ContentText when set. The bytes
  // must stay valid until the response is written.
  std::string_view ContentView;
  bool CloseConnection = false;

  // Sets a header, replacing one of the same name (any case). CR and LF in the value become blanks.
  void SetHeader(const std::string& name, const std::string& value);
  const std::string* FindHeader(std::string_view name) const;
  // 302 to url.
  void Redirect(const std::string& url);

  // Writes the response now. Throws NetError when the connection fails.
  void Send();
  bool Sent() const { return sent_; }
  // The handler keeps the connection for itself (a protocol upgrade): the server writes nothing
  // and, once the handler returns, ends the connection.
  void HandOff() { handedOff_ = true; }
  bool HandedOff() const { return handedOff_; }
  // Whether the connection stays open after this response.
  bool KeepAlive() const { return keepAlive_ && !CloseConnection; }
  // The status line and headers as they would be written.
  std::string HeadText(size_t bodySize) const;
  void AppendHead(std::string& head, size_t bodySize) const;

 private:
  NetConnection& connection_;
  const HttpRequest& request_;
  bool keepAlive_;
  int writeStallMs_;
  bool sent_ = false;
  bool handedOff_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace platform

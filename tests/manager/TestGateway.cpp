/*
 * Plays an Internet gateway that a UPnP client can find and drive. Start binds the search socket
 * and then an HTTP listener on a port the system picks, since every search reply has to name that
 * port. Two threads then serve searches and HTTP until the destructor signals an eventfd that both
 * of them poll. The HTTP thread gathers one request at a time and passes it to Answer, which
 * changes the mapping table under the mutex that the test's readers take too.
 * EnterOwnNetworkNamespace has to run before Start, while the process has a single thread, so that
 * port 1900 belongs to the test alone.
 */
#include "TestGateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// Kept as an array and not a pointer, because Answer uses its sizeof to step over the name.
const char kService[] = "urn:schemas-upnp-org:service:WANIPConnection:1";

// Plain text search for the first element of that name, without attributes or entity decoding; a
// missing or unclosed element gives an empty string. For "<NewProtocol>TCP</NewProtocol>" the name
// has 11 characters, so the value starts at 13, ends at 16 and is "TCP".
std::string Element(const std::string& xml, const std::string& name) {
  size_t b = xml.find("<" + name + ">");
  if (b == std::string::npos) return {};
  b += name.size() + 2;
  size_t e = xml.find("</" + name + ">", b);
  return e == std::string::npos ? std::string() : xml.substr(b, e - b);
}

// Announces the close because Http answers one request per connection and then drops it.
std::string HttpReply(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The members are inserted as they are, so the caller passes finished XML. The response element
// takes its name from the action: GetStatusInfo is answered by GetStatusInfoResponse.
std::string Soap(const std::string& action, const std::string& members) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" + action +
         "Response xmlns:u=\"" + kService + "\">" + members + "</u:" + action + "Response></s:Body></s:Envelope>";
}

// UPnP carries its own error code inside the SOAP fault's detail. Answer sends it with HTTP status
// 500, and the client tells the cases apart by the code.
std::string Fault(int code, const std::string& text) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault><faultcode>s:Client"
         "</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
         "<errorCode>" + std::to_string(code) + "</errorCode><errorDescription>" + text +
         "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
}

// A client walks the nested devices down to the WANIPConnection service and posts to its
// controlURL. That service type has to equal kService, and /ctl/IPConn has to equal the path
// Answer tests, or control requests end in an error reply. The other service is listed only; a
// post to its control address gets 404.
const char kDescription[] =
    "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
    "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
    "</deviceType><friendlyName>Test gateway</friendlyName><UDN>uuid:00000000-0000-0000-0000-000000000001</UDN>"
    "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
    "<UDN>uuid:00000000-0000-0000-0000-000000000002</UDN><serviceList><service>"
    "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/ctl/CmnIfCfg</controlURL>"
    "<eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
    "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
    "<UDN>uuid:00000000-0000-0000-0000-000000000003</UDN><serviceList><service>"
    "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL>"
    "<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
    "</device></deviceList></device></deviceList></device></root>";

// The stream buffers, so a refusal by the kernel shows only at the flush; checking earlier would
// report success. Buffering also sends the short text in a single write, which the ID map files
// require.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
  return static_cast<bool>(f.flush());
}

}  // namespace

// The counter starts at 0, so the descriptor is not readable until the destructor writes to it. It
// is made here and not in Start, so the destructor can use it even if Start was not called.
TestGateway::TestGateway() : stop_(::eventfd(0, EFD_CLOEXEC)) {}

// Neither thread reads the eventfd, so one write keeps it readable for both polls. The joinable
// checks cover a Start that failed before creating the threads. Both joins must finish before the
// members go, because the threads use the sockets, the mutex and the table.
TestGateway::~TestGateway() {
  uint64_t one = 1;
  ssize_t ignored = ::write(stop_.Get(), &one, sizeof one);
  (void)ignored;
  if (ssdp_.joinable()) ssdp_.join();
  if (http_.joinable()) http_.join();
}

bool TestGateway::Start() {
  udp_.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  int on = 1;
  ::setsockopt(udp_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(1900);
  if (::bind(udp_.Get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    error_ = std::string("bind UDP 1900: ") + std::strerror(errno);
    return false;
  }
  ip_mreq group{};
  group.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
  // Joins the group on the loopback interface, where the test's client sends its searches.
  group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
  if (::setsockopt(udp_.Get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    error_ = std::string("join 239.255.255.250: ") + std::strerror(errno);
    return false;
  }
  tcp_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Port 0 lets the system choose a free port; getsockname then reads the choice back into the
  // same structure.
  sockaddr_in lo{};
  lo.sin_family = AF_INET;
  lo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof lo;
  if (::bind(tcp_.Get(), reinterpret_cast<sockaddr*>(&lo), sizeof lo) != 0 || ::listen(tcp_.Get(), 8) != 0 ||
      ::getsockname(tcp_.Get(), reinterpret_cast<sockaddr*>(&lo), &len) != 0) {
    error_ = std::string("HTTP listener: ") + std::strerror(errno);
    return false;
  }
  // Set before the threads start, so Ssdp can read it without a lock.
  httpPort_ = ntohs(lo.sin_port);
  ssdp_ = std::thread([this] { Ssdp(); });
  http_ = std::thread([this] { Http(); });
  return true;
}

void TestGateway::Ssdp() {
  for (;;) {
    pollfd fds[2] = {{udp_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    // The stop descriptor is looked at before the socket, so waiting datagrams cannot hold up the
    // shutdown.
    if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    char buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(udp_.Get(), buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    std::string request(buf, static_cast<size_t>(n));
    if (request.rfind("M-SEARCH", 0) != 0) continue;
    std::string st = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
    size_t at = request.find("\r\nST:");
    if (at == std::string::npos) at = request.find("\r\nst:");
    if (at != std::string::npos) {
      // The line break, the two letters and the colon are five characters, so the value is looked
      // for from at + 5, past any spaces. "ST: upnp:rootdevice" gives "upnp:rootdevice", which the
      // reply repeats so that the client can match it to its search.
      size_t b = request.find_first_not_of(' ', at + 5), e = request.find("\r\n", at + 5);
      st = request.substr(b, e - b);
    }
    std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st +
                        "\r\nUSN: uuid:00000000-0000-0000-0000-000000000001::" + st +
                        "\r\nEXT:\r\nSERVER: Test/1.0 UPnP/1.1 TestGateway/1.0\r\nLOCATION: http://127.0.0.1:" +
                        std::to_string(httpPort_) + "/rootDesc.xml\r\n\r\n";
    ::sendto(udp_.Get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  }
}

// Serves connections strictly one after another; conn closes at the end of each round, as the
// reply's header announced.
void TestGateway::Http() {
  for (;;) {
    pollfd fds[2] = {{tcp_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    platform::UniqueFd conn(::accept4(tcp_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) continue;
    std::string request;
    // npos means the end of the headers has not been seen; afterwards this is the full size of the
    // request in bytes.
    size_t need = std::string::npos;
    char buf[4096];
    while (need == std::string::npos || request.size() < need) {
      pollfd p{conn.Get(), POLLIN, 0};
      // A client silent for five seconds, or one that closes early, ends the reading, and Answer
      // gets whatever has arrived. Without the limit a stalled client would block the thread and
      // with it the destructor's join.
      if (::poll(&p, 1, 5000) != 1) break;
      ssize_t n = ::recv(conn.Get(), buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
      size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos && need == std::string::npos) {
        size_t length = 0;
        std::string head = request.substr(0, end);
        // Header names may come in any case. Only this copy is lowered, since Answer matches the
        // action and element names exactly.
        for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t cl = head.find("content-length:");
        if (cl != std::string::npos) length = std::stoul(head.substr(cl + 15));
        // With the headers ending at 120 and a body of 300 bytes, need is 120 + 4 + 300 = 424.
        // Without a length header the body counts as empty.
        need = end + 4 + length;
      }
    }
    std::string reply = Answer(request);
    ::send(conn.Get(), reply.data(), reply.size(), MSG_NOSIGNAL);
  }
}

std::string TestGateway::Answer(const std::string& request) {
  if (request.rfind("GET /rootDesc.xml", 0) == 0) return HttpReply("200 OK", kDescription);
  if (request.rfind("POST /ctl/IPConn", 0) != 0) return HttpReply("404 Not Found", "");
  size_t hash = request.find(std::string(kService) + "#");
  if (hash == std::string::npos) return HttpReply("500 Internal Server Error", Fault(401, "Invalid Action"));
  // sizeof counts the terminating zero, which makes up for the "#" after the service name. The
  // action then runs up to the closing quote or the line end.
  size_t b = hash + sizeof kService;
  std::string action = request.substr(b, request.find_first_of("\"\r\n", b) - b);
  std::lock_guard<std::mutex> lk(m_);
  // Recorded before the action is examined, so unsupported actions appear in Actions() as well.
  actions_.push_back(action);
  if (action == "GetStatusInfo")
    return HttpReply("200 OK", Soap(action, "<NewConnectionStatus>Connected</NewConnectionStatus>"
                                           "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError><NewUptime>60</NewUptime>"));
  if (action == "GetExternalIPAddress")
    return HttpReply("200 OK", Soap(action, "<NewExternalIPAddress>198.51.100.20</NewExternalIPAddress>"));
  if (action == "AddPortMapping") {
    Mapping m{Element(request, "NewExternalPort"), Element(request, "NewProtocol"), Element(request, "NewInternalPort"),
              Element(request, "NewInternalClient"), Element(request, "NewEnabled"),
              Element(request, "NewPortMappingDescription")};
    // External port and protocol together are the key, so TCP 8000 and UDP 8000 are two entries. A
    // repeated add overwrites the entry in place and keeps its index.
    for (Mapping& old : mappings_)
      if (old.ExtPort == m.ExtPort && old.Protocol == m.Protocol) {
        old = m;
        return HttpReply("200 OK", Soap(action, ""));
      }
    mappings_.push_back(m);
    return HttpReply("200 OK", Soap(action, ""));
  }
  if (action == "DeletePortMapping") {
    std::string ext = Element(request, "NewExternalPort"), proto = Element(request, "NewProtocol");
    for (auto it = mappings_.begin(); it != mappings_.end(); ++it)
      if (it->ExtPort == ext && it->Protocol == proto) {
        // Erasing moves later entries down by one index and invalidates the iterator, hence the
        // immediate return.
        mappings_.erase(it);
        return HttpReply("200 OK", Soap(action, ""));
      }
    return HttpReply("500 Internal Server Error", Fault(714, "NoSuchEntryInArray"));
  }
  if (action == "GetGenericPortMappingEntry") {
    // The leading "0" lets a missing index read as 0, where stoul would throw on an empty text;
    // "3" becomes "03" and is still 3.
    size_t i = std::stoul("0" + Element(request, "NewPortMappingIndex"));
    // Clients list the table by counting up from 0 until this error: with two mappings, index 2
    // ends the listing.
    if (i >= mappings_.size()) return HttpReply("500 Internal Server Error", Fault(713, "SpecifiedArrayIndexInvalid"));
    const Mapping& m = mappings_[i];
    return HttpReply("200 OK", Soap(action, "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + m.ExtPort +
                                                "</NewExternalPort><NewProtocol>" + m.Protocol +
                                                "</NewProtocol><NewInternalPort>" + m.IntPort +
                                                "</NewInternalPort><NewInternalClient>" + m.IntClient +
                                                "</NewInternalClient><NewEnabled>" + m.Enabled +
                                                "</NewEnabled><NewPortMappingDescription>" + m.Desc +
                                                "</NewPortMappingDescription><NewLeaseDuration>0</NewLeaseDuration>"));
  }
  return HttpReply("500 Internal Server Error", Fault(401, "Invalid Action"));
}

// Returns a copy made under the lock, so the test can examine it while the HTTP thread goes on
// changing the table.
std::vector<TestGateway::Mapping> TestGateway::Mappings() {
  std::lock_guard<std::mutex> lk(m_);
  return mappings_;
}

std::vector<std::string> TestGateway::Actions() {
  std::lock_guard<std::mutex> lk(m_);
  return actions_;
}

bool EnterOwnNetworkNamespace(std::string& why) {
  // Read before unshare, because in a new user namespace without a map the calls would return the
  // overflow IDs instead of the real ones.
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  // Creating a network namespace takes a privilege that an ordinary user gains only inside a user
  // namespace of its own.
  int flags = CLONE_NEWNET | (uid == 0 ? 0 : CLONE_NEWUSER);
  if (::unshare(flags) != 0) {
    why = std::string("unshare(") + (uid == 0 ? "CLONE_NEWNET" : "CLONE_NEWUSER|CLONE_NEWNET") + "): " + std::strerror(errno);
    return false;
  }
  if (uid != 0) {
    // As unshare -r: this user becomes root inside, with the capabilities nft needs there.
    WriteFile("/proc/self/setgroups", "deny");
    // Each line maps one ID: "0 1000 1" makes outside user 1000 root inside. An unprivileged
    // process may write gid_map only after setgroups is set to deny, hence the order.
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
      why = "cannot map the user into the new namespace";
      return false;
    }
  }
  // The socket only serves as a handle for the interface ioctls.
  platform::UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(s.Get(), SIOCGIFFLAGS, &ifr) != 0) {
    why = std::string("SIOCGIFFLAGS lo: ") + std::strerror(errno);
    return false;
  }
  ifr.ifr_flags |= IFF_UP;
  if (::ioctl(s.Get(), SIOCSIFFLAGS, &ifr) != 0) {
    why = std::string("SIOCSIFFLAGS lo: ") + std::strerror(errno);
    return false;
  }
  return true;
}

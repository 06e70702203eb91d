#pragma once
// The upload channels' HTTP client (over libcurl): a multipart form post to an operator's upload
// script, and a new case or bug with its attachments in a FogBugz, Bugzilla or Mantis tracker.
// Each tracker client first reads the tracker's lists so that it sends values the tracker knows.
// Redirects are not followed (their target is kept); HTTP authentication is answered when the
// server asks; certificates are verified as TTlsPolicy says.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "crashreport/BugReportMail.h"
#include "crashreport/CurlTransfer.h"

class TIProgressAlert;

using TFormFields = std::vector<std::pair<std::string, std::string>>;

// The reply of the last form post, the last redirect target, the last error (any client).
std::string LastPostReply();
std::string LastRedirectTarget();
std::string LastHttpErrorStr();

// XML reading of the tracker replies. path: element openings separated by "|" ("<struct>|<member>"),
// each matched as the start of an opening tag inside the previous one; contents are trimmed and
// lose a CDATA wrapper. Nothing found gives "".
std::string XmlContent(const std::string& data, const std::string& path);
// The content of the first element on the path whose child nameElement holds name.
std::string XmlContentWhere(const std::string& data, const std::string& path, const std::string& nameElement,
                            const std::string& name);
// The nameElement texts of every element on the path; with resolveName the "<string>" after it.
std::vector<std::string> XmlList(const std::string& data, const std::string& path, const std::string& nameElement,
                                 bool resolveName = false);
// The entities of a reply replaced in the documented order (so "&amp;lt;" ends as "<").
std::string ReplaceReplyEntities(std::string text);

// value equal to an entry (ignoring case) becomes that entry (or its id): true; otherwise it
// becomes the first entry (or first id): false. An empty list leaves it.
bool CheckListValue(std::string& value, const std::vector<std::string>& list, const std::vector<std::string>* ids = nullptr);
// true when an index has list1 = value1 and list2 = value2; value1 becomes that entry or id.
// Otherwise the first index whose list2 entry is value2 gives value1: false.
bool CheckDoubleListValue(std::string& value1, const std::vector<std::string>& list1, const std::string& value2,
                          const std::vector<std::string>& list2, const std::vector<std::string>* ids = nullptr);

class TWinHttp {
 public:
  TWinHttp(const std::string& url, bool ssl, int port, bool ignoreRedirect, const std::string& httpAuthUser,
           const std::string& httpAuthPassword, const std::string& bugTrackerUser,
           const std::string& bugTrackerPassword, const TIZESettings& settings, TIProgressAlert* pa = nullptr);

  const std::string& Server() const { return FServer; }
  const std::string& Path() const { return FUrl; }
  std::string LastErrorStr() const { return FLastErrorStr; }
  bool IgnoreRedirect() const { return FIgnoreRedirect; }

  // One request of ours; true for 200 or a redirect. The reply's entities are replaced.
  bool Request(const std::string& verb, const std::string& path, const std::string& contentType,
               const std::string& headers, const std::string& body, std::string& reply);
  bool Get(const std::string& path, std::string& reply) { return Request("GET", path, "", "", "", reply); }

  // The plain form post of the upload channel: the fields and every file.
  bool Post(const std::string& mailFrom, const TFormFields& fields, const std::vector<TMailFile>& files);
  bool InternalPost(const std::string& path, const std::string& mailFrom, const std::vector<TMailFile>& files,
                    const TFormFields& fields, std::string& reply, bool cleanEmail, bool maybeBlockBase64);

  bool InitFogBugz();
  bool FogBugzCall(const std::string& command, std::string& reply, const TFormFields& params);
  bool UploadBugToFogBugz(const std::string& title, const std::string& description, std::string project,
                          std::string area, std::string assignTo, const std::string& version,
                          const std::string& computer, const std::string& email, const std::string& crc,
                          const TFormFields& fields, const std::vector<TMailFile>& files);

  struct XmlParam {
    std::string name, type, value;
    bool array = false;
  };
  static std::string EncodeBugZillaParams(const std::vector<XmlParam>& params);
  bool InitBugZilla();
  bool BugZillaCall(const std::string& command, std::string& reply, bool logon, const std::string& params,
                    const std::string* fileData = nullptr);
  bool VerifyBugZillaUser(const std::string& user);
  bool UploadBugToBugZilla(const std::string& title, const std::string& description, std::string project,
                           std::string area, std::string assignTo, std::string version, std::string os,
                           std::string crc, const std::vector<TMailFile>& files);

  bool InitMantis();
  bool MantisCall(const std::string& command, std::string& reply, bool logon, const std::string& paramsNs1,
                  const std::string& paramsNs2, const std::string* fileData = nullptr);
  bool UploadBugToMantis(const std::string& title, std::string description, std::string project, std::string area,
                         std::string assignTo, std::string version, std::string os,
                         const std::vector<TMailFile>& files);

  // The tracker's lists, read by the Init calls.
  std::vector<std::string> FProjects, FProjectIds, FAreas, FAreaProjects, FCategories, FPriorities, FPriorityIds,
      FSeverities, FSeverityIds, FOss, FPlatforms, FVersions, FVersionProjects, FUsers, FUserIds, FUserProjects;
  std::string FVersion, FScript;
  bool FServerOk = false, FLogonOk = false;

 private:
  void SetLastErrorStr(const std::string& text);
  std::string XmlRpcCall(const std::string& command, bool logon, const std::string& params,
                         const std::string* fileData) const;

  std::string FServer, FUrl;
  bool FSsl;
  int FPort;
  bool FIgnoreRedirect;  // never opened here (no browser on a server); kept for the caller
  std::string FBugTrackerUser, FBugTrackerPassword, FHttpAuthUser, FHttpAuthPassword;
  std::string FLastErrorStr;
  TTlsPolicy tlsPolicy_;
  TIProgressAlert* FPA;
  std::string mantisAccess_;
  std::string fogBugzToken_;
};

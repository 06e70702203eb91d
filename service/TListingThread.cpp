/*
 * Tells the directory service over HTTP that the site is online or offline. RequestListing decides
 * whether a post is due, Start runs it on a detached thread, and Post sends the fields from
 * FormFields and records the result in GlobalVar. Nobody holds a handle to those threads, so a
 * count under g_runningLock is what lets WaitAll wait for them.
 */
#include "service/TListingThread.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/DXObject.h"
#include "base/ExceptionLog.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "crashreport/ThreadNames.h"
#include "games/OpenGameCounts.h"
#include "platform/ThreadFrame.h"
#include "service/TimerTicks.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

constexpr const char* kVersionText = "7.33";
// Measured from LastRefresh, which Post sets once its attempt is over.
constexpr uint64_t kMinOnlineGapMs = 30000;

std::mutex g_runningLock;
std::condition_variable g_runningChanged;
int g_running = 0;
// Posts go to the directory one at a time: a withdrawal that overtook an online post still waiting
// for its answer would be undone by that answer, and the room would stay listed while offline.
std::mutex g_postLock;

// Players with a login among the sessions.
int LoggedInPlayers() {
  int count = 0;
  if (!PlayerSessions) return 0;
  for (const std::string& key : PlayerSessions->GetKeys()) {
    // The keys are a list taken beforehand, so the lookup is checked for null before the session
    // is used.
    DXHold<TPlayerSession> session(PlayerSessions->GetKeyObject(key));
    if (session && session->LoggedIn() > 0) ++count;
  }
  return count;
}

// Private games count like public ones: 0 public and 2 private ring games with no tournament give
// "Ring". With nothing open the text is empty, and the TType field is still sent without a value.
std::string GameTypes() {
  int ringPublic = 0, ringPrivate = 0, trnyPublic = 0, trnyPrivate = 0;
  CountOpenRingGames(ringPublic, ringPrivate);
  CountOpenTournaments(trnyPublic, trnyPrivate);
  const bool ring = ringPublic + ringPrivate > 0, trny = trnyPublic + trnyPrivate > 0;
  if (ring && trny) return "Both";
  if (ring) return "Ring";
  if (trny) return "Tourney";
  return std::string();
}

// The reply as an error line: one line, valid UTF-8, not a whole page.
std::string ReplyText(const std::string& reply) { return Utf8Left(ToValidUtf8(LineBreaksToDashes(Trim(reply))), 200); }

}  // namespace

// Post joins these fields unchanged, so the site's free texts are URL-encoded here; a bare "&" in
// the name would otherwise start a new field. A withdrawal carries just the command, the URL, the
// status and the version.
std::vector<std::string> TListingThread::FormFields(bool ShowListing) {
  using namespace SysVars;
  std::vector<std::string> fields{"Command=SetServer", "URL=" + GlobalVar->URLDec()};
  if (ShowListing) {
    fields.push_back("TType=" + GameTypes());
    fields.push_back("Log=" + IntText(LoggedInPlayers()));
    fields.push_back("Max=" + MaxSessions->sValue());
    // Tells only whether a site password is set; the password itself is not sent.
    fields.push_back(std::string("PW=") + (SitePassword->sValue().empty() ? "No" : "Yes"));
    fields.push_back("Server=" + URLEncode(kVersionText));
    fields.push_back("SiteInfo=" + URLEncode(SiteDescription->sValue()));
    fields.push_back("SiteName=" + URLEncode(SiteName->sValue()));
    fields.push_back("Status=Online");
    fields.push_back("URLEnc=" + GlobalVar->URLEnc());
    fields.push_back("URLSalt=" + GlobalVar->URLSalt());
    fields.push_back("URLCRC=" + GlobalVar->URLCRC());
  } else {
    fields.push_back("Status=Offline");
  }
  fields.push_back(std::string("Version=") + kVersionText);
  return fields;
}

// Failures end in the log and not at the caller. Listed changes only after an accepted post, so a
// failed withdrawal leaves it true and can be requested again.
void TListingThread::Post(bool ShowListing) {
  const std::string base = DirectoryServiceURL();
  const std::string host = UrlHostText(base);
  try {
    std::string body;
    for (const std::string& field : FormFields(ShowListing)) body += (body.empty() ? "" : "&") + field;

    std::string reply;
    // Starts zeroed, so an empty buffer after a failure means curl gave no details and the general
    // text for the code is used.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* curl = static_cast<CURL*>(NewWebRequest(base + "/poker.php", &reply, errorBuffer));
    if (!curl) throw std::runtime_error("HTTP client could not be started");
    // Only the form and the headers a form post needs: no "Expect" round trip, no "Accept".
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Accept:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl does not copy the body, so the string must stay alive and unchanged until the transfer
    // ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    // Thrown only after the handle and the header list are freed, so a failed transfer leaks
    // neither.
    if (rc != CURLE_OK) throw std::runtime_error(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    // An HTTP exchange that worked is not enough: any reply other than "Ok" is logged as an error.
    if (Trim(reply) == "Ok") {
      LogEvent("Listing", "Update " + host);
      GlobalVar->SetListed(ShowListing);
    } else {
      LogError(ReplyText(reply));
    }
  } catch (...) {
    LogError("Error updating " + host + " database (" + CurrentExceptionMessage() + ")");
  }
  // Set whatever the outcome: a failed online post is retried by the next refresh, not at once.
  GlobalVar->SetLastRefresh(ShowListing ? std::max<uint64_t>(TimerTickMs(), 1) : 0);
}

void TListingThread::Start(bool ShowListing) {
  {
    std::lock_guard<std::mutex> g(g_runningLock);
    // Counted before the thread exists, so a WaitAll right after Start already sees it. If the
    // thread cannot be created, the catch below takes the count back.
    ++g_running;
  }
  try {
    platform::FramedThread([ShowListing] {
      const TThreadID id = CurrentThreadId();
      AssignThreadName(id, "DX_Listing");
      try {
        // Held for the whole post, so a second listing thread waits here while already counted as
        // running.
        std::lock_guard<std::mutex> post(g_postLock);
        Post(ShowListing);
      } catch (...) {
        LogExceptionLines("ListingThread", CurrentExceptionMessage());
      }
      AssignThreadName(id, "");
      std::lock_guard<std::mutex> g(g_runningLock);
      // Lowered last, after the post and the name's removal and also after a caught exception; a
      // missed decrement would make WaitAll run into its timeout.
      --g_running;
      g_runningChanged.notify_all();
    }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> g(g_runningLock);
    --g_running;
    throw;
  }
}

bool TListingThread::WaitAll(int timeoutMs) {
  std::unique_lock<std::mutex> g(g_runningLock);
  // The condition is checked before waiting and again at the timeout, so the result is true
  // exactly when the count is 0.
  return g_runningChanged.wait_for(g, std::chrono::milliseconds(timeoutMs), [] { return g_running == 0; });
}

void RequestListing(bool ShowListing) {
  if (ShowListing) {
    // Zero means no wait: a withdrawal stores 0, so the site can go online again at once, while an
    // online post stores at least 1. With a last post at 100000, a request at 129999 is refused
    // and one at 130000 goes on.
    const uint64_t last = GlobalVar->LastRefresh();
    if (last != 0 && TimerTickMs() - last < kMinOnlineGapMs) return;
  }
  // Applies to withdrawals too, so one must be requested while the game server still counts as
  // running.
  if (!GlobalVar->Running()) return;
  if (ShowListing && !SysVars::DirListing->bValue()) return;
  if (!ShowListing && !GlobalVar->Listed()) return;
  TListingThread::Start(ShowListing);
}

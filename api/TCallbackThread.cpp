#include "api/TCallbackThread.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "base/ExceptionLog.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "crashreport/ThreadNames.h"
#include "log/TCallbackManager.h"
#include "platform/ThreadFrame.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

#include <sys/stat.h>

namespace {

std::mutex PosterLock;
std::unique_ptr<TCallbackThread> Poster;

// The record's lines ("Name=Value", separated by CR) as a form body.
std::string FormBody(const std::string& record) {
  std::string body;
  size_t from = 0;
  while (from <= record.size()) {
    size_t end = record.find('\r', from);
    if (end == std::string::npos) end = record.size();
    const std::string line = record.substr(from, end - from);
    const size_t eq = line.find('=');
    if (!body.empty()) body += '&';
    body += URLEncode(line.substr(0, eq));
    body += '=';
    if (eq != std::string::npos) body += URLEncode(line.substr(eq + 1));
    from = end + 1;
  }
  return body;
}

}  // namespace

std::string CallbackTrustFile() { return GlobalVar->DataFolder() + "SSL/CallbackCA.pem"; }

TCallbackThread::TCallbackThread() { thread_ = platform::FramedThread([this] { Execute(); }); }

TCallbackThread::~TCallbackThread() { Stop(); }

void TCallbackThread::Stop() {
  terminated_.store(true);
  if (CallbackManager) CallbackManager->PauseEvent.SetEvent();
  if (thread_.joinable()) thread_.join();
}

std::string TCallbackThread::Post(const std::string& url, const std::string& body) {
  std::string reply;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  CURL* curl = static_cast<CURL*>(NewWebRequest(url, &reply, errorBuffer));
  if (!curl) return "HTTP client could not be started";
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 45000L);
  // The receiver is who its certificate says (the library's defaults, stated so no change slips).
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string trust = CallbackTrustFile();
  struct stat st {};
  if (::stat(trust.c_str(), &st) == 0 && S_ISREG(st.st_mode)) curl_easy_setopt(curl, CURLOPT_CAINFO, trust.c_str());
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) return errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc));
  if (status >= 400) return "HTTP/1.1 " + IntText(status);
  return std::string();
}

void TCallbackThread::Execute() {
  AssignThreadName(CurrentThreadId(), "DX_Callback");
  bool failing = false;
  // After a record went out the next one goes at once: the queue's event wakes once per signal,
  // not once per record.
  bool more = false;
  while (!terminated_.load()) {
    try {
      // While the receiver fails, the records still waiting go a second apart (a new record goes at
      // once); otherwise the poster sleeps until a record comes (the event stays set from a record
      // queued since the queue was found empty).
      if (!more) {
        if (failing && CallbackManager->QueueCount() > 0)
          CallbackManager->PauseEvent.WaitFor(kRetryMs);
        else
          CallbackManager->PauseEvent.Wait();
      }
      more = false;
      if (terminated_.load()) break;
      if (CallbackManager->Reset()) {
        // Each post makes its client afresh, so a reset has nothing to rebuild but its mark.
        CallbackManager->SetReset(false);
        LogEvent("System", "Callback socket reset");
      }
      std::string record;
      std::function<void()> afterPost;
      if (!CallbackManager->QueueNext(record, &afterPost)) continue;
      const std::string password = SysVars::CallbackPassword->sValue();
      if (!password.empty()) record += "\rPassword=" + password;
      const std::string url = Trim(SysVars::CallbackURL->sValue());
      const std::string body = FormBody(record);
      std::string failure = Post(url, body);
      if (!failure.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        failure = Post(url, body);
      }
      // Done with it either way: whoever waited for its post hears so.
      if (afterPost) afterPost();
      if (failure.empty()) {
        if (failing) LogError("Callback events resumed");
        failing = false;
        more = true;
      } else {
        if (!failing) LogError("Callback event error: " + failure);
        failing = true;
        CallbackManager->PauseEvent.ResetEvent();
      }
    } catch (...) {
      LogExceptionLines("CallbackThread", CurrentExceptionMessage());
    }
  }
}

void StartCallbackThread() {
  std::lock_guard<std::mutex> lk(PosterLock);
  if (Poster || !CallbackManager) return;
  Poster = std::make_unique<TCallbackThread>();
}

void StopCallbackThread() {
  std::unique_ptr<TCallbackThread> poster;
  {
    std::lock_guard<std::mutex> lk(PosterLock);
    poster = std::move(Poster);
  }
  if (poster) poster->Stop();
}

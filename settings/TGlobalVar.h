#pragma once
// The run-time state of the server that is not a setting: data folder, running flag, status figures,
// media checksums, public URL forms, traffic byte totals and the identifier counters.
// Every property has a getter of its name and a setter Set + name; each takes the object's lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

class TGlobalVar {
 public:
  TGlobalVar() = default;
  TGlobalVar(const TGlobalVar&) = delete;
  TGlobalVar& operator=(const TGlobalVar&) = delete;

  // Set by the media loader; plain values, no lock.
  int AvatarCount() const { return avatarCount_.load(std::memory_order_relaxed); }
  void SetAvatarCount(int v) { avatarCount_.store(v, std::memory_order_relaxed); }
  uint32_t AudioCheckSum() const { return audioCheckSum_.load(std::memory_order_relaxed); }
  void SetAudioCheckSum(uint32_t v) { audioCheckSum_.store(v, std::memory_order_relaxed); }
  uint32_t ImageCheckSum() const { return imageCheckSum_.load(std::memory_order_relaxed); }
  void SetImageCheckSum(uint32_t v) { imageCheckSum_.store(v, std::memory_order_relaxed); }

  int64_t BytesIn() const;
  void SetBytesIn(int64_t v);
  int64_t BytesOut() const;
  void SetBytesOut(int64_t v);
  double CPUPercent() const;
  void SetCPUPercent(double v);
  // With a trailing "/".
  std::string DataFolder() const;
  void SetDataFolder(const std::string& v);
  int FilledSeats() const;
  void SetFilledSeats(int v);
  // Monotonic milliseconds of the last online directory post; 0 for none.
  uint64_t LastRefresh() const;
  void SetLastRefresh(uint64_t v);
  bool Listed() const;
  void SetListed(bool v);
  int Logins() const;
  void SetLogins(int v);
  uint32_t Memory() const;
  void SetMemory(uint32_t v);
  // Read on every balance change and every hand: an atomic, no lock.
  bool Running() const { return running_.load(std::memory_order_acquire); }
  void SetRunning(bool v) { running_.store(v, std::memory_order_release); }
  int RunningRing() const;
  void SetRunningRing(int v);
  int RunningTrny() const;
  void SetRunningTrny(int v);
  std::string SerialNumber() const;
  void SetSerialNumber(const std::string& v);
  std::string TableID() const;
  void SetTableID(const std::string& v);
  std::string TableFinalID() const;
  void SetTableFinalID(const std::string& v);
  int Threads() const;
  void SetThreads(int v);
  int UpSeconds() const;
  void SetUpSeconds(int v);
  std::string UpTime() const;
  void SetUpTime(const std::string& v);
  std::string URLDec() const;
  void SetURLDec(const std::string& v);
  std::string URLEnc() const;
  void SetURLEnc(const std::string& v);
  std::string URLSalt() const;
  void SetURLSalt(const std::string& v);
  std::string URLCRC() const;
  void SetURLCRC(const std::string& v);

  // Identifier counters: increment, then format, so the first is 1.
  std::string NextAdminID();       // "A-00000001", never reset
  std::string NextBlackListKey();  // "00000001", never reset

  // Traffic totals of the web listeners.
  void SumBytesIn(int64_t count);
  void SumBytesOut(int64_t count);
  // Return the total and clear it in one step.
  int64_t ResetBytesIn();
  int64_t ResetBytesOut();

  // The client font of language slot lang (0..5): FontFamily for 0, FontFamily1..5 for 1..5, and
  // FontFamily when that one is blank after trimming (or lang is out of range).
  std::string FontFamily(int lang) const;

 private:
  template <class T>
  T Get(const T& field) const {
    std::shared_lock g(lock_);
    return field;
  }
  template <class T>
  void Put(T& field, const T& v) {
    std::unique_lock g(lock_);
    field = v;
  }
  std::string NextID(int32_t& counter, const char* prefix);

  mutable std::shared_mutex lock_;
  std::atomic<int> avatarCount_{0};
  std::atomic<uint32_t> audioCheckSum_{0};
  // Added to on every read and write of every web connection: atomics, not the object's lock.
  std::atomic<int64_t> bytesIn_{0};
  std::atomic<int64_t> bytesOut_{0};
  double cpuPercent_ = 0;
  std::string dataFolder_;
  int filledSeats_ = 0;
  std::atomic<uint32_t> imageCheckSum_{0};
  uint64_t lastRefresh_ = 0;
  bool listed_ = false;
  int logins_ = 0;
  uint32_t memory_ = 0;
  int32_t nextAdminID_ = 0;
  int32_t nextBlacklistKey_ = 0;
  std::atomic<bool> running_{false};
  int runningRing_ = 0;
  int runningTrny_ = 0;
  std::string serialNumber_;
  std::string tableID_;
  std::string tableFinalID_;
  int threads_ = 0;
  int upSeconds_ = 0;
  std::string upTime_;
  std::string urlDec_;
  std::string urlEnc_;
  std::string urlSalt_;
  std::string urlCRC_;
};

// Created when the program starts; lives until it ends.
extern TGlobalVar* GlobalVar;

#pragma once
// The directory listing: one form post of the site's description and state (or its withdrawal) to
// the directory service's "/poker.php", each made by a short-lived thread "DX_Listing" that ends by
// itself. The service's stop waits for the ones still running.
#include <string>
#include <vector>

class TListingThread {
 public:
  // Starts a thread that posts once (ShowListing: the site as online; else its withdrawal).
  static void Start(bool ShowListing);
  // Waits (at most timeoutMs) until no listing thread runs; true when none does.
  static bool WaitAll(int timeoutMs);

  // The form fields in their order, "Name=Value" each, as the post sends them joined by "&".
  static std::vector<std::string> FormFields(bool ShowListing);
  // The one pass: builds the fields, posts them, logs the outcome and sets Listed and LastRefresh.
  static void Post(bool ShowListing);
};

// Starts a listing thread when allowed: an online post at most once per 30 seconds, only while the
// game server runs and DirListing is Yes; a withdrawal only while running and listed. Any thread.
void RequestListing(bool ShowListing);

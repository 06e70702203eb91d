#pragma once
// One named list of e-mail addresses for the console's mailings. The lists live in EmailLists,
// keyed by their names (without regard to case); EMailLists.db holds them
// (accounts/EmailListsStore.h).
//
// The properties read under the object's read lock and write under its write lock.
#include <mutex>
#include <string>
#include <vector>

#include "base/DXObject.h"
#include "base/DXObjectList.h"

class TEMailData : public DXObject {
 public:
  // EList: the addresses, split at its line breaks.
  TEMailData(const std::string& ID, const std::string& EList);

  // The list's name and its key in EmailLists.
  std::string ID();
  void SetID(const std::string& v);
  // The addresses as one text, CR LF after each line; writing splits the text at its line breaks
  // (CR LF, CR or LF; a break at the very end makes no empty last line).
  std::string EList();
  void SetEList(const std::string& v);
  // The addresses, one per line.
  std::vector<std::string> Lines();

 private:
  std::string FID;
  std::vector<std::string> FEList;
};

// The lines of a text split at CR LF, CR or LF; no empty last line for a break at the end.
std::vector<std::string> SplitLines(const std::string& text);

// List name -> TEMailData, from the load at start-up for the life of the process.
extern DXObjectList* EmailLists;
// Held for the whole of a save, a vacuum, or a console transfer of EMailLists.db (LockEmailLists).
extern std::recursive_mutex EmailListsLock;

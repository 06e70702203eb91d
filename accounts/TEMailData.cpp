/*
 * Turns a text into a list of lines and back: SplitLines cuts it, EList joins the lines with CR
 * LF. A text read back can therefore differ from the one written in its line breaks.
 */
#include "accounts/TEMailData.h"

DXObjectList* EmailLists = nullptr;
std::recursive_mutex EmailListsLock;

namespace {
DXGlobalList emailListsOwner(EmailLists);
}  // namespace

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF is one break: "a\r\nb" gives "a" and "b". Without this step the LF would add an
      // empty line between them.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEMailData::TEMailData(const std::string& ID, const std::string& EList) : FID(ID), FEList(SplitLines(EList)) {}

std::string TEMailData::ID() {
  try {
    TReadGuard guard(Lock);
    return FID;
  } catch (...) {
    return std::string();
  }
}

void TEMailData::SetID(const std::string& v) {
  TWriteGuard guard(Lock);
  FID = v;
}

std::string TEMailData::EList() {
  try {
    TReadGuard guard(Lock);
    std::string text;
    for (const std::string& line : FEList) text += line + "\r\n";
    return text;
  } catch (...) {
    return std::string();
  }
}

void TEMailData::SetEList(const std::string& v) {
  std::vector<std::string> lines = SplitLines(v);
  TWriteGuard guard(Lock);
  // The split ran before the lock was taken, and the swapped-out lines are freed after it is
  // released, so readers wait for the swap alone.
  FEList.swap(lines);
}

std::vector<std::string> TEMailData::Lines() {
  try {
    TReadGuard guard(Lock);
    return FEList;
  } catch (...) {
    return {};
  }
}

#include "tournaments/TournamentList.h"

DXObjectList* TournamentList = nullptr;

namespace {
// Created when the program loads; cleared with force and freed when it ends.
struct TournamentListUnit {
  TournamentListUnit() { TournamentList = new DXObjectList; }
  ~TournamentListUnit() {
    TournamentList->Clear(true);
    delete TournamentList;
    TournamentList = nullptr;
  }
} g_unit;
}  // namespace

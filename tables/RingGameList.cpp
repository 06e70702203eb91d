#include "tables/RingGameList.h"

DXObjectList* RingGameList = nullptr;

namespace {
// Created when the program loads; cleared with force and freed when it ends.
struct RingGameListUnit {
  RingGameListUnit() { RingGameList = new DXObjectList; }
  ~RingGameListUnit() {
    RingGameList->Clear(true);
    delete RingGameList;
    RingGameList = nullptr;
  }
} g_unit;
}  // namespace

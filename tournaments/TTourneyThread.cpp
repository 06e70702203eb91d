#include "tournaments/TTourneyThread.h"

#include <system_error>
#include <thread>

#include "base/DXObject.h"
#include "tournaments/TTournament.h"

bool TTourneyThread::Start(TTournament* Game) {
  try {
    // Frees itself when it ends: nothing joins it, the tournament's WaitClosed waits for its end.
    std::thread([Game] {
      Game->Execute();
      DXObject::Release(Game);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    DXObject::Release(Game);
    return false;
  }
}

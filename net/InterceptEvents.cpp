/*
 * Passes the byte counts of connections on to GlobalVar's totals; while GlobalVar is null they are
 * dropped.
 */
#include "net/InterceptEvents.h"

#include "settings/TGlobalVar.h"

InterceptEvents TrafficIntercept;

void InterceptEvents::OnReceive(size_t bytes) {
  if (GlobalVar) GlobalVar->SumBytesIn(static_cast<int64_t>(bytes));
}

void InterceptEvents::OnSend(size_t bytes) {
  if (GlobalVar) GlobalVar->SumBytesOut(static_cast<int64_t>(bytes));
}

#pragma once
// A room whose one cash table faults: a test build's server (CARDHALL_TEST_TRIGGERS) faults in the
// thread of the table that CARDHALL_TEST_TABLE_FAULT names as the table starts, in the way that
// CARDHALL_TEST_TABLE_FAULT_IN says (unset: a write to address 0; "libc": inside the C library;
// "overflow": a recursion that overflows the thread's stack).
#include <string>

class ServerProcess;

// The data folder's settings and RingGames.db with the table "Faulty", which starts with the server.
void PresetFaultyTable(const std::string& dataFolder);
// The server's environment for the fault (in, as CARDHALL_TEST_TABLE_FAULT_IN says), the
// sanitizers' hands kept off it, and free ports for its listeners.
void ArmTableFault(ServerProcess& server, const std::string& in = "");

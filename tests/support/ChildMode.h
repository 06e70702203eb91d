#pragma once
// Test programs can play a service process for the service-layer tests: when started as
// "PROGRAM --service ARGS" with CARDHALL_TEST_FAKE_SERVICE set to a service name, the program
// reports itself running, writes its arguments to $CARDHALL_TEST_FAKE_SERVICE_ARGS (one a line),
// waits for SIGTERM, reports stopped and exits 0. Called first thing in main.
void RunChildModeIfAsked(int argc, char** argv);

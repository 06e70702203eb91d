#pragma once
// Random call stacks for the walker's tests: eight functions with frames of different sizes,
// built without frame pointers, call one another directly along a path and call `deepest` at its
// end.
#include <cstdint>

using DeepestCall = void (*)(void* arg);
void RunRandomStack(const uint8_t* path, int depth, DeepestCall deepest, void* arg);

// Counts calls of the global operator new in a bench program, so a run can show
// that the frames after start-up allocate nothing.
#pragma once
#include <cstdint>

// Calls made by the calling thread so far.
uint64_t allocationCount();

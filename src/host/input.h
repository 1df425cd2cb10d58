// Input sampling: polled keys into raw button bits, console key events.
#pragma once
#include "host/console_host.h"

void sampleInput(ConsoleHost& host);
// pressedButtons = raw bits not held before; heldButtons = raw bits.
void deriveButtons(const ConsoleHost& host);

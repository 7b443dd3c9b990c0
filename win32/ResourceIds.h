#pragma once

// The program's resources, shared by the resource script and the code.
#define PELLUX_ICON 1

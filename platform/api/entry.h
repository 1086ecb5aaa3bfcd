// The program's entry as the host calls it, after it has set itself up from
// the command line. Defined by the application shell.
#pragma once

#include "platform/api/types.h"

// Returns the program's exit code.
int ProgramEntry(InstanceHandle instance, int showMode);

// Test hook of the path store: simulated memory exhaustion.
#pragma once

// After n more successful node allocations (NewPath, NewPoint), every further
// one fails until the hook is reset. A negative n turns the hook off.
void FailNodeAllocationsAfter(long n);

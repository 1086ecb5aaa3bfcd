// The plot engine's public face: one job, from its path list to the last
// byte sent.
#pragma once

struct PathRecord;

// Results of ProcessJob.
inline constexpr int kJobDone = 1;            // every plot and the end-of-job command sent
inline constexpr int kJobFailed = 0;          // port not opened, output failed, No or cancel
inline constexpr int kJobNoWorkingCopy = -6;  // working copy or first cut frame not made
inline constexpr int kJobNoDeviceText = -7;   // description text not built; nothing sent

// Reads the job's options, decides the device family, opens the port, lays
// the work out and outputs it, then sends the end-of-job command. Works on a
// copy: the list at head stays the caller's. Returns one of the codes above;
// on every failure after the port was opened the port is closed.
int ProcessJob(PathRecord* head);

// The global records: all long-lived state of bladerun, allocated once at
// start-up and reached through the one table gRecords.
//
// This folder is a leaf: its headers include no subsystem, only the platform
// layer's handle types.
#pragma once

#include <cstdint>

#include "platform/api/types.h"
#include "records/device_family.h"
#include "records/device_settings.h"
#include "records/fit_state.h"
#include "records/handshake_record.h"
#include "records/header_block.h"
#include "records/job_list_entry.h"
#include "records/port_record.h"

struct PathRecord;  // the path store's node (plotdata/)

inline constexpr int kMessageTextSize = 512;
inline constexpr int kIniPathSize = 260;
inline constexpr int kBusyIconCount = 9;
inline constexpr int kPromptIconCount = 2;
inline constexpr int kReadBufferSize = 32768;

struct AppRecord {
  WindowHandle ownerWindow;  // owner of message boxes, target of commands 333/444
  WindowHandle mainWindow;   // the hidden main window; owner passed to job list operations
  InstanceHandle instance;
  ModuleHandle resourceLibrary;  // BLADERUN.DLX
  int32_t cancelJob;             // the output routines stop when set
  char messageText[kMessageTextSize];
  char messageCaption[kMessageTextSize];
  uint8_t* readBuffer;  // plot data reader's block buffer (owned by the reader while it runs)
  uint16_t readPos;
  int16_t busyFrame;   // 0 idle, 1..8 busy animation
  int16_t promptFrame; // 0 or 1
  uint32_t lastIconTick;
  int32_t continueGiven;
  int32_t windowClosed;
  int32_t splitError;
  int16_t listWord;  // in/out word of the job list operations
  char iniPath[kIniPathSize];  // "cutter.ini" beside the program; empty until needed
  IconHandle busyIcons[kBusyIconCount];
  IconHandle promptIcons[kPromptIconCount];
};

struct JobRecord {
  int32_t copyNumber;
  int32_t plotsLeft;
  int64_t pointsOutput;  // points the engine has walked in this job (the progress reads it)
  int32_t engineField1;
  int32_t penDownSent;
  char penState;  // 'U' up, 'D' down, 'X'/'x' not yet known
  // Vector output state of the engine (relative-move sums, overcut points,
  // knife directions) is added here by the plot engine.
  double currentX, currentY;
  double previousX, previousY;
  int32_t cutAfterPlot;
  int32_t useCurvePenDown;
  DeviceFamily deviceFamily;  // command dialect
  int32_t firstPenDown;
  int32_t continuationJob;  // port word CONT
  // The job's device description text, rebuilt for every job; null when none.
  char* deviceText;
  int32_t deviceTextSize;  // bytes allocated for deviceText
  JobListEntry listEntry;
  HeaderBlock* header;  // allocated by the reader on the first job, kept for the run
  DeviceSettings settings;
  PathRecord* paths;  // head of the job's path list; null when none
  // Device units per data unit; set by the device start of every plot.
  double deviceScale = 1.0;
  // Relative coordinates: sums of the device values sent (single precision,
  // which the devices' own sums match) and of the requested moves in data
  // units; cleared at the start of each plot that is not a continuation.
  float sentSumX, sentSumY;
  double exactSumX, exactSumY;
  // Vector output: overcut start and end of the current path, drag-knife
  // directions (unit vectors; (0, 0) when not yet known) and the figure start,
  // the length already walked in the current dash element.
  double ocStartX, ocStartY, ocEndX, ocEndY;
  double pathStartX, pathStartY;
  double firstDirX, firstDirY, lastDirX, lastDirY, newDirX, newDirY;
  double dashRun;
  // For the whole run: the last pen of the third axis (0 until the first
  // move) and whether the one pen-up move to the origin of emMode 1 was sent.
  char lastPen3D;
  int32_t originLiftSent;
  // Set when an arc command of the curve being fitted could not be sent.
  int32_t arcWriteFailed;
  // The curve fitter's tolerances and work area; set at the start of every plot.
  FitState fit;
};

struct GlobalRecords {
  JobRecord* job;
  AppRecord* app;
  PortRecord* port;
  RgRecord* rg;
  HandshakeRecord* handshake;
  PcRecord* pc;
  SmRecord* sm;
  DpmTable* dpm;
};

// The one table; null before AllocateRecords and after FreeRecords.
extern GlobalRecords* gRecords;

// Allocates the table and the eight records (zero-filled). If the table
// exists, frees it first. Returns 1, or 0 at the first failure (what was
// allocated stays for FreeRecords).
int AllocateRecords();

// Releases the header block, the records and the table; clears gRecords.
void FreeRecords();

// Writes the start values of every record. Returns 1.
int SetDefaults();

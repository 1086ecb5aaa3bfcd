// The job list file CUTTER.DAT and its operations.
#pragma once

#include <cstdint>

#include "platform/api/types.h"
#include "records/job_list_entry.h"

// Operation codes of JobListOp.
inline constexpr int kListAppend = 1;         // HL_APPEND
inline constexpr int kListDeleteFirst = 2;    // mark entry 1 '*', then HL_DELETE
inline constexpr int kListReadFirst = 3;      // HL_READ_NUMBER entry 1
inline constexpr int kListCount = 4;          // HL_ANZAHL
inline constexpr int kListRead = 5;           // HL_READ_NUMBER entry n
inline constexpr int kListDeleteOne = 6;      // mark entry n '*', then HL_DELETE
inline constexpr int kListDeleteAll = 7;      // mark every entry '*', then HL_DELETE
inline constexpr int kListMarkDelete = 8;     // HL_MARK entry n '*'
inline constexpr int kListMarkClear = 9;      // HL_MARK entry n ' '
inline constexpr int kListDeleteMarked = 10;  // HL_DELETE
inline constexpr int kListDialog = 11;        // job list dialog
inline constexpr int kListSwapFirst = 12;     // HL_SWAP entry n with entry 1
inline constexpr int kListFirstDeleted = 13;  // result = firstEntryDeleted, then clear it
inline constexpr int kListMarkActive = 14;    // HL_MARK entry n 'x'
inline constexpr int kListMarkWaiting = 15;   // HL_MARK entry n ' '

// The one entry to the job list file. `owner` owns the message boxes, `entry`
// is a 208-byte entry buffer, `listWord` a record number going in and the
// entry count coming out of the counting and deleting operations.
// Returns 1 done, 0 failed.
int JobListOp(WindowHandle owner, JobListEntry* entry, int code, int16_t* listWord);

// Full path of fileName ("CUTTER.DAT" or "CUTTER.TMP") in path (size bytes). 1 or 0.
int LocateListFile(WindowHandle owner, char* path, const char* fileName, int size);

// The text for a DOS file error code into text (at least 64 bytes).
void DosErrorText(int code, char* text);

// Replaces every occurrence of pattern in text. The result lies in one shared
// 256-byte buffer that the next call overwrites.
const char* ReplaceAll(const char* text, const char* pattern, const char* replacement);

// Removes the process counter entry `key` of "cutter.ini" in the Windows directory.
void UnregisterProcess(const char* key);

// Module flags, alive for the whole run.
extern int listDialogOpen;
extern int firstEntryDeleted;
extern int firstEntryActive;

// The job list dialog behind operation 11, installed by the application shell
// once it exists; while none is installed, operation 11 returns 0.
using ListDialogFunction = int (*)();
void SetListDialog(ListDialogFunction dialog);

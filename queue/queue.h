// The job list file CUTTER.DAT and its operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The operations behind JobListOp; `path` is the full path of CUTTER.DAT.
// Each returns 1 done or 0 failed, after showing its own message (exclamation
// icon, OK) owned by `owner`. Every one of them holds the lock on CUTTER.LCK
// beside the list file for its duration, so programs that honour that lock
// never see or make a half-done change. An entry handed back in `entry` always
// has its texts NUL-terminated within their fields.
//
// Appends `entry` (its status set to ' '), creating the list when there is none.
int HL_APPEND(WindowHandle owner, JobListEntry* entry, const char* path);
// Count of entries into *listWord; 0 silently (and *listWord 0) when there is no list.
int HL_ANZAHL(WindowHandle owner, const char* path, int16_t* listWord);
// Reads entry *listWord (1 = first) into `entry`.
int HL_READ_NUMBER(WindowHandle owner, JobListEntry* entry, const char* path,
                   const int16_t* listWord);
// Removes every entry marked '*' and deletes their plot data files (only
// those named by a full path); *listWord = entries kept. The list file is
// removed when none is kept.
int HL_DELETE(WindowHandle owner, JobListEntry* entry, const char* path, int16_t* listWord);
// Sets the status of entry *listWord to `mark`; `entry` receives the marked entry.
int HL_MARK(WindowHandle owner, JobListEntry* entry, const char* path, const int16_t* listWord,
            char mark);
// Exchanges entry *listWord with entry 1. `entry` is not touched.
int HL_SWAP(WindowHandle owner, JobListEntry* entry, const char* path, const int16_t* listWord);

// Size of the path buffers of the list operations, terminator included.
inline constexpr int kListPathSize = 256;
// File names beside the list: the list, its rewrite and the lock file.
inline constexpr const char* kListFileName = "CUTTER.DAT";
inline constexpr const char* kListTempName = "CUTTER.TMP";
inline constexpr const char* kListLockName = "CUTTER.LCK";
// Layout of CUTTER.DAT: an int16 count, then the entries.
inline constexpr int kListCountSize = 2;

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

// Reads every entry of the list at once, under the list's lock, so that a
// program deleting entries meanwhile cannot make the reading fail halfway.
// A missing list is an empty one. Returns 1, or 0 with the operation's
// message shown (unless quiet) when the list cannot be read.
int ReadAllEntries(WindowHandle owner, std::vector<JobListEntry>* entries, bool quiet = false);

// True when there is no list file at `path` (the list is then empty), false
// when there is one, readable or not.
int ListFileMissing(const char* path);

// True when `name` is a full path naming a plot data file: a regular file
// (not a link, device or pipe) that starts with the plot data tag. Only such
// files are ever deleted or moved with their entry.
int IsPlotDataFile(const char* name);

// ---- interrupted jobs ----
// A job whose output stopped after part of it was sent is not cut again by
// itself; its plot data file is kept in <windir>/interrupted/ under its own
// name (numbered "<stem>-2<ext>", ... when taken), with "<that name>.entry"
// beside it: the job's 208-byte list entry (status ' ', port word and job name
// as queued, data file name the kept file's path, empty when it does not fit).
inline constexpr const char* kInterruptedFolderName = "interrupted";
inline constexpr const char* kInterruptedEntrySuffix = ".entry";
// <windir>/interrupted ("" when there is no Windows directory).
std::string InterruptedFolder();
// Moves the entry's plot data file into that folder and writes its entry file.
// Returns 1 with *keptPath the kept file (empty when the entry names no plot
// data file, so there was nothing to keep), or 0 when it could not be moved
// (the file is where it was; the message shown, owned by `owner`).
int KeepInterruptedJob(WindowHandle owner, const JobListEntry& entry, std::string* keptPath);

// Holds the job list's lock while it lives. The list operations this program
// calls meanwhile run within the hold, so that a look at the list and the
// change that follows it are one step for every other program (bladerun
// cannot start the job in between). Not for use across threads.
namespace queue_detail {
class ListLock;
}
class ListHold {
 public:
  ListHold();
  ~ListHold();
  ListHold(const ListHold&) = delete;
  ListHold& operator=(const ListHold&) = delete;

 private:
  std::unique_ptr<queue_detail::ListLock> lock_;
};

// The job list dialog behind operation 11, installed by the application shell
// once it exists; while none is installed, operation 11 returns 0.
using ListDialogFunction = int (*)();
void SetListDialog(ListDialogFunction dialog);

// ---- the job list dialog ----
// It does not block: it opens, stays open while the job goes on, and posts
// kMsgListDialogDone (wParam: its result, 0 or 1) to `notify` when it ends.

// Sent to the window that opened the job list dialog when the dialog ends.
inline constexpr uint32_t kMsgListDialogDone = 0x0400 + 11;
// Opens the job list dialog (template 20000 of `library`). Returns 1 when it
// is open, 0 when one is open already, the template is missing, or the list
// could not be counted (then the dialog has ended with result 0).
int ListDialog(ModuleHandle library, WindowHandle notify);
// Fills the dialog's list box with one line per entry ("* name" for an entry
// being output, "  name" otherwise). Returns 0 when the list cannot be counted.
int FillJobList(WindowHandle dialog);
// Refills an open dialog from the list as it is now (the job list operations
// call it after every change made elsewhere: a line must never show a job
// that is gone or stand where another job now is).
void RefreshListDialog();
// Refills an open dialog when another program changed the list since it was
// drawn; looks at the list at most about once a second. The main window
// calls it with its ticks.
void WatchListDialog();
// Closes the dialog without a result (the program is ending).
void CloseListDialog();
// The open job list dialog, null when none is open.
WindowHandle ListDialogWindow();

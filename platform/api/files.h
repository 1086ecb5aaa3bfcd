// Files with the DOS error codes the program's messages are built on.
//
// Paths use '/' as the separator. Every failing call leaves its DOS error code
// (2 file not found, 3 path not found, 5 access denied, ...) for LastDosError().
#pragma once

#include <cstdint>
#include <string>

#include "platform/api/types.h"

// DOS error codes that the messages need.
inline constexpr int kDosInvalidFunction = 0x01;
inline constexpr int kDosFileNotFound = 0x02;
inline constexpr int kDosPathNotFound = 0x03;
inline constexpr int kDosTooManyOpenFiles = 0x04;
inline constexpr int kDosAccessDenied = 0x05;
inline constexpr int kDosInvalidHandle = 0x06;
inline constexpr int kDosNotEnoughMemory = 0x08;
inline constexpr int kDosWriteProtect = 0x13;
inline constexpr int kDosWriteFault = 0x1d;
inline constexpr int kDosReadFault = 0x1e;
inline constexpr int kDosGeneralFailure = 0x1f;
inline constexpr int kDosSharingViolation = 0x20;
inline constexpr int kDosLockViolation = 0x21;
inline constexpr int kDosFileExists = 0x50;
inline constexpr int kDosInvalidParameter = 0x57;

enum FileAccess { kFileRead = 0, kFileWrite = 1, kFileReadWrite = 2 };
enum FileSeekOrigin { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// Opens an existing file. Returns the handle or kInvalidFile.
FileHandle FileOpen(const std::string& path, FileAccess access);
// Creates a file for reading and writing, truncating an existing one.
FileHandle FileCreate(const std::string& path);
// Reads up to n bytes. Returns the count read (short at the end of the file), -1 on error.
int FileRead(FileHandle f, void* data, int n);
// Writes n bytes. Returns the count written, -1 on error.
int FileWrite(FileHandle f, const void* data, int n);
// Moves the file position. Returns the new position, -1 on error.
int64_t FileSeek(FileHandle f, int64_t offset, FileSeekOrigin origin);
// Forces written data to the disk. Returns true on success.
bool FileFlush(FileHandle f);
// Closes the handle. Returns 0, or -1 on error.
int FileClose(FileHandle f);
// Deletes a file. Returns true on success.
bool FileDelete(const std::string& path);
// Renames a file, replacing an existing target atomically. Returns true on success.
bool FileRename(const std::string& from, const std::string& to);
// Forces the directory's entries (a rename, a new or deleted file) to the
// disk, so a power cut keeps them. "" is the current directory. True on success.
bool FlushDirectory(const std::string& dir);
bool FileExists(const std::string& path);

// Creates a new file for reading and writing; fails (kDosFileExists) when the
// name exists in any form, a link included, so nothing is followed or
// truncated. Returns the handle or kInvalidFile.
FileHandle FileCreateNew(const std::string& path);
// True when the path names a regular file itself (not a link, device, pipe or
// directory).
bool IsRegularFile(const std::string& path);
// The file a path finally names, with the links leading to it followed (also
// when that file does not exist yet); the path itself when it is no link.
std::string ResolveLinks(const std::string& path);
// Gives the open file f the owner, group and access mode of the file at
// `model`, as far as this user may. True when the mode was taken.
bool CopyOwnerAndMode(const std::string& model, FileHandle f);
// Moves a file to a name that must not exist yet, also across file systems
// (then by copying). Fails (kDosFileExists) rather than replace anything.
bool FileMoveNew(const std::string& from, const std::string& to);
// True when both paths name the same existing file (links followed).
bool SameFile(const std::string& a, const std::string& b);
// Makes a directory (one level); true when it exists afterwards.
bool MakeDirectory(const std::string& path);

// The DOS error code of the last failed file call on this thread.
int LastDosError();
// The DOS error code for an errno value.
int DosErrorFromErrno(int err);

// Finds a file as the original include search does: a name with a directory
// is taken as it is; a bare name is looked for in the program's directory, the
// current directory, the Windows directory, then the directories of PATH.
// Returns the path found, or an empty string.
std::string SearchFile(const std::string& name);

// An exclusive advisory lock on a lock file, held until released. Blocks until
// the lock is had. A lock file that exists but may only be read (a read-only
// directory) is locked all the same. Returns a handle >= 0, or -1 (its DOS
// error code left for LastDosError) when the lock file cannot be made or opened.
int AcquireFileLock(const std::string& lockPath);
void ReleaseFileLock(int lock);

// Resolves a parallel port name ("LPT1") to its device path:
// <windir>/dosdevices/lpt1 when that link exists (even dangling), else
// /dev/lp0. Other names are returned unchanged. LocateParallelPort
// (platform/api/serial.h) tells the link and its target as well.
std::string ResolveParallelPort(const std::string& portName);

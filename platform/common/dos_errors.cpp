// The DOS error codes the messages are written for, from the C library's
// errno values. Both hosts take it: the Linux one for its system calls, the
// Windows one for the faults that tests inject as errno values.
#include <cerrno>

#include "platform/api/files.h"

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kDosAccessDenied;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosNotEnoughMemory;
    case EROFS: return kDosWriteProtect;
    case EEXIST: return kDosFileExists;
    case EBUSY:
    case ETXTBSY: return kDosSharingViolation;
    case EINVAL: return kDosInvalidParameter;
    case ENOSPC:
    case EIO: return kDosWriteFault;
    default: return kDosGeneralFailure;
  }
}

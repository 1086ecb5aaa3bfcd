// The resource library loader: BLADERUN.DLX is read whole from the program's
// directory and checked once; strings, icons and dialogs are then looked up by
// number. Used by both backends (the scripted one loads the built library).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/host.h"
#include "platform/api/resources.h"
#include "platform/common/dlx_format.h"

// Each entry locates a resource in bytes by offset and length, so bytes must outlive every lookup.
// Find searches entries with lower_bound, so they must stay sorted by kind, then id.
struct PlatformModule {
  std::vector<uint8_t> bytes;
  std::vector<dlx::Located> entries;
};

// Keeps the id it was loaded under, so IconResourceId can report it later.
struct PlatformIcon {
  unsigned id;
  dlx::IconImage image;
};

namespace {

// Refuses anything but a regular file no larger than dlx::kMaxFileSize. Interrupted reads are
// retried. A read that ends early, for example because the file shrank, makes the result false.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<uint64_t>(st.st_size) <= dlx::kMaxFileSize;
  if (ok) {
    out->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out->size()) {
      ssize_t r = ::read(fd, out->data() + done, out->size() - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    ok = done == out->size();
  }
  ::close(fd);
  return ok;
}

// Compares kind first, then id, matching the order of entries. A null module, or a pair that is
// not there, gives nullptr.
const dlx::Located* Find(ModuleHandle module, uint16_t kind, unsigned id) {
  if (!module) return nullptr;
  auto& e = module->entries;
  auto it = std::lower_bound(e.begin(), e.end(), std::make_pair(kind, id),
                             [](const dlx::Located& a, const std::pair<uint16_t, unsigned>& k) {
                               return a.kind != k.first ? a.kind < k.first : a.id < k.second;
                             });
  if (it == e.end() || it->kind != kind || it->id != id) return nullptr;
  return &*it;
}

}  // namespace

ModuleHandle LoadResourceLibrary(const char* name) {
  if (!name || !*name) return nullptr;
  std::string path = name;
  // A bare name is read from the program's own directory. A name containing a slash is used as
  // given.
  if (path.find('/') == std::string::npos) path = DirectoryOf(ProgramPath()) + name;
  auto module = new PlatformModule;
  if (!ReadWholeFile(path, &module->bytes) ||
      !dlx::ReadDirectory(module->bytes.data(), module->bytes.size(), &module->entries)) {
    delete module;
    return nullptr;
  }
  return module;
}

void FreeResourceLibrary(ModuleHandle module) { delete module; }

int LoadResourceString(ModuleHandle module, unsigned id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const dlx::Located* e = Find(module, dlx::kString, id);
  if (!e) return 0;
  // The copy is cut to fit the buffer with its terminator. For example, size 5 and a 10-byte
  // string copy 4 bytes and return 4.
  size_t n = std::min<size_t>(e->length, static_cast<size_t>(size - 1));
  std::memcpy(buffer, module->bytes.data() + e->offset, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

IconHandle LoadResourceIcon(ModuleHandle module, unsigned id) {
  const dlx::Located* e = Find(module, dlx::kIcon, id);
  if (!e) return nullptr;
  // The caller owns the icon and frees it with DestroyIcon. When decoding fails, it is deleted
  // here.
  auto icon = new PlatformIcon{id, {}};
  if (!dlx::DecodeIcon(module->bytes.data() + e->offset, e->length, &icon->image)) {
    delete icon;
    return nullptr;
  }
  return icon;
}

void DestroyIcon(IconHandle icon) { delete icon; }

// A null icon reports 0.
unsigned IconResourceId(IconHandle icon) { return icon ? icon->id : 0; }

bool LoadResourceDialog(ModuleHandle module, unsigned id, DialogTemplate* out) {
  const dlx::Located* e = Find(module, dlx::kDialog, id);
  if (!e || !out) return false;
  return dlx::DecodeDialog(module->bytes.data() + e->offset, e->length, out);
}

// The scripted backend's file faults, behind the fault hook of the shared file code.
#include "platform/fake/fake_faults.h"

#include <vector>

namespace {

struct Fault {
  FileOperation op;
  std::string name;
  int err;
  int skip;   // matching calls still to let through
  int times;  // failures still to give
};

struct Faults {
  std::vector<Fault> waiting;
  int hit = 0;
  bool installed = false;
};

Faults& F() {
  static Faults f;
  return f;
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Hook(FileOperation op, const std::string& path) {
  const std::string name = LastComponent(path);
  for (auto it = F().waiting.begin(); it != F().waiting.end(); ++it) {
    if (it->op != op || (!it->name.empty() && it->name != name)) continue;
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    const int err = it->err;
    if (--it->times <= 0) F().waiting.erase(it);
    ++F().hit;
    return err;
  }
  return 0;
}

}  // namespace

namespace fake {

void FailFileOp(FileOperation op, const std::string& name, int err, int nth, int times) {
  // Installed once, so that handles opened before a later fault keep their names.
  if (!F().installed) {
    SetFileFaultHook(Hook);
    F().installed = true;
  }
  F().waiting.push_back({op, name, err, nth > 1 ? nth - 1 : 0, times > 0 ? times : 1});
}

void ClearFileFaults() {
  F() = Faults{};
  SetFileFaultHook(nullptr);
}

int FileFaultsHit() { return F().hit; }

}  // namespace fake

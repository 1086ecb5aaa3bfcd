/*
 * Decides whether a path is full and returns its directory part. A path starting with '/' is full
 * everywhere; Windows builds also accept a leading double backslash or a drive letter, colon and
 * separator. DirectoryOf keeps everything up to and including the last '/'.
 */
#include <string>

#include "platform/api/host.h"

bool IsFullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
#ifdef _WIN32
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
#endif
  return false;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

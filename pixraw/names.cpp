#include "names.h"

namespace {

#if defined(_WIN32)
constexpr char separators[] = "/\\";
#else
constexpr char separators[] = "/";
#endif

bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

}  // namespace

std::string picturename(const std::string& path) {
  const size_t slash = path.find_last_of(separators);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

bool hasfolder(const std::string& name) {
  return name.find_first_of(separators) != std::string::npos;
}

std::string identifier(const std::string& name) {
  std::string out;
  bool gap = false;
  for (char c : name) {
    if (!alnum(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += '_';
    gap = false;
    out += c;
  }
  if (out.empty()) return "imagen";
  if (out[0] >= '0' && out[0] <= '9') out.insert(0, "n");
  return out;
}

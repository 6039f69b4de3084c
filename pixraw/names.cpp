#include "names.h"

#include "commit.h"

namespace {

bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

}  // namespace

std::string picturename(const std::string& path) {
  std::string name = path.substr(folderof(path).size());
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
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

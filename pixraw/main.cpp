#include "commit.h"
#include "pixraw.h"

#if defined(_WIN32)
#include <windows.h>

#include <string>
#include <vector>

// The Windows shell leaves wildcards to the program: expand them at start-up.
int _dowildcard = -1;

// The arguments as UTF-8, whatever the console's code page: the picture's
// name is opened through the wide-character API again.
int wmain(int argc, wchar_t** wargv) {
  commitguard();
  std::vector<std::string> args(static_cast<size_t>(argc));
  std::vector<char*> argv;
  for (int i = 0; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0,
                                      nullptr, nullptr);
    args[size_t(i)].assign(n > 0 ? size_t(n) : 1, '\0');
    if (n > 0) {
      WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, &args[size_t(i)][0], n,
                          nullptr, nullptr);
    }
    argv.push_back(&args[size_t(i)][0]);
  }
  argv.push_back(nullptr);
  return pixraw2raw(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  commitguard();
  return pixraw2raw(argc, argv);
}
#endif

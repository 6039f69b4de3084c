#include "commit.h"
#include "run.h"

#if defined(__MINGW32__)
// The Windows shell leaves wildcards to the program: expand them at start-up.
int _dowildcard = -1;
#endif

int main(int argc, char** argv) {
  commitguard();
  return args2mem(argc, argv);
}

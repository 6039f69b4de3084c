#include "color.h"
#include "commit.h"
#include "front.h"

#if defined(__MINGW32__)
// The Windows shell leaves wildcards to the program: expand them at start-up.
int _dowildcard = -1;
#endif

int main(int argc, char** argv) {
  commitguard();
  return args2vhd(argc, argv, color1bit2vhd, color8bits2vhd);
}

#include "commit.h"
#include "pixraw.h"

int main(int argc, char** argv) {
  commitguard();
  return pixraw2raw(argc, argv);
}

#include "pixraw.h"

int main(int argc, char** argv) { return pixraw2raw(argc, argv); }

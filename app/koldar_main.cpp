// koldar: the desktop program.
//
//   koldar [-m] [-t] [-v] [-f <profile.ppl> [-p [code=value, ...]]]
#include "ui/startup.h"

int main(int argc, char** argv) { return koldar::RunDesktop(argc, argv); }

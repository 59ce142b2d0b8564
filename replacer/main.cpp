// Halvorin, the update file replacer.
#include "replacer/replacer.h"

int main(int argc, char** argv) { return runReplacer(argc, argv); }

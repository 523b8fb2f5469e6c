// ptypingpong PATH: the bare write-and-read loop over the terminal PATH, as
// a program that loads nothing else; status 0 when every node's reply came.
#include "pingpong.hpp"

int main(int argc, char **argv) { return argc == 2 && bench::pingPong(argv[1]) == bench::kNodes ? 0 : 1; }

// The console's entry: the start-up, the event loop and the end live in
// Vantor.cpp, where the tests reach them too.
#include "Vantor.h"

int main(int argc, char *argv[]) { return vantor_main(argc, argv); }

/*
 * Passes the command line to SimMain and exits with its result.
 */
#include "Sim.h"

int main(int argc, char** argv) { return SimMain(argc, argv); }

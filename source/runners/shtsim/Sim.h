// The headless runner: the real frame loop on the headless backend, driven by
// an input script and traced pass by pass.
#pragma once

// Runs shtsim with its command line; returns the process exit status.
int SimMain(int argc, char** argv);

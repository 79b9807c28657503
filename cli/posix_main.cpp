/*
 * Hands the arguments to runProgram unchanged and returns its status.
 */
#include "program.h"

int main(int argc, char** argv) { return ploverdane_cli::runProgram(argc, argv); }

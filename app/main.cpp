// Starts Corvala.
#include "docview/ProgramStart.h"

// Run's result becomes the exit status of the process.
int main(int argc, char** argv) { return CProgramStart::Run(argc, argv); }

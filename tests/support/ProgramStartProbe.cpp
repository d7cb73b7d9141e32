// The program's start-up, ended as soon as the window is up and painted: run by the start-up
// checks in a process of its own, under limits the test sets.
#include "docview/ProgramStart.h"

int main(int argc, char** argv) { return CProgramStart::Run(argc, argv, CProgramStart::Mode::QuitWhenShown); }

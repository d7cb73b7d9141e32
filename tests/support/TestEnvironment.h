#pragma once

// Gives the test programs the folders of this build (sample photographs, test data, output for
// failure pictures) wherever the environment does not name them already, so that a test program
// run by hand finds what it finds under CTest, and gives the program a private home.
void SetTestEnvironmentDefaults();

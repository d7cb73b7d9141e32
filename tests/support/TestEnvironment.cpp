#include "tests/support/TestEnvironment.h"

#include <cstdlib>

void SetTestEnvironmentDefaults()
{
    // The last argument 0 keeps a value the caller set.
    setenv("CORVALA_SAMPLES", CORVALA_TEST_DEFAULT_SAMPLES, 0);
    setenv("CORVALA_TEST_DATA", CORVALA_TEST_DEFAULT_DATA, 0);
    setenv("CORVALA_TEST_OUTPUT", CORVALA_TEST_DEFAULT_OUTPUT, 0);
}

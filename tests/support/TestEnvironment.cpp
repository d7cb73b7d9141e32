#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string g_privateHome;

void RemovePrivateHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_privateHome, ignored);
}

} // namespace

void SetTestEnvironmentDefaults()
{
    // The last argument 0 keeps a value the caller set.
    setenv("CORVALA_SAMPLES", CORVALA_TEST_DEFAULT_SAMPLES, 0);
    setenv("CORVALA_TEST_DATA", CORVALA_TEST_DEFAULT_DATA, 0);
    setenv("CORVALA_TEST_OUTPUT", CORVALA_TEST_DEFAULT_OUTPUT, 0);

    // CTest runs test programs side by side; each gets a home of its own, so the settings and
    // presets one test writes are never read by another running at the same time.
    std::string home = (std::filesystem::temp_directory_path() / "corvala-test-home-XXXXXX").string();
    if (mkdtemp(home.data())) {
        g_privateHome = home;
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        std::atexit(RemovePrivateHome);
    }
}

// The window tests' entry point: the application object lives for the whole run, on the offscreen platform
// unless a platform was chosen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/window/forms.h"

using namespace velmora;

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    // Pictures are compared against the classic greys, whatever the desktop's colours.
    application.UsePalette(TSystemPalette::Classic());
    return RUN_ALL_TESTS();
}

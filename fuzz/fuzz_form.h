// The fuzzed entry point of the stored window description reader, shared by the libFuzzer target and the
// regression test. It needs the window layer (and so Qt); the engine's targets never link it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// The input as a window description read into a form of the window layer's classes (and a holder of a string
// list, a reference and an enumeration, the property kinds the layers above register): read, finish creation,
// paint the form offscreen when its size is a screen's. Bad input must end in EFormDescriptionError; any other
// exception escapes as the fault it is. Starts the window system on its headless platform when none runs.
int FuzzForm(const uint8_t* data, size_t size);

// Writes sound descriptions to start from under dir/form.
int WriteFormSeeds(const char* dir);

}  // namespace fuzzing

// The libFuzzer target over the stored window description reader.
#include <cstdlib>

#include "fuzz_form.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("VELMORA_FUZZ_SEEDS")) fuzzing::WriteFormSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzing::FuzzForm(data, size); }

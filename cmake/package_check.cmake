# Read by cpack when it runs (CPACK_PROJECT_CONFIG_FILE).
if(NOT CPACK_VELMORA_HARDENED)
  message(WARNING "these packages come from a build without the distribution's hardening flags: for tests only. "
                  "Packages to install elsewhere: cmake --preset release && cmake --build --preset release && "
                  "(cd build/release && cpack -G DEB)")
endif()

# Debian packages through CPack (`cpack -G DEB` in the build folder), one per install component:
#   ordane           the command-line tool, its man page and bash completion; no window system
#   velmora          the launcher with its screensavers and sample table, desktop entry, icon, AppStream metadata
#   libvelmora-dev   the engine's headers, static libraries and CMake package
#   python3-velmora  the Python module
# Each description's first line is its package's summary. Library dependencies of the binaries are found by
# dpkg-shlibdeps from the binaries themselves. What lintian still says, and why, is in packaging/README.md.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "${VELMORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELMORA_HOMEPAGE}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool runtime devel)
if(TARGET velmora_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELMORA_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first packages held the tool inside velmora and were followed by velmora-dev; their files moved here.
set(velmora_before_split "0.1.0-2~")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ordane)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOL_PACKAGE_BREAKS "velmora (<< ${velmora_before_split})")
set(CPACK_DEBIAN_TOOL_PACKAGE_REPLACES "velmora (<< ${velmora_before_split})")
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "command-line tool for xBase tables, memo files and indexes\n\
ordane shows, checks, creates, imports, edits, packs and indexes DBF tables\n\
with their dBase and FoxPro memo files and NDX, NTX, MDX and CDX indexes,\n\
and exports tables as JSON Lines, CSV or SQL.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME velmora)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "hicolor-icon-theme")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "ordane")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "screensaver launcher over a dBase table\n\
The launcher lists screensavers from a DBF table in a data grid, steps\n\
through them with a record navigator and starts the one picked.")

# Static libraries: a C++ compiler (and with it the C++ library) is all they need.
set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME libvelmora-dev)
set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVEL_PACKAGE_DEPENDS "g++ | clang")
set(CPACK_DEBIAN_DEVEL_PACKAGE_SUGGESTS "cmake (>= 3.22)")
set(CPACK_DEBIAN_DEVEL_PACKAGE_BREAKS "velmora-dev")
set(CPACK_DEBIAN_DEVEL_PACKAGE_REPLACES "velmora-dev")
set(CPACK_COMPONENT_DEVEL_DESCRIPTION
    "xBase table engine for C++ programs\n\
Headers, static libraries and a CMake package: find_package(Velmora CONFIG)\n\
gives Velmora::engine (DBF tables, memos, indexes, expressions, the table\n\
handler) and Velmora::dataset (the data set over it).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-velmora)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${VELMORA_PYTHON_DEPENDS}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "xBase tables for Python\n\
The module velmora reads and writes DBF tables with their memo files and\n\
NDX, NTX, MDX and CDX indexes: typed records, index order and seeks,\n\
filters, writes under locks, index builds and pandas data frames.")

# Packages for others come from a hardened build (the release preset); cpack in a build without the flags (the
# development and test presets) says so, as its packages are for the tests only.
set(CPACK_VELMORA_HARDENED ${VELMORA_HARDEN})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)

include(CPack)

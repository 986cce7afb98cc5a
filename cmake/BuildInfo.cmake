# The one version, and where an installed program finds its interpreter
# and tools, as headers the code includes ("generated/...").
set(VOR_VERSION "${PROJECT_VERSION}s")

# Relative, so that an install moved as a whole (DESTDIR, a package, a
# different --prefix at install time) still finds them.
set(VOR_TOOL_DIR "${CMAKE_INSTALL_FULL_LIBEXECDIR}/vor")
file(RELATIVE_PATH VOR_TOOL_DIR_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${VOR_TOOL_DIR}")
set(VOR_TEST_SIGNATURES "${CMAKE_INSTALL_FULL_DATADIR}/vor/vor-test.hdb")

configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/version.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/install_dirs.h.in ${CMAKE_BINARY_DIR}/generated/install_dirs.h @ONLY)
include_directories(${CMAKE_BINARY_DIR})

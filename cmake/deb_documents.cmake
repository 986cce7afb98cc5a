# Run by cpack on its staging tree before the package is made.
set(top "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT IS_DIRECTORY "${top}/usr")
  # One staging directory per component or per package.
  file(GLOB top LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
endif()
message(STATUS "staging: ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${CPACK_TEMPORARY_DIRECTORY}")

# The manual pages, with the version and the installed paths filled in,
# and the documents a distribution puts in share/doc.
foreach(page vor PKZIP PKUNZIP SCAN)
  configure_file(${CMAKE_SOURCE_DIR}/doc/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md LICENSE CHANGELOG DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Install layout: the libraries under lib/, their headers flat under
# include/corvanite/, the CMake package under lib/cmake/Corvanite/ and one
# pkg-config file per library under lib/pkgconfig/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CORVANITE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/corvanite)
set(CORVANITE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvanite)

# corvanite_install_pkgconfig(<file name> <name> <description> <target> <Requires.private> <Libs.private>)
function(corvanite_install_pkgconfig file name description target requires_private libs_private)
  set(PC_NAME "${name}")
  set(PC_DESCRIPTION "${description}")
  set(PC_LIBRARY "${target}")
  set(PC_REQUIRES_PRIVATE "${requires_private}")
  set(PC_LIBS_PRIVATE "${libs_private}")
  # The prefix is found from the file's own place, so an install under any
  # --prefix is right.
  file(RELATIVE_PATH PC_PREFIX_FROM_FILE "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/corvanite.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT Development)
endfunction()

# The package files, once every library has joined the export set.
function(corvanite_install_package)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CorvaniteConfig.cmake.in
    ${PROJECT_BINARY_DIR}/CorvaniteConfig.cmake INSTALL_DESTINATION ${CORVANITE_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvaniteConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(EXPORT CorvaniteTargets NAMESPACE Corvanite:: DESTINATION ${CORVANITE_INSTALL_CMAKEDIR}
          COMPONENT Development)
  install(FILES ${PROJECT_BINARY_DIR}/CorvaniteConfig.cmake ${PROJECT_BINARY_DIR}/CorvaniteConfigVersion.cmake
          DESTINATION ${CORVANITE_INSTALL_CMAKEDIR} COMPONENT Development)
endfunction()

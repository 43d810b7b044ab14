# What cmake --install puts under the prefix: the programs, the library (static: libruvo.a with
# the layers below it in libruvo-core.a; with -DBUILD_SHARED_LIBS=ON the shared libruvo.so that
# exports the public interface only), the public headers, a CMake package giving the target
# Ruvo::ruvo to find_package(Ruvo CONFIG), and a pkg-config file ruvo.pc.
include(CMakePackageConfigHelpers)

# Two components: Programs (the programs) and Development (the library, its headers and package
# files), so that a library can be installed without building the programs.
install(TARGETS TrainRuvo CreateRuvo RecallRuvo ShowRuvo RuvoData
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ruvo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT Development)

if(BUILD_SHARED_LIBS)
  install(TARGETS RuvoShared EXPORT RuvoTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Development)
  target_link_libraries(RuvoShared PRIVATE Threads::Threads)
  set(RUVO_PC_LIBS "-lruvo")
  set(RUVO_PC_PRIVATE_LIBS "-pthread")
else()
  install(TARGETS RuvoEngine RuvoCore EXPORT RuvoTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  set(RUVO_PC_LIBS "-lruvo -lruvo-core -pthread")
  set(RUVO_PC_PRIVATE_LIBS "")
endif()

set(RUVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ruvo)
install(EXPORT RuvoTargets NAMESPACE Ruvo:: DESTINATION ${RUVO_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RuvoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/RuvoConfig.cmake
                              INSTALL_DESTINATION ${RUVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/RuvoConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/RuvoConfig.cmake ${PROJECT_BINARY_DIR}/RuvoConfigVersion.cmake
        DESTINATION ${RUVO_CMAKE_DIR} COMPONENT Development)

configure_file(${PROJECT_SOURCE_DIR}/cmake/ruvo.pc.in ${PROJECT_BINARY_DIR}/ruvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ruvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)

# install.cmake: what `cmake --install` lays out, and how projects outside the tree
# find it again: the CMake package voxira (targets voxira::voxira1, voxira::voxira2,
# voxira::platform) and the pkg-config files voxira1, voxira2 and voxira-platform.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(voxira_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/voxira)
set_target_properties(voxira_platform PROPERTIES EXPORT_NAME platform)

# Installed anywhere, the program finds the libraries beside it (and its importer's
# module in their folder's voxira/, where it looks beside libvoxira1), and voxira1 finds
# the platform layer beside itself, with no LD_LIBRARY_PATH and no ldconfig run.
set_target_properties(voxira1 PROPERTIES INSTALL_RPATH "$ORIGIN")
set(VOXIRA_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/voxira)
if(TARGET voxira)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set_target_properties(voxira PROPERTIES INSTALL_RPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
  else()
    file(RELATIVE_PATH voxira_bin_to_lib /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(voxira PROPERTIES INSTALL_RPATH "$ORIGIN/${voxira_bin_to_lib}")
  endif()
endif()

# The shared objects with their SONAME links (libvoxira1.so -> .so.1 -> .so.1.0.0).
# The imported targets name the headers where they are installed.
install(TARGETS voxira1 voxira2 voxira_platform EXPORT voxiraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/voxira DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

if(TARGET voxira)
  install(TARGETS voxira RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS voxira_import LIBRARY DESTINATION ${VOXIRA_INSTALL_MODULEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/host/voxira.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The Python module, where a prefix's python3 looks for modules (PYTHONPATH for others);
# it loads the installed libraries by their SONAMEs.
set(VOXIRA_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING "Where the Python module is installed")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/voxira DESTINATION ${VOXIRA_INSTALL_PYTHONDIR}
        PATTERN __pycache__ EXCLUDE)

install(EXPORT voxiraTargets NAMESPACE voxira:: DESTINATION ${voxira_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/voxiraConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/voxiraConfig.cmake
                              INSTALL_DESTINATION ${voxira_package_dir})
# The SONAME carries only the major version, so any 1.x serves a program built against 1.0.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/voxiraConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/voxiraConfig.cmake ${PROJECT_BINARY_DIR}/voxiraConfigVersion.cmake
        DESTINATION ${voxira_package_dir})

# The pkg-config files find the prefix from their own place, so an install with
# `cmake --install --prefix` or DESTDIR elsewhere than the configured prefix still
# names the right directories.
function(voxira_pkgconfig_dir var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VOXIRA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  # The way up from <prefix>/<libdir>/pkgconfig to <prefix>, worked out on a stand-in root.
  file(RELATIVE_PATH voxira_pc_up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" voxira_pc_up "${voxira_pc_up}")
  set(VOXIRA_PC_PREFIX "\${pcfiledir}/${voxira_pc_up}")
endif()
voxira_pkgconfig_dir(VOXIRA_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
voxira_pkgconfig_dir(VOXIRA_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
foreach(pc voxira1 voxira2 voxira-platform)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

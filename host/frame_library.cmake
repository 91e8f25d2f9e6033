# voxira_host_frame: the host from a mesh in memory to the window surface (preparation,
# the default scene, palette and lighting, the session, the frame, the audit), with no
# file, model reader or command line, so that the web page builds the very same code.
# The arguments are the targets that provide the libraries' exports.
function(voxira_host_frame_library)
  add_library(voxira_host_frame STATIC
    ${PROJECT_SOURCE_DIR}/host/prepare.cpp ${PROJECT_SOURCE_DIR}/host/default_scene.cpp
    ${PROJECT_SOURCE_DIR}/host/palette.cpp ${PROJECT_SOURCE_DIR}/host/frame.cpp ${PROJECT_SOURCE_DIR}/host/frame_record.cpp
    ${PROJECT_SOURCE_DIR}/host/modes.cpp ${PROJECT_SOURCE_DIR}/host/arguments.cpp
    ${PROJECT_SOURCE_DIR}/host/splitter_order.cpp
    ${PROJECT_SOURCE_DIR}/host/fitting.cpp ${PROJECT_SOURCE_DIR}/host/session.cpp
    ${PROJECT_SOURCE_DIR}/host/camera.cpp
    ${PROJECT_SOURCE_DIR}/host/audit.cpp ${PROJECT_SOURCE_DIR}/host/interpenetration.cpp
    ${PROJECT_SOURCE_DIR}/host/file_text.cpp)
  target_include_directories(voxira_host_frame PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(voxira_host_frame PUBLIC ${ARGN})
endfunction()

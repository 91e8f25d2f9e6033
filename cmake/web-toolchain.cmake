# The web build with Debian's emscripten: `cmake -DCMAKE_TOOLCHAIN_FILE=cmake/web-toolchain.cmake`
# (or `make web`). SSE2 intrinsics become WebAssembly SIMD; AVX2 and the processor
# check are left out, so the span loops take the SSE2 path.
find_program(VOXIRA_EMCC emcc REQUIRED)
get_filename_component(voxira_emcc_real ${VOXIRA_EMCC} REALPATH)
get_filename_component(voxira_emscripten_root ${voxira_emcc_real} DIRECTORY)
include(${voxira_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

set(CMAKE_C_FLAGS_INIT "-msimd128 -msse2")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -msse2")
# Node 20 runs emscripten's output only without its experimental fetch.
find_program(VOXIRA_NODE node)
if(VOXIRA_NODE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOXIRA_NODE} --no-experimental-fetch)
endif()
# -O2 keeps the one build of the module quick on a small machine at little cost in speed.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-O2" CACHE STRING "" FORCE)

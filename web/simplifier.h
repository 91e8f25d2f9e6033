// simplifier.h: the page's mesh simplifier. Its careful pass is the native program's
// own (the same version of the library, as WebAssembly, handed to the module by the
// page's script); its rough pass, which preparation falls back to for a cut too deep,
// comes from the library's later version, the first built for the page with it.
#pragma once

namespace voxira::web {

// Whether preparation asked for what the page cannot do as the native program does
// (a pass whose simplifier was not handed over) since the last reset.
bool simplifierFailed();
void resetSimplifierFailed();

}  // namespace voxira::web

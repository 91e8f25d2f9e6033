// simplifier.h: the page has no mesh simplifier; preparation asks for one only when a
// model has more polygons than its ordering takes, and is then told no.
#pragma once

namespace voxira::web {

// Whether preparation asked for simplification since the last reset.
bool simplifierAsked();
void resetSimplifierAsked();
void noteSimplifierAsked();

}  // namespace voxira::web

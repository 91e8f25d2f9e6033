// guarded.cpp: the guarded arrays are header-only; this unit anchors the support library.
#include "support/guarded.h"

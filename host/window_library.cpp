// window_library.cpp: SDL2 found by its soname, as the program would have linked it.
#include "host/window_library.h"

#include <dlfcn.h>

namespace voxira::host {

namespace {

constexpr const char *kSoname = "libSDL2-2.0.so.0";

struct Loaded {
    WindowLibrary calls;
    std::string error;
};

Loaded load() {
    Loaded l;
    // Never unloaded: the window system's threads and handlers may outlive the window.
    void *library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        l.error = std::string("the window library ") + kSoname + " cannot be loaded (" + (why ? why : "not found") + ")";
        return l;
    }
#define VOXIRA_WINDOW_CALL(name)                                                                                   \
    l.calls.name = reinterpret_cast<decltype(l.calls.name)>(dlsym(library, "SDL_" #name));                     \
    if (!l.calls.name && l.error.empty()) l.error = std::string("the window library ") + kSoname + " lacks SDL_" #name;
    VOXIRA_WINDOW_CALLS(VOXIRA_WINDOW_CALL)
#undef VOXIRA_WINDOW_CALL
    return l;
}

}  // namespace

const WindowLibrary *windowLibrary(std::string &error) {
    static const Loaded loaded = load();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.calls;
}

}  // namespace voxira::host

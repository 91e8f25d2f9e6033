// window_library.h: the window system's library, loaded when the viewer opens a window
// and not before, so that every other command starts without it and the fifty-odd
// libraries it brings (sound, X, Wayland, D-Bus).
#pragma once

#include <SDL.h>

#include <string>

namespace voxira::host {

// The calls the viewer makes, each by its SDL name without the prefix.
#define VOXIRA_WINDOW_CALLS(X)                                                                                     \
    X(Init) X(Quit) X(GetError) X(SetHint) X(CreateWindow) X(DestroyWindow) X(SetWindowTitle) X(GetWindowID)     \
    X(CreateRenderer) X(DestroyRenderer) X(CreateTexture) X(DestroyTexture) X(UpdateTexture) X(RenderCopy)       \
    X(RenderPresent) X(RenderReadPixels) X(PollEvent) X(WaitEventTimeout) X(PushEvent) X(GetTicks) X(Delay)     \
    X(GetScancodeFromKey)

struct WindowLibrary {
#define VOXIRA_WINDOW_CALL(name) decltype(&SDL_##name) name = nullptr;
    VOXIRA_WINDOW_CALLS(VOXIRA_WINDOW_CALL)
#undef VOXIRA_WINDOW_CALL
};

// The library, loaded on the first call and kept to the end of the program; null, with
// `error` saying why, when it is not installed or lacks a call.
const WindowLibrary *windowLibrary(std::string &error);

}  // namespace voxira::host

// progress.h: a progress line for long work (turntable frames, audit views, batches of
// models), drawn only on a terminal and never when quiet, on a line of its own that
// every message clears first.
#pragma once

#include <string>

namespace voxira::host {

class Progress {
public:
    // `unit` names what is counted ("frames", "views", "models").
    Progress(std::string unit, int total);
    ~Progress();  // clears the line
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void show(int done);

private:
    std::string unit_;
    int total_;
    bool shown_;
};

// Rubs out the progress line, if one is drawn, before a message takes its place; the
// next show() draws it again below the message.
void clearProgressLine();

}  // namespace voxira::host

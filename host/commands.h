// commands.h: the subcommands defined outside main.cpp; each adds its options to the
// program's command line and gives back what runs it.
#pragma once

#include "host/cli_common.h"

namespace CLI {
class App;
}

namespace voxira::host {

Command addViewCommand(CLI::App &app);
Command addAuditCommand(CLI::App &app);

// A renderer set up for `view` over `mesh`, its notes said; the session's error as a
// failure of `subject` otherwise.
Outcome<std::unique_ptr<Renderer>> openRenderer(const std::string &subject, const SourceMesh &mesh,
                                                const ViewOptions &view);

}  // namespace voxira::host

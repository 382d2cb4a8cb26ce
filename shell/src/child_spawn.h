// Starts a child process from a ChildCommand, detached from the shell: a session of its own
// (no controlling terminal), default signal dispositions, an empty signal mask, the shell's
// standard input, standard output and error on /dev/null, and no other descriptor of the
// shell. A program that cannot be run leaves no child behind; the start never waits for one.
#pragma once

#include <expected>
#include <system_error>

#include "child_command.h"
#include "child_handle.h"

namespace orvane {

std::expected<ChildHandle, std::error_code> spawn_child(const ChildCommand& command);

}  // namespace orvane

#pragma once

#include <sys/types.h>

namespace korvex {

// True for this process and for each process it descends from (its parent, the parent's parent
// and so on), as far as the host shows them. PID 1, everyone's ancestor, counts only where it is
// the parent itself.
bool isSelfOrAncestor(pid_t pid);

// True while a process of that id exists, whoever owns it; a zombie not yet reaped exists.
bool processLives(pid_t pid);

}  // namespace korvex

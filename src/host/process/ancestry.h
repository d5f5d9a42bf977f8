#pragma once

#include <sys/types.h>

namespace korvex {

// True for this process and for each process it descends from (its parent, the parent's parent
// and so on up to init), as far as the host shows them.
bool isSelfOrAncestor(pid_t pid);

// True while a process of that id exists, whoever owns it.
bool processLives(pid_t pid);

}  // namespace korvex

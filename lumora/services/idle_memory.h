#pragma once

#include <cstddef>

// Gives back to the system the memory a process that sits idle for long does not need at hand:
// the heap's free pages, and the pages of its program and libraries that only it maps (they are
// read back from their files, or the page cache, when next used). Nothing held is lost; the
// cost is a few page faults when the window is made again.
namespace IdleMemory {

// Answers how many KiB of mapped files the system was asked to take back; 0 where it takes the
// whole process at once (Windows) or takes no such advice.
std::size_t release();

} // namespace IdleMemory

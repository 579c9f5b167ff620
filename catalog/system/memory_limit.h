// How much memory this process may use: the least of the machine's physical memory, the limit
// of the memory cgroup it runs in and its address-space limit (ulimit -v); giving freed memory
// back to the system, so that a limit counts what is in use rather than what was; and a thread's
// heap made ready before it is used.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

struct MemoryLimit {
  uint64_t bytes = UINT64_MAX;
  // The address-space limit is the least: a thread's reserved stack and heap count against it
  // though they are never touched.
  bool address_space = false;
};

MemoryLimit ProcessMemoryLimit();

// The least memory limit of the cgroup named in `proc_cgroup` (the text of /proc/self/cgroup)
// and of the cgroups above it, found through `mountinfo` (the text of /proc/self/mountinfo);
// cgroup v2 (memory.max) and v1 (memory.limit_in_bytes). UINT64_MAX where none is set or none
// can be read.
uint64_t CgroupMemoryLimit(const std::string& proc_cgroup, const std::string& mountinfo);

// The address space one more thread takes: its stack, and the heap the C library reserves for
// it on its first allocation.
uint64_t ThreadAddressSpace();

// Makes the allocator give a large block back to the system as soon as it is freed. By default
// it raises that threshold to the largest block freed so far, and then keeps up to twice that in
// each thread's heap for good: a search that met a long record on every core kept its memory
// on every core. For the whole process: called once, at the start.
void GiveBackLargeBlocks();

// Makes the heap the C library keeps for the calling thread writable ahead, up to most of what it
// reserves, without taking any of its memory: otherwise the heap is made writable a step at a
// time as it grows, each step a change of the process's mappings that waits for the page faults
// of every other thread, and they for it. For a thread that will allocate much, at its start.
void OpenThreadHeap();

}  // namespace quorvel

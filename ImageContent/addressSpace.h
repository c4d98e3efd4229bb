#ifndef IMAGECONTENT_ADDRESSSPACE_H
#define IMAGECONTENT_ADDRESSSPACE_H

// The address space the process may still map under its limit (ulimit -v,
// RLIMIT_AS): the limit less what is mapped now (/proc/self/statm), in
// bytes, 0 when it is all taken; -1 when there is no limit. Worked out anew
// at every call. A container's memory limit (a cgroup) is no address-space
// limit: there the resident memory counts, not the mappings.
long long addressSpaceRoom();

// The address space the C library reserves for every heap beyond the first
// (the threads share two: programFrame/heapReuse.h), which the limit counts.
const long long kHeapReservation = 64LL << 20;

#endif

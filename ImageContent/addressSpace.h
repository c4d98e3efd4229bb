#ifndef IMAGECONTENT_ADDRESSSPACE_H
#define IMAGECONTENT_ADDRESSSPACE_H

// The address space the process may still map under its limit (ulimit -v,
// RLIMIT_AS): the limit less what is mapped now (/proc/self/statm), in
// bytes, 0 when it is all taken; -1 when there is no limit. Worked out anew
// at every call. A container's memory limit (a cgroup) is no address-space
// limit: there the resident memory counts, not the mappings.
long long addressSpaceRoom();

// What threads beyond the first cost under the limit, beside the address
// space one thread's run takes. The C library reserves 64 MB for every heap
// beyond the first (the threads share two: programFrame/heapReuse.h): one
// such heap in all. Every thread beyond the first adds its stack and
// working buffers: about 16 MB.
const long long kHeapReservation = 64LL << 20;
const long long kThreadCost = 16LL << 20;

// The address space a one-thread run of revovav holds for each pixel of its
// largest image beyond what is mapped as it starts: 63 to 65 bytes measured
// on 16 and 36 megapixel photos with the fish detector (HesAff/SIFT), taken
// as 80 for images with more features and for other cues (make-detector's
// photo is reckoned alike, at its largest scale).
const double kImageBytesPerPixel = 80;

#endif

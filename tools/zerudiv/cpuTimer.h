#ifndef ZERUDIV_CPUTIMER_H
#define ZERUDIV_CPUTIMER_H

#include <sys/times.h>

// Process CPU time (user plus system) for the timing messages of zerudiv.

// The process times of the last timer call.
extern struct tms tally_time;

// Stores the current user plus system clock ticks in *t.
void init_time(long *t);

// Seconds of user plus system CPU time since the ticks t of init_time. The
// ticks are divided by the system's clock-tick rate, so the result is in
// seconds whatever that rate is.
float tell_time(long t);

#endif

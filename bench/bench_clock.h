// bench_clock.h -- the clocks benchmarks report against: the calling thread's processor time and
// the wall clock, in seconds.
#pragma once

#include <chrono>
#include <ctime>

inline double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

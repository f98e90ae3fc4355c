// bench_clock.h -- the clocks benchmarks report against: the calling thread's processor time and
// the wall clock, in seconds, and a wall-clock sum of single calls.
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

// Calls `call` and adds its wall-clock seconds to *sum; returns what the call returned.
template <class Call>
auto timed(double* sum, Call call) {
  const double t0 = wall_seconds();
  auto result = call();
  *sum += wall_seconds() - t0;
  return result;
}

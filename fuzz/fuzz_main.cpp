// fuzz_main.cpp -- the libFuzzer programs' start: console memory, then the fuzzer on the game's
// low-stack main thread, so the entry function runs where game code runs.

#include "fuzz/fuzz_support.h"

#include <pthread.h>
#include <signal.h>

#include "platform/console_memory.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                   int (*callback)(const uint8_t* data, size_t size));

namespace {
struct Args {
  int argc;
  char** argv;
};

// The fuzzer's -timeout rests on a SIGALRM timer. The kernel gives the alarm to any thread that
// does not block it, the process's first thread (waiting for the low-stack one) before all, and
// the fuzzer ignores it on every thread but the one running inputs: a hanging input never ended.
// The alarm is passed on to the thread running inputs, where the fuzzer's own handler judges it.
pthread_t g_runner;
struct sigaction g_fuzzer_alarm;

void pass_alarm_on(int sig, siginfo_t* info, void* context) {
  if (!pthread_equal(pthread_self(), g_runner)) {
    pthread_kill(g_runner, SIGALRM);
    return;
  }
  if (g_fuzzer_alarm.sa_flags & SA_SIGINFO)
    g_fuzzer_alarm.sa_sigaction(sig, info, context);
  else
    g_fuzzer_alarm.sa_handler(sig);
}

// The fuzzer sets its alarm handler up before it runs the first input.
int run_input(const uint8_t* data, size_t size) {
  static bool passing = false;
  if (!passing) {
    passing = true;
    sigaction(SIGALRM, nullptr, &g_fuzzer_alarm);
    const bool handled =
        (g_fuzzer_alarm.sa_flags & SA_SIGINFO) ||
        (g_fuzzer_alarm.sa_handler != SIG_DFL && g_fuzzer_alarm.sa_handler != SIG_IGN);
    if (handled) {  // a timeout was asked for
      struct sigaction ours = {};
      ours.sa_sigaction = pass_alarm_on;
      ours.sa_flags = SA_SIGINFO;
      sigemptyset(&ours.sa_mask);
      sigaction(SIGALRM, &ours, nullptr);
    }
  }
  return LLVMFuzzerTestOneInput(data, size);
}

int run_fuzzer(void* p) {
  Args* args = static_cast<Args*>(p);
  g_runner = pthread_self();
  return LLVMFuzzerRunDriver(&args->argc, &args->argv, run_input);
}
}  // namespace

int main(int argc, char** argv) {
  console_memory_init();
  Args args{argc, argv};
  return console_run_on_low_stack(run_fuzzer, &args);
}

// Every test starts from the same environment, whatever the shell that ran
// the suite had set: the one variable the program reads is removed before
// the first test, so that each test sees only what it sets itself.
#include <gtest/gtest.h>

#include "tests/environment.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>

namespace {

// The threads that have begun to run, counted by a TLS callback: the
// loader calls it in each new thread once the thread is set up.
std::atomic<unsigned> threadsAttached{0};

void NTAPI CountAttachedThread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) threadsAttached.fetch_add(1);
}

}  // namespace

// The loader calls the callbacks listed between the C runtime's .CRT$XLA
// and .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLF"), used))
const PIMAGE_TLS_CALLBACK rodheat_count_attached_thread = CountAttachedThread;
#endif

namespace {

#ifdef _WIN32
// GoogleTest on Windows starts a thread that watches the main thread the
// first time the main thread takes one of GoogleTest's thread-local values
// (a SCOPED_TRACE, a skip, a failure). Started as the process ends, that
// thread can still be in its first call to the Wine server when Wine 8.0
// stops it at exit, and the process then crashes after its test passed.
// So it is started before any test, and waited for until it runs (at most
// some seconds, should no thread start).
void StartGoogleTestWatcher() {
  const unsigned before = threadsAttached.load();
  { SCOPED_TRACE("GoogleTest's watcher thread started before the tests"); }
  for (int i = 0; i < 5000 && threadsAttached.load() == before; ++i) Sleep(1);
}
#endif

class CleanEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    rodheat_test::UnsetEnvironment("PRINTF_EXPONENT_DIGITS");
#ifdef _WIN32
    StartGoogleTestWatcher();
#endif
  }
};

const testing::Environment* const kCleanEnvironment =
    testing::AddGlobalTestEnvironment(new CleanEnvironment);

}  // namespace

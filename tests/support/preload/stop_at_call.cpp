// Loaded with LD_PRELOAD, so that a test fixes the order of several programs:
// the program stops (SIGSTOP) at its first stat, or rename to a new name, of
// a path ending as TRAVIK_TEST_STOP_AT says ("stat:/vrndata.mdb").
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

template <typename... Arguments>
int stopAt(std::string_view call, const char* path, Arguments... arguments) {
  static bool stopped = false;
  const char* at = std::getenv("TRAVIK_TEST_STOP_AT");
  if (!stopped && at && std::string_view(at).starts_with(call) && at[call.size()] == ':' &&
      std::string_view(path).ends_with(at + call.size() + 1))
    stopped = ::raise(SIGSTOP) == 0;
  return reinterpret_cast<int (*)(Arguments...)>(::dlsym(RTLD_NEXT, call.data()))(arguments...);
}

extern "C" int stat(const char* path, struct stat* info) { return stopAt("stat", path, path, info); }
extern "C" int rename(const char* from, const char* to) { return stopAt("rename", to, from, to); }

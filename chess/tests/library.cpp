/*
 * Opens the built library by path, fills each function pointer named in the export list, and gives
 * the same names as strings for the export check.
 */
#include "library.h"

#include <dlfcn.h>

Knightcore* LoadKnightcore(const char* path, std::string& error) {
  // There is one instance per process: later calls return it without reopening, whatever path they
  // pass.
  static Knightcore kc;
  if (kc.handle) return &kc;
  kc.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!kc.handle) {
    const char* e = dlerror();
    error = e ? e : "dlopen failed";
    return nullptr;
  }
#define KC_RESOLVE(name)                                                      \
  kc.name = reinterpret_cast<decltype(kc.name)>(dlsym(kc.handle, #name));     \
  if (!kc.name) kc.missing.push_back(#name);
  KNIGHTCORE_EXPORTS(KC_RESOLVE)
#undef KC_RESOLVE
  return &kc;
}

std::vector<std::string> KnightcoreExportNames() {
  std::vector<std::string> names;
#define KC_NAME(name) names.push_back(#name);
  KNIGHTCORE_EXPORTS(KC_NAME)
#undef KC_NAME
  return names;
}

/*
 * Loads the knightcore library and, optionally, the knightmind library from a list of folders by
 * explicit path, and binds their exported functions into function tables. load() fails unless
 * knightcore is found and exports every listed function. The AI library is then tried on its own;
 * its failure only sets aiError_, so the core stays usable without it. unload() closes the AI
 * library but only forgets the core handle.
 */
#include "chess_libraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace zanvo::chessfe {

namespace {

std::string ownFolder() {
  std::error_code ec;
  // /proc/self/exe is Linux-specific; on error the empty result is skipped by locate.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

// The first folder that holds the file; empty when none does.
std::string locate(const std::vector<std::string>& folders, const char* file) {
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::error_code ec;
    auto path = std::filesystem::path(folder) / file;
    // The error_code overload does not throw; a folder that cannot be read counts as not holding
    // the file.
    if (std::filesystem::is_regular_file(path, ec)) return path.string();
  }
  return {};
}

void* openLibrary(const std::vector<std::string>& folders, const char* file, std::string& error) {
  std::string path = locate(folders, file);
  if (path.empty()) {
    error = std::string(file) + " not found";
    return nullptr;
  }
  // An explicit path: the library search path plays no part.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = path + ": " + (why ? why : "cannot be loaded");
  }
  return handle;
}

template <typename Fn>
bool resolve(void* handle, const char* name, Fn& fn, std::string& missing) {
  void* sym = dlsym(handle, name);
  if (!sym) {
    if (!missing.empty()) missing += ", ";
    missing += name;
    return false;
  }
  fn = reinterpret_cast<Fn>(sym);
  return true;
}

}  // namespace

std::vector<std::string> DefaultLibraryFolders() {
  // The executable's own folder is searched first, so a library beside it wins over the build
  // folder.
  std::vector<std::string> folders{ownFolder()};
#ifdef CHESSFE_BUILD_LIB_DIR
  folders.emplace_back(CHESSFE_BUILD_LIB_DIR);
#endif
  return folders;
}

ChessLibraries::~ChessLibraries() { unload(); }

void ChessLibraries::unload() {
  if (aiHandle_) dlclose(aiHandle_);
  // knightcore keeps a reader thread; it is stopped by CHESS_Game_Delete, so
  // the library stays mapped until the process ends rather than pulling code
  // from under a thread that might still run.
  aiHandle_ = nullptr;
  coreHandle_ = nullptr;
  core_ = {};
  ai_ = {};
}

bool ChessLibraries::load(const std::vector<std::string>& folders, std::string& error) {
  // Unloading first means a failed load leaves nothing loaded.
  unload();
  void* core = openLibrary(folders, kKnightcoreFile, error);
  if (!core) return false;
  std::string missing;
  Knightcore k;
// Calls resolve once for each export in the knightcore list, collecting all missing names.
#define CHESSFE_RESOLVE(name) resolve(core, #name, k.name, missing);
  CHESSFE_KNIGHTCORE_EXPORTS(CHESSFE_RESOLVE)
#undef CHESSFE_RESOLVE
  if (!missing.empty()) {
    error = std::string(kKnightcoreFile) + " lacks " + missing;
    dlclose(core);
    return false;
  }
  coreHandle_ = core;
  core_ = k;
  // The AI library's result is not checked: load succeeds with or without it.
  loadAi(folders);
  return true;
}

bool ChessLibraries::loadAi(const std::vector<std::string>& folders) {
  aiError_.clear();
  void* lib = openLibrary(folders, kKnightmindFile, aiError_);
  if (!lib) return false;
  std::string missing;
  Knightmind m;
  resolve(lib, "Dll_Ai_Init", m.Dll_Ai_Init, missing);
  resolve(lib, "Dll_Ai_NewGame", m.Dll_Ai_NewGame, missing);
  resolve(lib, "Dll_Ai_Undo", m.Dll_Ai_Undo, missing);
  resolve(lib, "Dll_Chess_AI", m.Dll_Chess_AI, missing);
  if (!missing.empty()) {
    aiError_ = std::string(kKnightmindFile) + " lacks " + missing;
    dlclose(lib);
    return false;
  }
  std::string optional;
  // SetPump is resolved into a separate list that is discarded, so its absence is not an error.
  resolve(lib, "Dll_Ai_SetPump", m.Dll_Ai_SetPump, optional);
  aiHandle_ = lib;
  ai_ = m;
  return true;
}

}  // namespace zanvo::chessfe

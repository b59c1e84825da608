/*
 * Keeps the player's folder in step with the packaged folder by means of a plain-text record
 * holding the package version and an FNV-1a hash for each file. PrepareUserFolder reads the old
 * record, walks the packaged tree, and for each regular file decides by comparing hashes of the
 * packaged file, the player's file and the recorded copy. It builds the new record as it goes and
 * writes it only after an upgrade or a copy. Files and the record are both written to a temporary
 * name beside their target and renamed over it.
 */
#include "zanvo/launcher/user_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

namespace zanvo::launcher {
namespace fs = std::filesystem;

namespace {

// What the record says: the package version and, per relative path, the
// hash of the content last copied there.
struct Record {
  // Empty when the record is missing or its first line is damaged, which never equals a real
  // version.
  std::string version;
  std::map<std::string, uint64_t> hashes;
};

// FNV-1a over the content: it tells whether a file changed since it was
// copied, which needs no protection against a chosen collision.
std::optional<uint64_t> HashFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The standard 64-bit FNV-1a offset basis; the multiplier below is the FNV prime.
  uint64_t h = 1469598103934665603ull;
  char buf[65536];
  // A short read sets failbit and ends the loop, yet gcount still covers the final partial block;
  // only bad() marks a real read failure.
  while (in) {
    in.read(buf, sizeof buf);
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h ^= static_cast<unsigned char>(buf[i]);
      h *= 1099511628211ull;
    }
  }
  if (in.bad()) return std::nullopt;
  return h;
}

std::optional<uint64_t> ParseHash(const std::string& text) {
  // Exactly 16 lowercase hex digits, as WriteRecord's %016llx writes them: "00000000000000ff"
  // gives 255, and uppercase is rejected.
  if (text.size() != 16) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  return v;
}

// A missing or damaged record reads as empty: every file then counts as
// changed by the player and is kept, which loses nothing.
Record ReadRecord(const fs::path& file) {
  Record r;
  std::ifstream in(file);
  std::string line;
  // The rest of the first line after "version " is the version, even when empty.
  if (!std::getline(in, line) || line.rfind("version ", 0) != 0) return r;
  r.version = line.substr(8);
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    // A line is "<hash> <path>"; the path is everything after the first space, so paths containing
    // spaces survive, and a line with a bad hash is skipped.
    if (space == std::string::npos || space + 1 >= line.size()) continue;
    if (auto h = ParseHash(line.substr(0, space))) r.hashes[line.substr(space + 1)] = *h;
  }
  return r;
}

bool WriteRecord(const fs::path& file, const Record& r, std::string& error) {
  // Written under a .new name and renamed over the record, so a failed write leaves the old record
  // whole.
  const fs::path tmp = file.string() + ".new";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "version " << r.version << "\n";
    for (const auto& [path, hash] : r.hashes) {
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
      out << hex << ' ' << path << "\n";
    }
    // Flushing first lets a write error show up in the stream state before it closes.
    out.flush();
    if (!out) {
      error = "cannot write " + tmp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) {
    error = "cannot write " + file.string() + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

// Copies beside the place, then renames over it.
bool PutInPlace(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  // The temporary sits beside the target so the rename stays on one file system;
  // overwrite_existing replaces a leftover from an interrupted run.
  const fs::path tmp = to.string() + ".zanvo-new";
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  // The target is replaced only when the copy succeeded.
  if (!ec) fs::rename(tmp, to, ec);
  if (ec) {
    error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace

fs::path UserDataFolder(const char* xdgDataHome, const char* home) {
  // A relative or empty XDG_DATA_HOME falls through to HOME: "data" is ignored.
  if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute()) return fs::path(xdgDataHome) / "zanvo";
  if (home && *home && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "share" / "zanvo";
  return {};
}

PrepareReport PrepareUserFolder(const fs::path& packaged, const fs::path& user, const std::string& version,
                                const std::vector<std::string>& skip) {
  PrepareReport report;
  std::error_code ec;
  fs::create_directories(user, ec);
  if (ec) {
    report.errors.push_back("cannot create " + user.string() + ": " + ec.message());
    return report;
  }
  const fs::path recordFile = user / kPackagedFilesRecord;
  const Record old = ReadRecord(recordFile);
  // When the version matches, existing files are not even hashed; only missing files are acted on.
  const bool sameVersion = old.version == version;
  Record now;
  now.version = version;

  fs::recursive_directory_iterator it(packaged, ec), end;
  if (ec) {
    report.errors.push_back("cannot read " + packaged.string() + ": " + ec.message());
    return report;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      report.errors.push_back("cannot read " + packaged.string() + ": " + ec.message());
      break;
    }
    const fs::path rel = it->path().lexically_relative(packaged);
    const std::string key = rel.generic_string();
    // Skipping applies only to top-level names; disabling recursion keeps everything under a
    // skipped folder out of the walk.
    if (it.depth() == 0 && std::find(skip.begin(), skip.end(), key) != skip.end()) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    const fs::path target = user / rel;
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
      if (ec) report.errors.push_back("cannot create " + target.string() + ": " + ec.message());
      continue;
    }
    // Paths containing a newline are left out because the record is one path per line and could
    // not hold them.
    if (!it->is_regular_file(ec) || key.find('\n') != std::string::npos) continue;

    const auto recorded = old.hashes.find(key);
    // symlink_status makes a link at the target count as existing, even a dangling one, so it is
    // never written through.
    const fs::file_status st = fs::symlink_status(target, ec);
    std::string error;
    if (!fs::exists(st)) {
      auto hash = HashFile(it->path());
      if (hash && PutInPlace(it->path(), target, error)) {
        now.hashes[key] = *hash;
        ++report.copied;
      } else {
        // A failed HashFile leaves error empty, hence the plain read message.
        report.errors.push_back(error.empty() ? "cannot read " + it->path().string() : error);
      }
      continue;
    }
    if (sameVersion) {
      // Carried over unchanged; a file that was never recorded stays unrecorded.
      if (recorded != old.hashes.end()) now.hashes.insert(*recorded);
      continue;
    }
    const auto fresh = HashFile(it->path());
    // A target that is not a regular file, a directory or a link for instance, hashes as empty and
    // so is kept.
    const auto current = fs::is_regular_file(st) ? HashFile(target) : std::nullopt;
    if (!fresh) {
      report.errors.push_back("cannot read " + it->path().string());
    } else if (current == fresh) {
      now.hashes[key] = *fresh;
    } else if (current && recorded != old.hashes.end() && recorded->second == *current) {
      if (PutInPlace(it->path(), target, error)) {
        now.hashes[key] = *fresh;
        ++report.refreshed;
      } else {
        report.errors.push_back(error);
        // The old hash stays, so the next run retries the refresh.
        now.hashes.insert(*recorded);
      }
    } else {
      // A kept file leaves the record and so stays kept on later upgrades, unless a later package
      // ships exactly its content.
      ++report.kept;
    }
  }

  // With the same version and no copies, the new record would only repeat the old one.
  if (!sameVersion || report.copied > 0) {
    std::string error;
    if (!WriteRecord(recordFile, now, error)) report.errors.push_back(error);
  }
  return report;
}

}  // namespace zanvo::launcher

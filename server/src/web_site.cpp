/*
 * Serves a site folder over HTTP and adds one upload page where a premium account replaces its
 * 24-by-24 avatar picture. Start builds the httplib server with its handlers and runs it on a
 * listening thread; Stop halts and joins that thread. An upload must first pass the login back-off
 * and a cap on concurrent password checks. It then needs the right password, a premium account and
 * a valid BMP layout, and is written under the account id.
 */
#include "zanvo/server/web_site.h"

#include <httplib.h>

#include <cstring>
#include <fstream>

#include "zanvo/server/log.h"

namespace zanvo::server {

namespace {

// memcpy reads without alignment demands. The caller keeps at + 4 within d, which the 54-byte
// minimum in ValidAvatarBmp covers for every offset it reads.
uint32_t Le32(std::string_view d, size_t at) {
  uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}
uint16_t Le16(std::string_view d, size_t at) {
  uint16_t v;
  std::memcpy(&v, d.data() + at, 2);
  return v;
}

// Replaces the five characters that can end element text or a quoted attribute value, so typed
// text shows as itself.
std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only the title is escaped; body goes in as HTML, so callers escape anything typed within it.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
         "</title></head><body><h1>" + HtmlEscape(title) + "</h1>" + body + "</body></html>";
}

// The message and the echoed user name are escaped. The form posts back to the same path as
// multipart, so the picture arrives as a file part.
std::string UploadForm(const std::string& user, const std::string& message) {
  std::string body;
  if (!message.empty()) body += "<p>" + HtmlEscape(message) + "</p>";
  body +=
      "<form method=\"post\" action=\"/zanvo/up.asp\" enctype=\"multipart/form-data\">"
      "<p>User name: <input name=\"username\" value=\"" + HtmlEscape(user) + "\"></p>"
      "<p>Password: <input name=\"password\" type=\"password\"></p>"
      "<p>Picture (24 by 24 pixels, 24-bit BMP): <input name=\"file\" type=\"file\" accept=\".bmp\"></p>"
      "<p><input type=\"submit\" value=\"Upload\"></p></form>";
  return Page("Upload your avatar", body);
}

}  // namespace

// Accepts only an uncompressed 24-bit picture 24 pixels square with an info header of at least 40
// bytes. why receives a message meant for the user.
bool ValidAvatarBmp(std::string_view d, std::string* why) {
  auto fail = [&](const char* w) {
    if (why) *why = w;
    return false;
  };
  if (d.size() > kAvatarBytes) return fail("The picture is larger than 1782 bytes.");
  // 54 bytes is the 14-byte file header plus a 40-byte info header, the shortest file whose fields
  // below can all be read.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return fail("The file is not a BMP picture.");
  uint32_t fileSize = Le32(d, 2);
  uint32_t dataOffset = Le32(d, 10);
  uint32_t infoSize = Le32(d, 14);
  int32_t width = static_cast<int32_t>(Le32(d, 18));
  int32_t height = static_cast<int32_t>(Le32(d, 22));
  uint16_t planes = Le16(d, 26);
  uint16_t bits = Le16(d, 28);
  uint32_t compression = Le32(d, 30);
  if (infoSize < 40 || planes != 1) return fail("The BMP header is not valid.");
  // A negative height marks rows stored top-down, so both signs of 24 are accepted.
  if (width != 24 || (height != 24 && height != -24)) return fail("The picture must be 24 by 24 pixels.");
  if (bits != 24 || compression != 0) return fail("The picture must be an uncompressed 24-bit BMP.");
  // 24 pixels × 3 bytes give 72 bytes per row, a multiple of 4, so 24 rows take 1728 bytes with no
  // padding. With a 54-byte header the file must be 54 + 1728 = 1782 bytes.
  const uint64_t pixels = 24 * 72;  // rows of 72 bytes, already 4-byte aligned
  // In 64 bits: a header size near 2^32 must not wrap round to a small one.
  if (uint64_t{dataOffset} < 14 + uint64_t{infoSize} || uint64_t{dataOffset} + pixels > d.size() ||
      fileSize != d.size())
    return fail("The BMP file is cut short or its header does not match its length.");
  return true;
}

WebSite::WebSite(AccountStore& store, std::filesystem::path site, Counters* counters)
    : store_(store), site_(std::move(site)), counters_(counters) {}

WebSite::~WebSite() { Stop(); }

bool WebSite::Start(const std::string& bindAddress, uint16_t port, std::string& error) {
  std::error_code ec;
  // Failure is ignored here; a missing folder shows up later when an upload cannot be written.
  std::filesystem::create_directories(site_ / kAvatarFolder, ec);
  server_ = std::make_unique<httplib::Server>();
  httplib::Server& svr = *server_;
  // httplib refuses request bodies over 64 KiB before any handler runs.
  svr.set_payload_max_length(64 * 1024);
  // Files under site_ are served at /. set_mount_point fails when that folder does not exist.
  if (!svr.set_mount_point("/", site_.string())) {
    error = "web: site folder " + site_.string() + " missing";
    return false;
  }
  svr.Get("/zanvo/up.asp", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(UploadForm(req.get_param_value("username"), ""), "text/html; charset=utf-8");
  });
  svr.Post("/zanvo/up.asp", [this](const httplib::Request& req, httplib::Response& res) {
    // Reads a field whether the form sent it as a multipart part or as a plain parameter.
    auto field = [&](const char* name) -> std::string {
      if (req.has_file(name)) return req.get_file_value(name).content;
      return req.get_param_value(name);
    };
    std::string user = field("username");
    std::string password = field("password");
    auto reply = [&](int status, const std::string& msg) {
      res.status = status;
      res.set_content(UploadForm(user, msg), "text/html; charset=utf-8");
    };
    if (!req.has_file("file")) return reply(400, "Choose a picture to upload.");
    std::string data = req.get_file_value("file").content;
    // Password checks are slow on purpose: a few at a time, none during
    // the back-off after failed ones.
    LoginBackoff& backoff = store_.backoff();
    // Checked before any password work, and refused with the same reply as a wrong password.
    if (!backoff.Allowed(user, req.remote_addr)) {
      if (counters_) ++counters_->loginBackoff;
      LogLine("web: avatar upload refused for %s: back-off after failed logins", user.c_str());
      return reply(403, "Invalid UserName or Password.");
    }
    // fetch_add returns the count from before this request. With a limit of N, the request that
    // sees N undoes its increment and gets 503.
    if (hashing_.fetch_add(1) >= kMaxUploadChecks) {
      hashing_.fetch_sub(1);
      LogLine("web: avatar upload refused for %s: password checks full", user.c_str());
      return reply(503, "The server is busy. Please try again in a moment.");
    }
    // The count drops right after the check whatever its result, so a refused login never keeps a
    // slot.
    std::optional<Account> a = store_.Authenticate(user, password);
    hashing_.fetch_sub(1);
    if (a) backoff.Succeeded(user, req.remote_addr);
    else backoff.Failed(user, req.remote_addr);
    // A suspended account gets the wrong-login reply too, but is not counted as a wrong password.
    if (!a || a->suspended) {
      if (!a && counters_) ++counters_->wrongPassword;
      LogLine("web: avatar upload refused for %s: wrong login", user.c_str());
      return reply(403, "Invalid UserName or Password.");
    }
    if (!a->vip) {
      LogLine("web: avatar upload refused for %s: free account", user.c_str());
      return reply(403, "This feature is premium members only.");
    }
    std::string why;
    if (!ValidAvatarBmp(data, &why)) {
      LogLine("web: avatar upload refused for %s: %s", user.c_str(), why.c_str());
      return reply(400, why);
    }
    // Named by the account id from the store, never by anything typed.
    std::filesystem::path dir = site_ / kAvatarFolder;
    // Written to a .part file and then renamed onto the final name, so the served folder never
    // holds a half-written picture. The rename replaces an earlier avatar.
    std::filesystem::path final = dir / (std::to_string(a->id) + ".bmp");
    std::filesystem::path tmp = dir / (std::to_string(a->id) + ".bmp.part");
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
      if (!out) return reply(500, "The picture could not be stored.");
    }
    std::error_code rec;
    std::filesystem::rename(tmp, final, rec);
    if (rec) return reply(500, "The picture could not be stored.");
    LogLine("web: avatar of account %d uploaded", a->id);
    reply(200, "Your avatar has been uploaded.");
  });
  svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    LogLine("web: %s %s -> %d", req.method.c_str(), req.path.c_str(), res.status);
  });
  // Port 0 lets the system pick a port, which bind_to_any_port returns. A fixed port turns
  // bind_to_port's bool into that port or -1.
  int bound = port == 0 ? svr.bind_to_any_port(bindAddress) : (svr.bind_to_port(bindAddress, port) ? port : -1);
  if (bound <= 0) {
    error = "web: cannot listen on " + bindAddress + ":" + std::to_string(port) +
            (port < 1024 && port != 0 ? " (ports below 1024 need root)" : " (in use?)");
    server_.reset();
    return false;
  }
  port_ = static_cast<uint16_t>(bound);
  // listen_after_bind blocks on this thread until Stop calls stop.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  LogLine("web listening on %s:%u", bindAddress.c_str(), unsigned(port_));
  return true;
}

// A second call finds no server and no joinable thread and does nothing more, so the destructor
// may follow an explicit Stop.
void WebSite::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace zanvo::server

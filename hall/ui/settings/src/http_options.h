#pragma once
// The libcurl options every download of the hall shares (internal).
#include <curl/curl.h>

#include <algorithm>
#include <string>

namespace zanvo {

// The address; "FileDownloader" as the user agent; http and https only, for
// redirects too (at most 5); no signals; the connect time-out, and a stall
// of `receiveMs` ends the transfer.
inline void SetDownloadOptions(CURL* curl, const std::string& url, long connectMs, long receiveMs) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "FileDownloader");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (receiveMs + 999) / 1000));
}

}  // namespace zanvo

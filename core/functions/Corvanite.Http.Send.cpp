/*
 * Carries out one HTTP exchange over libcurl on the calling thread and follows same-origin
 * redirects itself. Send loops over the hops; SendOnce gives each hop its own easy and multi
 * handle, so no connection is carried from one hop to the next. A TTransfer on SendOnce's stack is
 * the state both sides share: the body and header callbacks write to it while the polling loop
 * reads it to judge time-outs and aborts. Failures are thrown as EHttpError, but an abort by the
 * caller comes back as a response holding what had arrived.
 */
#include "Corvanite.Http.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

constexpr std::u16string_view kHttpFailed = u"HTTP request failed: ";
constexpr std::u16string_view kHttpBodyTooLarge = u"HTTP response body too large";
constexpr std::u16string_view kHttpTimedOut = u"HTTP request failed: no response within the time-out";
constexpr std::u16string_view kHttpTooManyRedirects = u"HTTP request failed: too many redirects";
constexpr std::u16string_view kHttpBadUrl = u"HTTP request failed: unsupported URL";
// The longest sleep of one poll. It bounds how late an abort or a time-out is noticed: a limit of
// 10000 ms may trip about 50 ms after it has passed.
constexpr int kPollMs = 50;

struct TEasyFree {
  void operator()(CURL* AHandle) const noexcept { curl_easy_cleanup(AHandle); }
};
struct TMultiFree {
  void operator()(CURLM* AHandle) const noexcept { curl_multi_cleanup(AHandle); }
};
struct TListFree {
  void operator()(curl_slist* AList) const noexcept { curl_slist_free_all(AList); }
};
struct TUrlFree {
  void operator()(CURLU* AUrl) const noexcept { curl_url_cleanup(AUrl); }
};

[[noreturn]] void Fail(std::u16string_view AText) { throw EHttpError(std::u16string(AText)); }

[[noreturn]] void FailCurl(CURLcode ACode) {
  std::u16string text(kHttpFailed);
  text += Utf8ToUtf16(curl_easy_strerror(ACode));
  throw EHttpError(text);
}

// Scheme, lower-case host and port of a URL; false when it does not parse
// or names another scheme than http and https.
struct TOrigin {
  // Port stays the text libcurl gives; the defaulted comparison needs all three members equal.
  std::string Scheme, Host, Port;
  bool operator==(const TOrigin&) const = default;
};
bool ReadOrigin(const std::string& AUrl, TOrigin& AOrigin) {
  const std::unique_ptr<CURLU, TUrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, AUrl.c_str(), 0) != CURLUE_OK) return false;
  // curl_url_get hands out an allocated string, so it is copied and then freed with curl_free.
  auto part = [&](CURLUPart APart, unsigned AFlags, std::string& AOut) {
    char* text = nullptr;
    if (curl_url_get(url.get(), APart, &text, AFlags) != CURLUE_OK || text == nullptr) return false;
    AOut = text;
    curl_free(text);
    return true;
  };
  // CURLU_DEFAULT_PORT fills in the scheme's port when the URL has none, so an https URL without a
  // port equals the same one with 443.
  if (!part(CURLUPART_SCHEME, 0, AOrigin.Scheme) || !part(CURLUPART_HOST, 0, AOrigin.Host) ||
      !part(CURLUPART_PORT, CURLU_DEFAULT_PORT, AOrigin.Port))
    return false;
  // Host names ignore case, so they are folded before the comparison. The cast to unsigned char
  // keeps bytes above 127 from turning into negative values.
  for (char& c : AOrigin.Host) c = static_cast<char>(AsciiLower(static_cast<char16_t>(static_cast<unsigned char>(c))));
  return AOrigin.Scheme == "http" || AOrigin.Scheme == "https";
}

// The state of one hop. Request is borrowed from the caller and must outlive the transfer;
// TooLarge and Aborted record why a callback stopped it, which libcurl's own result code cannot
// tell.
struct TTransfer {
  const THttpRequest* Request = nullptr;
  std::string Body;
  bool TooLarge = false;
  bool Aborted = false;
  std::chrono::steady_clock::time_point LastByte;
};

// libcurl calls this for each piece of the body. Returning fewer bytes than were handed over makes
// it end the transfer with a write error.
size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto& transfer = *static_cast<TTransfer*>(AUser);
  const size_t n = ASize * ACount;
  transfer.LastByte = std::chrono::steady_clock::now();
  // Tested before appending, so Body never exceeds the cap; a body of exactly MaxBodyBytes still
  // passes.
  if (transfer.Body.size() + n > transfer.Request->MaxBodyBytes) {
    transfer.TooLarge = true;
    return 0;
  }
  transfer.Body.append(AData, n);
  if (transfer.Request->OnProgress && !transfer.Request->OnProgress()) {
    transfer.Aborted = true;
    return 0;
  }
  return n;
}

// Header lines are only counted as a sign of life. The full size must be returned, or libcurl
// would end the transfer.
size_t ReadHeader(char*, size_t ASize, size_t ACount, void* AUser) {
  static_cast<TTransfer*>(AUser)->LastByte = std::chrono::steady_clock::now();
  return ASize * ACount;
}

// One hop; the answer with the redirect target in ALocation when it has one.
THttpResponse SendOnce(const THttpRequest& ARequest, const std::string& AUrl, const std::string& AMethod,
                       bool AWithBody, std::string& ALocation) {
  const std::unique_ptr<CURL, TEasyFree> easy(curl_easy_init());
  const std::unique_ptr<CURLM, TMultiFree> multi(curl_multi_init());
  if (!easy || !multi) Fail(u"HTTP request failed: out of memory");
  CURL* h = easy.get();
  TTransfer transfer;
  transfer.Request = &ARequest;
  std::unique_ptr<curl_slist, TListFree> headers;
  for (const auto& [name, value] : ARequest.Headers) {
    const std::string line = name + ": " + value;
    // Append returns null on failure and leaves the old list as it was, still owned by headers. On
    // success the old head is part of the grown list, so it is released before the reset;
    // otherwise the reset would free the nodes just grown.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) Fail(u"HTTP request failed: out of memory");
    (void)headers.release();
    headers.reset(grown);
  }
  if (AWithBody) {
    // No "100 Continue" round trip before the body.
    curl_slist* grown = curl_slist_append(headers.get(), "Expect:");
    if (grown == nullptr) Fail(u"HTTP request failed: out of memory");
    (void)headers.release();
    headers.reset(grown);
  }
  curl_easy_setopt(h, CURLOPT_URL, AUrl.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl must not follow redirects by itself: Send checks the origin of each target first.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl reads 0 as its own long default, so 0 or less becomes 1 ms here.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, ARequest.ConnectTimeoutMs)));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  if (AWithBody) {
    // The explicit size lets a body contain zero bytes. libcurl does not copy the data, so
    // ARequest.Body must stay unchanged until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ARequest.Body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ARequest.Body.data());
  }
  // Setting POSTFIELDS has already made the request a POST, so a POST with a body needs no further
  // option.
  if (AMethod == "GET")
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  else if (AMethod != "POST" || !AWithBody)
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, AMethod.c_str());

  curl_multi_add_handle(multi.get(), h);
  bool connected = false;
  int running = 1;
  CURLcode result = CURLE_OK;
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (running == 0) break;
    (void)curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
    const auto now = std::chrono::steady_clock::now();
    if (!connected) {
      curl_off_t connectTime = 0;
      // The connect time reads 0 until the connection stands; up to then only CONNECTTIMEOUT_MS
      // limits the wait.
      if (curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0) {
        connected = true;
        // LastByte starts at the clock's epoch. Without this the first idle check would see a huge
        // silence and time out at once.
        if (transfer.LastByte < now) transfer.LastByte = now;
      }
    }
    if (ARequest.OnProgress && !ARequest.OnProgress()) {
      transfer.Aborted = true;
      break;
    }
    // This limits silence, not the whole transfer: with 10000 ms, an answer that brings some bytes
    // every 9 seconds goes on.
    if (connected && now - transfer.LastByte > std::chrono::milliseconds(std::max(1, ARequest.ResponseTimeoutMs))) {
      // The easy handle is detached first, since the throw destroys both handles.
      curl_multi_remove_handle(multi.get(), h);
      Fail(kHttpTimedOut);
    }
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  curl_multi_remove_handle(multi.get(), h);

  THttpResponse response;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.Status = static_cast<int32_t>(status);
  // Both flags are looked at before result, because a callback that stopped the transfer also
  // leaves a write error there.
  if (transfer.TooLarge) Fail(kHttpBodyTooLarge);
  if (transfer.Aborted) {
    response.Aborted = true;
    response.Body = std::move(transfer.Body);
    return response;
  }
  if (result != CURLE_OK) FailCurl(result);
  const char* type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) response.ContentType = type;
  const char* location = nullptr;
  // With following switched off, libcurl gives the target here as an absolute URL, even for a
  // relative Location header. The string belongs to the easy handle, so it is copied before that
  // is freed.
  if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) ALocation = location;
  response.Body = std::move(transfer.Body);
  return response;
}

}  // namespace

THttpResponse TCorvaniteHttp::Send(const THttpRequest& ARequest) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  TOrigin origin;
  if (!ReadOrigin(ARequest.Url, origin)) Fail(kHttpBadUrl);
  std::string url = ARequest.Url;
  std::string method = ARequest.Method;
  // A POST or PUT with an empty body still counts as having one, so it is sent with length 0.
  bool withBody = !ARequest.Body.empty() || method == "POST" || method == "PUT";
  for (int32_t hop = 0;; ++hop) {
    std::string location;
    THttpResponse response = SendOnce(ARequest, url, method, withBody, location);
    const bool redirect = response.Status >= 300 && response.Status < 400 && !location.empty();
    if (!redirect || response.Aborted || ARequest.Redirects == hrrNone) return response;
    TOrigin target;
    // A redirect elsewhere is not followed: the headers (credentials among
    // them) go only to the origin the caller named.
    if (!ReadOrigin(location, target) || !(target == origin)) return response;
    // With MaxRedirects 5, hops 0 to 4 may each be redirected and a redirect from hop 5 fails, so
    // at most six requests go out.
    if (hop >= ARequest.MaxRedirects) Fail(kHttpTooManyRedirects);
    // A 303 turns any method into GET, a 301 or 302 only a POST. Other codes such as 307 repeat
    // the method and body.
    if (response.Status == 303 || ((response.Status == 301 || response.Status == 302) && method == "POST")) {
      method = "GET";
      withBody = false;
    }
    url = std::move(location);
  }
}

}  // namespace corvanite

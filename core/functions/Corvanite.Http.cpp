/*
 * Fetches over HTTP with libcurl, either as a general request (Send) or as decoded text (GetText,
 * which builds a request under the web policy and passes it to Send). For each hop under the
 * policy, PrepareHop resolves the host and keeps the allowed addresses; SendOnce then pins the
 * name to them and has every new socket checked against the same list. A TSendTransfer carries a
 * hop's state between libcurl's callbacks and the polling loop. Send takes its deadline and its
 * copy of the policy once, so all hops share them. It reports failure by throwing, which GetText
 * turns into false.
 */
#include "Corvanite.Http.h"

#include <curl/curl.h>
#include <iconv.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.WebPolicy.h"

namespace corvanite {

namespace {

struct TCurlEasyFree {
  void operator()(CURL* AHandle) const noexcept { curl_easy_cleanup(AHandle); }
};
struct TCurlUrlFree {
  void operator()(CURLU* AUrl) const noexcept { curl_url_cleanup(AUrl); }
};
struct TCurlListFree {
  void operator()(curl_slist* AList) const noexcept { curl_slist_free_all(AList); }
};
// Owns a string that curl_url_get allocated. curl_free accepts null, so an unused holder is fine;
// copying is deleted because two owners would free the same text twice.
struct TCurlText {
  char* Text = nullptr;
  TCurlText() = default;
  TCurlText(const TCurlText&) = delete;
  TCurlText& operator=(const TCurlText&) = delete;
  ~TCurlText() { curl_free(Text); }
};

// call_once lets one thread run the global set-up while others arriving at the same time wait for
// it to finish.
void EnsureCurlInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One hop's target as checked: the URL to send, and for a host name the
// pinned addresses in CURLOPT_RESOLVE form.
struct THttpHop {
  std::string Url;
  std::string Host;  // without brackets
  long Port = 0;
  std::vector<TIpAddress> Addresses;
};

// AText is left as it was when the part is missing or cannot be read.
bool ReadUrlPart(CURLU* AUrl, CURLUPart APart, unsigned AFlags, std::string& AText) {
  TCurlText part;
  if (curl_url_get(AUrl, APart, &part.Text, AFlags) != CURLUE_OK || part.Text == nullptr) return false;
  AText = part.Text;
  return true;
}

// The URL parsed, its scheme checked and its host resolved to the addresses
// the policy allows; false when any of this fails.
bool PrepareHop(const TWebPolicySettings& APolicy, const std::string& AUrl, int64_t AResolveMs, THttpHop& AHop) {
  const std::unique_ptr<CURLU, TCurlUrlFree> url(curl_url());
  if (!url) return false;
  unsigned flags = 0;
#ifdef CURLU_PUNYCODE
  // An international host name is taken in its ASCII (punycode) form, both for Host and for Url,
  // so that the name resolved and pinned is the one the transfer asks for.
  flags |= CURLU_PUNYCODE;
#endif
  if (curl_url_set(url.get(), CURLUPART_URL, AUrl.c_str(), 0) != CURLUE_OK) return false;
  std::string scheme;
  std::string port;
  if (!ReadUrlPart(url.get(), CURLUPART_SCHEME, 0, scheme) || (scheme != "http" && scheme != "https")) return false;
  if (!ReadUrlPart(url.get(), CURLUPART_HOST, flags, AHop.Host) || AHop.Host.empty()) return false;
  if (!ReadUrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, port)) return false;
  // The URL is read back from the parser, and Send uses this text from then on, so the transfer
  // works on the form whose parts were checked.
  if (!ReadUrlPart(url.get(), CURLUPART_URL, flags, AHop.Url)) return false;
  AHop.Port = std::strtol(port.c_str(), nullptr, 10);
  // An IPv6 literal comes with brackets, which belong to URL syntax and not to the address.
  if (AHop.Host.size() > 2 && AHop.Host.front() == '[' && AHop.Host.back() == ']')
    AHop.Host = AHop.Host.substr(1, AHop.Host.size() - 2);
  std::vector<TIpAddress> found;
  if (!ResolveWebHost(APolicy, AHop.Host, found, AResolveMs)) return false;
  AHop.Addresses.clear();
  // Refused addresses are dropped one by one: of three found with one refused, two remain. The hop
  // fails only when none is left.
  for (const TIpAddress& address : found)
    if (WebAddressAllowed(APolicy, AHop.Host, address)) AHop.Addresses.push_back(address);
  return !AHop.Addresses.empty();
}

// The last guard: a connection goes to a checked address or nowhere.
curl_socket_t OpenCheckedSocket(void* AUser, curlsocktype APurpose, curl_sockaddr* AAddress) {
  // AUser is the Addresses list of the current hop, set through CURLOPT_OPENSOCKETDATA; it is only
  // read here.
  const auto& allowed = *static_cast<const std::vector<TIpAddress>*>(AUser);
  if (APurpose != CURLSOCKTYPE_IPCXN || AAddress == nullptr) return CURL_SOCKET_BAD;
  TIpAddress target;
  if (AAddress->family == AF_INET) {
    // The bytes are copied in network order, 4 for IPv4 and 16 for IPv6.
    std::memcpy(target.Bytes, &reinterpret_cast<const sockaddr_in*>(&AAddress->addr)->sin_addr, 4);
  } else if (AAddress->family == AF_INET6) {
    target.IsV6 = true;
    std::memcpy(target.Bytes, &reinterpret_cast<const sockaddr_in6*>(&AAddress->addr)->sin6_addr, 16);
  } else {
    return CURL_SOCKET_BAD;
  }
  // CURL_SOCKET_BAD tells libcurl that no socket could be opened, so no connection is made to this
  // address.
  if (std::find(allowed.begin(), allowed.end(), target) == allowed.end()) return CURL_SOCKET_BAD;
  // SOCK_CLOEXEC keeps the socket from being inherited by a program the process starts.
  return socket(AAddress->family, AAddress->socktype | SOCK_CLOEXEC, AAddress->protocol);
}

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string CharsetOf(std::string_view AContentType) {
  std::string lower(AContentType);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  // For text/html; charset="UTF-8" the search runs on the lower-cased text, the 8 characters of
  // "charset=" are skipped, the value ends at a semicolon, blank, tab or the end, and without its
  // quotes utf-8 is left.
  size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  at += 8;
  size_t end = at;
  while (end < lower.size() && lower[end] != ';' && lower[end] != ' ' && lower[end] != '\t') ++end;
  std::string charset = lower.substr(at, end - at);
  if (charset.size() >= 2 && (charset.front() == '"' || charset.front() == '\''))
    charset = charset.substr(1, charset.size() - 2);
  return charset;
}

// unique_ptr needs a pointer to hold, so the iconv handle is kept as a heap copy; the deleter
// closes the handle and then frees the copy.
struct TIconvClose {
  void operator()(iconv_t* AHandle) const noexcept {
    iconv_close(*AHandle);
    delete AHandle;
  }
};

// The bytes in the charset (UTF-8 when none), strictly: an unknown charset or
// an invalid sequence is false. A leading byte-order mark is dropped.
bool DecodeBody(const std::string& ABytes, const std::string& ACharset, std::u16string& AText) {
  AText.clear();
  const std::string from = ACharset.empty() ? std::string("utf-8") : ACharset;
  iconv_t handle = iconv_open("UTF-16LE", from.c_str());
  // iconv_open signals an unknown charset with -1, not with null.
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  const std::unique_ptr<iconv_t, TIconvClose> guard(new iconv_t(handle));
  // Each UTF-8 byte yields at most two bytes of UTF-16, so this first size is enough for UTF-8;
  // other charsets may make the loop grow it.
  std::vector<char> out(ABytes.size() * 2 + 16);
  // iconv takes a non-const pointer but does not change the input.
  char* in = const_cast<char*>(ABytes.data());
  size_t inLeft = ABytes.size();
  char* outAt = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // A result other than -1 means that the whole input was converted.
    if (iconv(handle, &in, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1)) break;
    // E2BIG only says that the output is full. Any other error is an invalid sequence or one cut
    // off at the end, and the whole body is given up.
    if (errno != E2BIG) return false;
    // resize may move the buffer, so the write position is kept as an offset and rebuilt. iconv
    // has already advanced in and inLeft, and the next round goes on from there.
    const size_t used = static_cast<size_t>(outAt - out.data());
    out.resize(out.size() * 2);
    outAt = out.data() + used;
    outLeft = out.size() - used;
  }
  // A call without input flushes what a stateful charset still holds back.
  if (iconv(handle, nullptr, nullptr, &outAt, &outLeft) == static_cast<size_t>(-1)) return false;
  const size_t bytes = static_cast<size_t>(outAt - out.data());
  // Two bytes make one unit, low byte first: 0xAC 0x20 becomes 0x20AC. The casts to uint8_t stop a
  // byte above 127 from spreading its sign into the high half.
  AText.resize(bytes / 2);
  for (size_t i = 0; i < AText.size(); ++i)
    AText[i] = static_cast<char16_t>(static_cast<uint8_t>(out[2 * i]) | (static_cast<uint8_t>(out[2 * i + 1]) << 8));
  if (!AText.empty() && AText.front() == u'\xFEFF') AText.erase(0, 1);
  return true;
}

}  // namespace

// Works on the UTF-8 bytes, not on the UTF-16 units, so one character may give several escapes: a
// blank becomes %20 and U+00E9, the bytes 0xC3 0xA9, becomes %C3%A9.
std::u16string UrlEncodeUtf8(std::u16string_view AText) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (const char byte : Utf16ToUtf8(AText)) {
    const auto b = static_cast<uint8_t>(byte);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += static_cast<char16_t>(b);
    } else {
      out += u'%';
      // The upper four bits pick the first digit and the lower four the second: 0xC3 gives 12 and
      // 3, so "C" and "3".
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Everything after the reset of the outputs runs inside the try block, so both outputs are either
// filled together or left empty and 0.
bool TCorvaniteHttp::GetText(const std::u16string& AUrl, int32_t ATimeoutMs, std::u16string& ABody,
                             int32_t& AStatusCode) {
  ABody.clear();
  AStatusCode = 0;
  try {
    const TWebPolicySettings policy = WebPolicy();
    if (!policy.Enabled) return false;
    int32_t timeout = ATimeoutMs > 0 ? ATimeoutMs : kDefaultHttpTimeoutMs;
    // The policy's time-out wins over the caller's: 3000 asked with a policy of 8000 gives 8000 to
    // connect and 16000 for the whole transfer.
    if (policy.TimeoutMs > 0) timeout = policy.TimeoutMs;
    THttpRequest request;
    request.Url = Utf16ToUtf8(AUrl);
    request.Headers = {{"User-Agent", "Mozilla/5.0 (compatible; Corvanite/1.0; +" + policy.HomePageUrl + ")"}};
    // The time-out bounds the connection, and twice it the whole transfer.
    request.ConnectTimeoutMs = timeout;
    request.ResponseTimeoutMs = 2 * timeout;
    request.TotalTimeoutMs = 2 * timeout;
    request.MaxBodyBytes = kMaxHttpBodyBytes;
    // Redirects to other hosts may be followed because the policy judges each target anew and the
    // request carries no credentials, only a User-Agent.
    request.Redirects = hrrAny;
    request.CheckWebPolicy = true;
    request.AcceptGzip = true;
    const THttpResponse response = Send(request);
    std::u16string text;
    if (!DecodeBody(response.Body, CharsetOf(response.ContentType), text)) return false;
    // Body and status are handed over for any status, so a 404 returns false but still gives its
    // page text and 404.
    ABody = std::move(text);
    AStatusCode = response.Status;
    return AStatusCode >= 200 && AStatusCode <= 299;
  } catch (...) {
    ABody.clear();
    AStatusCode = 0;
    return false;
  }
}

// ---- The general request ----

namespace {

constexpr std::u16string_view kHttpFailed = u"HTTP request failed: ";
constexpr std::u16string_view kHttpBodyTooLarge = u"HTTP response body too large";
constexpr std::u16string_view kHttpTimedOut = u"HTTP request failed: no response within the time-out";
constexpr std::u16string_view kHttpTooManyRedirects = u"HTTP request failed: too many redirects";
constexpr std::u16string_view kHttpBadUrl = u"HTTP request failed: unsupported URL";
constexpr std::u16string_view kHttpRefused = u"HTTP request refused: address not allowed";
constexpr std::u16string_view kHttpDisabled = u"HTTP request refused: web access is off";
// The longest sleep of one poll, and so roughly the delay with which an abort, an idle limit or
// the deadline is noticed.
constexpr int kPollMs = 50;

struct TCurlMultiFree {
  void operator()(CURLM* AHandle) const noexcept { curl_multi_cleanup(AHandle); }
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
  std::string Scheme, Host, Port;
  bool operator==(const TOrigin&) const = default;
};
// Used for the caller's URL and for each redirect target, so both are compared in the same form. A
// URL without a port gets its scheme's default, which makes it equal to one that spells that port
// out.
bool ReadOrigin(const std::string& AUrl, TOrigin& AOrigin) {
  const std::unique_ptr<CURLU, TCurlUrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, AUrl.c_str(), 0) != CURLUE_OK) return false;
  if (!ReadUrlPart(url.get(), CURLUPART_SCHEME, 0, AOrigin.Scheme) ||
      !ReadUrlPart(url.get(), CURLUPART_HOST, 0, AOrigin.Host) ||
      !ReadUrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, AOrigin.Port))
    return false;
  for (char& c : AOrigin.Host) c = static_cast<char>(AsciiLower(static_cast<char16_t>(static_cast<unsigned char>(c))));
  return AOrigin.Scheme == "http" || AOrigin.Scheme == "https";
}

// The state of one hop, living on SendOnce's stack. The callbacks set the flags to say why they
// stopped the transfer, and LastByte feeds the idle check.
struct TSendTransfer {
  const THttpRequest* Request = nullptr;
  std::string Body;
  bool TooLarge = false;
  bool Aborted = false;
  std::chrono::steady_clock::time_point LastByte;
};

// With AcceptGzip libcurl hands over decoded bytes, so the cap counts the unpacked size. Any
// return other than n ends the transfer.
size_t WriteSendBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto& transfer = *static_cast<TSendTransfer*>(AUser);
  const size_t n = ASize * ACount;
  transfer.LastByte = std::chrono::steady_clock::now();
  // The test comes before the append: a body of exactly MaxBodyBytes passes, one byte more stops
  // it.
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

// Headers renew the idle clock too, so a server that has begun to answer is not taken for silent.
size_t ReadSendHeader(char*, size_t ASize, size_t ACount, void* AUser) {
  static_cast<TSendTransfer*>(AUser)->LastByte = std::chrono::steady_clock::now();
  return ASize * ACount;
}

using TClock = std::chrono::steady_clock;

// One hop; the answer with the redirect target in ALocation when it has one.
// A checked hop (AHop) connects only to its allowed addresses.
THttpResponse SendOnce(const THttpRequest& ARequest, const std::string& AUrl, const THttpHop* AHop,
                       const std::string& AMethod, bool AWithBody, TClock::time_point ADeadline,
                       std::string& ALocation) {
  const std::unique_ptr<CURL, TCurlEasyFree> easy(curl_easy_init());
  const std::unique_ptr<CURLM, TCurlMultiFree> multi(curl_multi_init());
  if (!easy || !multi) Fail(u"HTTP request failed: out of memory");
  CURL* h = easy.get();
  TSendTransfer transfer;
  transfer.Request = &ARequest;
  std::unique_ptr<curl_slist, TCurlListFree> headers;
  for (const auto& [name, value] : ARequest.Headers) {
    const std::string line = name + ": " + value;
    // On failure the old list stays intact and owned. On success it has become part of the grown
    // list, so ownership is given up before the reset, which would otherwise free it.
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
  std::unique_ptr<curl_slist, TCurlListFree> resolve;
  if (AHop != nullptr) {
    // A name is pinned to the addresses the policy allowed.
    TIpAddress literal;
    // A host that is an address literal needs no name entry; the socket check alone covers it.
    if (!TIpAddress::TryParse(AHop->Host, literal)) {
      // The form is host:port:address,address with IPv6 addresses in brackets. libcurl then uses
      // these addresses and does no lookup of its own, whose answer could differ from the one
      // checked.
      std::string entry = AHop->Host + ":" + std::to_string(AHop->Port) + ":";
      for (size_t i = 0; i < AHop->Addresses.size(); ++i) {
        if (i > 0) entry += ',';
        const std::string text = AHop->Addresses[i].ToString();
        entry += AHop->Addresses[i].IsV6 ? "[" + text + "]" : text;
      }
      resolve.reset(curl_slist_append(nullptr, entry.c_str()));
      if (!resolve) Fail(u"HTTP request failed: out of memory");
      // libcurl keeps only the pointer, so resolve lives until the end of this function, as
      // headers does.
      curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
    }
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenCheckedSocket);
    // libcurl takes a plain void pointer, hence the const_cast; the callback does not write
    // through it. The list belongs to the hop in Send's loop and outlives the transfer.
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, const_cast<std::vector<TIpAddress>*>(&AHop->Addresses));
  }
  if (ARequest.AcceptGzip) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  // An answer whose declared length is above the cap is refused before its body is read. A length
  // not declared, or one that grows in decoding, is caught in WriteSendBody.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ARequest.MaxBodyBytes));
  curl_easy_setopt(h, CURLOPT_URL, AUrl.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Each redirect has to go back to Send, which applies the redirect rule and, under the policy,
  // checks the new host.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // 0 would select libcurl's own default, so the smallest value passed is 1 ms.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, ARequest.ConnectTimeoutMs)));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteSendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadSendHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  if (AWithBody) {
    // The size is given so that zero bytes in the body do not end it. The data is not copied and
    // must stay unchanged during the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ARequest.Body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ARequest.Body.data());
  }
  if (AMethod == "GET")
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  else if (AMethod != "POST" || !AWithBody)
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, AMethod.c_str());

  curl_multi_add_handle(multi.get(), h);
  const auto start = std::chrono::steady_clock::now();
  const auto idleLimit = std::chrono::milliseconds(std::max(1, ARequest.ResponseTimeoutMs));
  // Should the connect time never read above 0, the two time-outs together still bound the wait.
  const auto unconnectedLimit = std::chrono::milliseconds(std::max(1, ARequest.ConnectTimeoutMs)) + idleLimit;
  bool connected = false;
  int running = 1;
  CURLcode result = CURLE_OK;
  // Each round moves the transfer on, waits for activity or kPollMs, and then checks the caller's
  // wish and the limits.
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (running == 0) break;
    (void)curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
    const auto now = std::chrono::steady_clock::now();
    if (!connected) {
      curl_off_t connectTime = 0;
      if (curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0) {
        connected = true;
        // LastByte begins at the clock's epoch; the idle time has to count from the connection, or
        // the check below would fail at once.
        if (transfer.LastByte < now) transfer.LastByte = now;
      }
    }
    if (ARequest.OnProgress && !ARequest.OnProgress()) {
      transfer.Aborted = true;
      break;
    }
    // Three limits apply: silence once connected, the wait for a connection, and the deadline over
    // all hops. With both time-outs at 10000 ms the second is 20000 ms. A deadline of
    // time_point::max() is never passed.
    if ((connected && now - transfer.LastByte > idleLimit) || (!connected && now - start > unconnectedLimit) ||
        now > ADeadline) {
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
  // This comes before the general check of result, so that a body over the cap raises its own
  // exception type, whether the callback or libcurl noticed it.
  if (transfer.TooLarge || result == CURLE_FILESIZE_EXCEEDED) throw EHttpTooLarge(std::u16string(kHttpBodyTooLarge));
  // A stop by OnProgress is no error: the partial body is returned, without content type or
  // redirect target.
  if (transfer.Aborted) {
    response.Aborted = true;
    response.Body = std::move(transfer.Body);
    return response;
  }
  if (result != CURLE_OK) FailCurl(result);
  const char* type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) response.ContentType = type;
  const char* location = nullptr;
  // libcurl has already made the target absolute. Both strings belong to the easy handle and are
  // copied before it is freed.
  if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) ALocation = location;
  response.Body = std::move(transfer.Body);
  return response;
}

}  // namespace

THttpResponse TCorvaniteHttp::Send(const THttpRequest& ARequest) {
  EnsureCurlInitialized();
  const auto start = TClock::now();
  // Without a total limit the deadline is the largest time point, so the comparison in SendOnce
  // needs no special case.
  const auto deadline =
      ARequest.TotalTimeoutMs > 0 ? start + std::chrono::milliseconds(ARequest.TotalTimeoutMs) : TClock::time_point::max();
  TWebPolicySettings policy;
  if (ARequest.CheckWebPolicy) {
    // Read once for the whole request, so a change of the settings between two hops does not mix
    // two policies.
    policy = WebPolicy();
    if (!policy.Enabled) throw EHttpRefused(std::u16string(kHttpDisabled));
  }
  TOrigin origin;
  // Under the policy a bad URL counts as refused. EHttpRefused derives from EHttpError, so a
  // handler for the base class receives both.
  if (!ReadOrigin(ARequest.Url, origin)) {
    if (ARequest.CheckWebPolicy) throw EHttpRefused(std::u16string(kHttpBadUrl));
    Fail(kHttpBadUrl);
  }
  std::string url = ARequest.Url;
  std::string method = ARequest.Method;
  // POST and PUT count as having a body even when it is empty, and then send length 0.
  bool withBody = !ARequest.Body.empty() || method == "POST" || method == "PUT";
  for (int32_t hop = 0;; ++hop) {
    THttpHop checked;
    if (ARequest.CheckWebPolicy) {
      // Resolving a name is part of connecting, under the same time-outs.
      int64_t resolveMs = std::max(1, ARequest.ConnectTimeoutMs);
      // The wait for the name shrinks to what is left: with 10000 ms to connect, 20000 in total
      // and 15000 used, 5000 remain. Less than a whole millisecond is cut to 0 and fails as a
      // time-out.
      if (ARequest.TotalTimeoutMs > 0)
        resolveMs = std::min<int64_t>(
            resolveMs, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
      if (resolveMs <= 0) Fail(kHttpTimedOut);
      // Done anew for each hop, before anything is sent, since a redirect may name another host or
      // the same name may now resolve differently.
      if (!PrepareHop(policy, url, resolveMs, checked)) throw EHttpRefused(std::u16string(kHttpRefused));
      url = checked.Url;
    }
    std::string location;
    THttpResponse response =
        SendOnce(ARequest, url, ARequest.CheckWebPolicy ? &checked : nullptr, method, withBody, deadline, location);
    const bool redirect = response.Status >= 300 && response.Status < 400 && !location.empty();
    if (!redirect || response.Aborted || ARequest.Redirects == hrrNone) return response;
    TOrigin target;
    if (!ReadOrigin(location, target)) {
      // A redirect to another scheme: refused under the policy, else the answer.
      if (ARequest.CheckWebPolicy) throw EHttpRefused(std::u16string(kHttpBadUrl));
      return response;
    }
    // A redirect elsewhere is not followed under the same-origin rule: the
    // headers (credentials among them) go only to the origin the caller named.
    if (ARequest.Redirects == hrrSameOrigin && !(target == origin)) return response;
    // hop counts from 0, so a limit of 5 lets five redirects through and fails on the sixth. A
    // redirect that the rule does not follow has already been returned above.
    if (hop >= ARequest.MaxRedirects) Fail(kHttpTooManyRedirects);
    // A 303 asks for the result by GET whatever the method was; 301 and 302 change only a POST.
    // With 307 or 308 the method and the body are sent again.
    if (response.Status == 303 || ((response.Status == 301 || response.Status == 302) && method == "POST")) {
      method = "GET";
      withBody = false;
    }
    // Only url moves on; origin remains that of the caller's URL, so the same-origin rule is
    // measured against the first request and not the previous hop.
    url = std::move(location);
  }
}

}  // namespace corvanite

#pragma once
// The HTTP layer: one general request (Send), used by the assistant's model
// client and its picture downloads, and the blocking text GET of the function
// library built on it, through which the web worksheet functions and the
// stock-history provider fetch text. A request under the web policy has every
// hop (the request and each redirect, at most kMaxHttpRedirects) checked: http
// or https only, the host's address resolved and judged by the policy, and the
// connection made to that address only. TLS peers are verified, proxies are
// not used, bodies are capped as they arrive (after gzip decoding).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Corvanite.Base.Exception.h"

namespace corvanite {

inline constexpr int32_t kMaxHttpRedirects = 5;
// The largest decoded body in bytes: 5,242,880 UTF-16 units need at most
// three UTF-8 bytes each.
inline constexpr size_t kMaxHttpBodyBytes = 15 * 1024 * 1024;
inline constexpr int32_t kDefaultHttpTimeoutMs = 10000;

// The text as UTF-8 with every byte other than an ASCII letter or digit,
// "-", ".", "_" and "~" written as "%" and two upper-case hex digits.
[[nodiscard]] std::u16string UrlEncodeUtf8(std::u16string_view AText);

// A transport failure of a general request: a fixed text and libcurl's
// reason, never the URL or a header.
class EHttpError : public Exception {
 public:
  using Exception::Exception;
};
// A hop the web policy refuses (scheme, or no allowed address): nothing was
// sent to it.
class EHttpRefused : public EHttpError {
 public:
  using EHttpError::EHttpError;
};
// The body grew past the request's cap.
class EHttpTooLarge : public EHttpError {
 public:
  using EHttpError::EHttpError;
};

enum THttpRedirectRule : uint8_t {
  hrrNone,        // a 3xx answer is returned as it is
  hrrSameOrigin,  // followed only to the same scheme, host and port
  hrrAny,         // followed to any http or https address (for requests without credentials)
};

// One general request: http and https only, TLS peers verified, no proxy,
// any address. URL and texts are UTF-8.
struct THttpRequest {
  std::string Method{"GET"};
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  int32_t ConnectTimeoutMs = kDefaultHttpTimeoutMs;
  // The longest wait without a byte moving once connected.
  int32_t ResponseTimeoutMs = kDefaultHttpTimeoutMs;
  size_t MaxBodyBytes = kMaxHttpBodyBytes;
  THttpRedirectRule Redirects = hrrSameOrigin;
  int32_t MaxRedirects = kMaxHttpRedirects;
  // Above 0: the whole exchange, every hop and name resolution included.
  int32_t TotalTimeoutMs = 0;
  // Every hop judged by the web policy in force (see above); a refused hop
  // raises EHttpRefused before anything is sent to it.
  bool CheckWebPolicy = false;
  // Asks for a gzip-encoded body and decodes it.
  bool AcceptGzip = false;
  // Called while the transfer runs (as bytes arrive and at least every
  // 50 ms); false aborts it.
  std::function<bool()> OnProgress;
};

struct THttpResponse {
  int32_t Status = 0;
  std::string ContentType;
  std::string Body;
  // OnProgress stopped the transfer; Status and Body are what had arrived.
  bool Aborted = false;
};

class TCorvaniteHttp {
 public:
  TCorvaniteHttp() = delete;

  // Sends the request and waits for the whole answer. Transport failures
  // (name resolution, refused connection, time-outs, TLS, a body past the
  // cap, more redirects than the limit) raise EHttpError; a redirect the
  // rule does not follow is returned as the answer.
  [[nodiscard]] static THttpResponse Send(const THttpRequest& ARequest);

  // Fetches AUrl and gives its body decoded to text (the charset the
  // Content-Type names, else UTF-8) and its status (0 when no response
  // arrived). True for a status 200 to 299; a refused, failed or oversized
  // fetch or an undecodable body gives false, status 0 and an empty body.
  // ATimeoutMs (0 or less: 10000; the policy's time-out when it sets one)
  // bounds the connection, and twice it the whole transfer. Never throws.
  static bool GetText(const std::u16string& AUrl, int32_t ATimeoutMs, std::u16string& ABody, int32_t& AStatusCode);
};

}  // namespace corvanite

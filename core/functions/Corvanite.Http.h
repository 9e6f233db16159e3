#pragma once
// The one blocking HTTP GET of the function library, through which the web
// worksheet functions and the stock-history provider fetch text. Every hop
// (the request and each redirect, at most kMaxHttpRedirects) is checked
// against the web policy: http or https only, the host's address resolved
// and judged by the policy, and the connection made to that address only.
// TLS peers are verified, proxies are not used, bodies are capped as they
// arrive (gzip decoded), and the whole transfer has a deadline.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite {

inline constexpr int32_t kMaxHttpRedirects = 5;
// The largest decoded body in bytes: 5,242,880 UTF-16 units need at most
// three UTF-8 bytes each.
inline constexpr size_t kMaxHttpBodyBytes = 15 * 1024 * 1024;
inline constexpr int32_t kDefaultHttpTimeoutMs = 10000;

// The text as UTF-8 with every byte other than an ASCII letter or digit,
// "-", ".", "_" and "~" written as "%" and two upper-case hex digits.
[[nodiscard]] std::u16string UrlEncodeUtf8(std::u16string_view AText);

class TCorvaniteHttp {
 public:
  TCorvaniteHttp() = delete;

  // Fetches AUrl and gives its body decoded to text (the charset the
  // Content-Type names, else UTF-8) and its status (0 when no response
  // arrived). True for a status 200 to 299; a refused, failed or oversized
  // fetch or an undecodable body gives false, status 0 and an empty body.
  // ATimeoutMs (0 or less: 10000; the policy's time-out when it sets one)
  // bounds the connection, and twice it the whole transfer. Never throws.
  static bool GetText(const std::u16string& AUrl, int32_t ATimeoutMs, std::u16string& ABody, int32_t& AStatusCode);
};

}  // namespace corvanite

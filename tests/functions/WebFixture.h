#pragma once
// A local HTTP server reached as "web.test" (a test resolver maps that name
// to 127.0.0.1 and the allowlist lets it through), under a web policy set for
// the test. Traffic never leaves 127.0.0.1.

#include <string>
#include <vector>

#include "../formula/FunctionCases.h"
#include "Corvanite.WebPolicy.h"
#include "LocalHttpServer.h"

namespace corvanite::test {

// Test names: "web.test" is the local server; the others stand for
// addresses that must never be reached.
inline bool ResolveTestHost(const std::string& AHost, std::vector<TIpAddress>& AAddresses) {
  const char* address = nullptr;
  if (AHost == "localhost") {
    TIpAddress v6;
    if (TIpAddress::TryParse("::1", v6)) AAddresses.push_back(v6);
    address = "127.0.0.1";
  } else if (AHost == "web.test") address = "127.0.0.1";
  else if (AHost == "private.test") address = "10.0.0.1";
  else if (AHost == "metadata.test") address = "169.254.169.254";
  else if (AHost == "ula.test") address = "fd00::1";
  else if (AHost == "loop.test") address = "127.0.0.1";
  if (address == nullptr) return false;
  TIpAddress parsed;
  if (!TIpAddress::TryParse(address, parsed)) return false;
  AAddresses.push_back(parsed);
  return true;
}

inline TWebPolicySettings TestWebPolicy() {
  TWebPolicySettings settings;
  settings.Allowlist = {"web.test"};
  settings.Resolver = &ResolveTestHost;
  settings.TimeoutMs = 2000;
  return settings;
}

class TWebFixture : public TFunctionFixture {
 protected:
  TLocalHttpServer Server;
  TWebPolicyScope Policy{TestWebPolicy()};

  // "http://web.test:<port>" followed by the path.
  [[nodiscard]] std::string Url(const std::string& APath) const {
    return "http://web.test:" + std::to_string(Server.Port()) + APath;
  }
  // A formula with "@" replaced by the quoted URL of the path.
  [[nodiscard]] std::string With(const std::string& AFormula, const std::string& APath) const {
    std::string out;
    for (const char c : AFormula) {
      if (c == '@') {
        out += '"';
        out += Url(APath);
        out += '"';
      } else {
        out += c;
      }
    }
    return out;
  }
  std::string CalcAt(const std::string& AFormula, const std::string& APath) { return Calc(With(AFormula, APath).c_str()); }
};

}  // namespace corvanite::test

/*
 * Drives the HTTP client and its web policy against a small local server held by the fixture. A
 * test registers responses under paths, fetches them through GetText or Send, then compares the
 * outcome and, where a refusal matters, the server's hit count, which shows whether a request got
 * through. Changed policy settings come into force through a scope object, so where that object is
 * declared decides which fetches run under them. The server is shared by the fetches of a test, so
 * hit counts add up until its end.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <iterator>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Http.h"
#include "WebFixture.h"

using namespace corvanite;
using corvanite::test::TLocalResponse;

namespace {

// Binary mode matters because the gzip files must arrive byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadTestFile(const std::string& AName) {
  std::ifstream in(std::string(CORVANITE_TEST_DATA_DIR) + "/web/" + AName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The location goes into the header as written, so callers can pass a bare path such as /final or
// an absolute address with another scheme or host.
TLocalResponse Redirect(const std::string& ALocation, int AStatus = 302) {
  TLocalResponse response;
  response.Status = AStatus;
  response.Headers = {"Location: " + ALocation};
  return response;
}

class HttpTest : public corvanite::test::TWebFixture {
 protected:
  // Status starts at -1, which is no outcome the tests expect: a refusal must report 0, so GetText
  // has to write the status even when it fails.
  struct TFetched {
    bool Ok = false;
    std::string Body;
    int32_t Status = -1;
  };
  TFetched Get(const std::string& AUrl, int32_t ATimeoutMs = 0) {
    TFetched out;
    // The body starts with leftover text so that a refused fetch passes only if GetText empties
    // it.
    std::u16string body = u"stale";
    out.Ok = TCorvaniteHttp::GetText(U16(AUrl), ATimeoutMs, body, out.Status);
    out.Body = U8(body);
    return out;
  }
  // A refusal is false, status 0 and no body. An HTTP error differs: a 404 is also false but keeps
  // its status and its page.
  void ExpectRefused(const std::string& AUrl) {
    const TFetched fetched = Get(AUrl);
    EXPECT_FALSE(fetched.Ok) << AUrl;
    EXPECT_EQ(fetched.Status, 0) << AUrl;
    EXPECT_EQ(fetched.Body, "") << AUrl;
  }
};

TEST(WebAddressPolicy, RefusesNonPublicAddresses) {
  // Block edges and embedded forms are the point of this table. 172.32 lies just past the private
  // 172.16/12 block. IPv6 forms that carry an IPv4 address are judged by it: in the 2002 entry the
  // group a9fe is the bytes 169 and 254, the link-local prefix. Text that does not parse counts as
  // not public.
  const struct {
    const char* Address;
    bool Public;
  } cases[] = {
      {"8.8.8.8", true},          {"172.32.0.1", true},         {"2606:4700::1111", true},
      {"::ffff:8.8.8.8", true},   {"0.0.0.0", false},           {"10.0.0.1", false},
      {"100.64.0.1", false},      {"127.0.0.1", false},         {"127.255.0.9", false},
      {"169.254.169.254", false}, {"172.16.0.1", false},        {"192.168.1.1", false},
      {"224.0.0.1", false},       {"255.255.255.255", false},   {"::", false},
      {"::1", false},             {"fd00::1", false},           {"fe80::1", false},
      {"ff02::1", false},         {"::ffff:127.0.0.1", false},  {"::ffff:10.1.2.3", false},
      {"64:ff9b::a00:1", false},  {"2002:a9fe:a9fe::1", false}, {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPublicIpAddress(c.Address), c.Public) << c.Address;
}

TEST_F(HttpTest, FetchesTextWithStatusAndCharset) {
  Server.Set("/utf8", "h\xC3\xA9llo", {"Content-Type: text/plain"});
  // Byte E9 is é in Latin-1, so decoding by the declared charset gives the same text as /utf8,
  // where é is the two bytes C3 A9.
  Server.Set("/latin1", "h\xE9llo", {"Content-Type: text/plain; charset=ISO-8859-1"});
  // The same byte with no charset is read as UTF-8, where E9 must be followed by continuation
  // bytes and the letter l is none. The fetch then fails with status 0, although the server
  // answered.
  Server.Set("/bad-utf8", "h\xE9llo", {"Content-Type: text/plain"});
  TLocalResponse missing;
  missing.Status = 404;
  missing.Body = "<html>gone</html>";
  Server.Set("/missing", missing);
  TLocalResponse empty;
  empty.Status = 204;
  Server.Set("/empty", empty);
  Server.Set("/gzip", ReadTestFile("small.csv.gz"), {"Content-Encoding: gzip"});

  TFetched fetched = Get(Url("/utf8"));
  EXPECT_TRUE(fetched.Ok);
  EXPECT_EQ(fetched.Status, 200);
  EXPECT_EQ(fetched.Body, "h\xC3\xA9llo");
  EXPECT_NE(Server.LastRequestHead().find("User-Agent: Mozilla/5.0 (compatible; Corvanite/1.0; +"), std::string::npos);
  EXPECT_EQ(Get(Url("/latin1")).Body, "h\xC3\xA9llo");
  ExpectRefused(Url("/bad-utf8"));
  // A negative timeout must not stop the request: the 404 still comes back with its page.
  fetched = Get(Url("/missing"), -5);
  EXPECT_FALSE(fetched.Ok);
  EXPECT_EQ(fetched.Status, 404);
  EXPECT_EQ(fetched.Body, "<html>gone</html>");
  // An empty body is a success here; only the flag and status 204 set it apart from a refusal.
  fetched = Get(Url("/empty"));
  EXPECT_TRUE(fetched.Ok);
  EXPECT_EQ(fetched.Status, 204);
  EXPECT_EQ(fetched.Body, "");
  EXPECT_EQ(Get(Url("/gzip")).Body, "a,b\r\n1,2.5\r\nx");
}

TEST_F(HttpTest, FollowsAtMostFiveCheckedRedirects) {
  Server.Set("/final", "done");
  // The chain runs r0, r1 and so on to r5, then /final. Starting at r1 takes five hops and
  // starting at r0 takes six, one over the limit.
  for (int i = 0; i < 6; ++i) Server.Set("/r" + std::to_string(i), Redirect(i == 5 ? "/final" : "/r" + std::to_string(i + 1)));
  EXPECT_EQ(Get(Url("/r1")).Body, "done");  // five redirects
  EXPECT_EQ(Get(Url("/r1")).Status, 200);
  ExpectRefused(Url("/r0"));  // six

  // Every hop is checked: other schemes, and addresses outside the policy,
  // whether literal or behind a name.
  Server.Set("/secret", "secret");
  Server.Set("/to-file", Redirect("file:///etc/passwd"));
  Server.Set("/to-ftp", Redirect("ftp://web.test/x", 301));
  Server.Set("/to-loopback", Redirect("http://127.0.0.1:" + std::to_string(Server.Port()) + "/secret", 307));
  Server.Set("/to-name", Redirect("http://loop.test:" + std::to_string(Server.Port()) + "/secret"));
  Server.Set("/to-metadata", Redirect("http://metadata.test/latest/"));
  for (const char* path : {"/to-file", "/to-ftp", "/to-loopback", "/to-name", "/to-metadata"}) ExpectRefused(Url(path));
  // The loopback and loop.test redirects point at this very server and a path that exists, so
  // following either would count a hit here.
  EXPECT_EQ(Server.Hits("/secret"), 0);
}

TEST_F(HttpTest, RefusesAddressesOutsideThePolicy) {
  Server.Set("/", "local");
  const std::string port = std::to_string(Server.Port());
  // Loopback by address or by name, without an allowlist entry.
  ExpectRefused("http://127.0.0.1:" + port + "/");
  ExpectRefused("http://localhost:" + port + "/");
  ExpectRefused("http://loop.test:" + port + "/");
  ExpectRefused("http://[::1]:" + port + "/");
  // Names the resolver maps to private and link-local addresses: refused
  // before any connection is made.
  for (const char* host : {"private.test", "metadata.test", "ula.test"}) ExpectRefused("http://" + std::string(host) + "/");
  for (const char* url : {"ftp://web.test/", "file:///etc/passwd", "gopher://web.test/", "not a url", ""})
    ExpectRefused(url);
  EXPECT_EQ(Server.TotalHits(), 0);

  // An address allowlisted by its text lets both names of it through.
  TWebPolicySettings settings = corvanite::test::TestWebPolicy();
  // The assignment replaces the whole list, leaving the address as the one entry. The name
  // loop.test passes because of what it resolves to.
  settings.Allowlist = {"127.0.0.1"};
  {
    const TWebPolicyScope allow(settings);
    EXPECT_EQ(Get("http://127.0.0.1:" + port + "/").Body, "local");
    EXPECT_EQ(Get("http://loop.test:" + port + "/").Body, "local");
  }
  // The allowlist entry stays in place, so the refusal below shows that the switch outranks it.
  settings.Enabled = false;
  {
    const TWebPolicyScope off(settings);
    ExpectRefused("http://127.0.0.1:" + port + "/");
  }
  // Both hits come from the allowlisted fetches; the one made with the policy switched off adds
  // none.
  EXPECT_EQ(Server.TotalHits(), 2);
}

TEST_F(HttpTest, CapsBodiesAndTime) {
  Server.Set("/six", std::string(6 * 1024 * 1024, 'a'));
  // One byte over the cap, so the limit itself is tested and not just a large size.
  Server.Set("/huge", std::string(kMaxHttpBodyBytes + 1, 'a'));
  Server.Set("/bomb", ReadTestFile("zeros-20mib.gz"), {"Content-Encoding: gzip"});
  TLocalResponse stall;
  stall.Stall = true;
  Server.Set("/stall", stall);
  EXPECT_TRUE(Get(Url("/six")).Ok);  // within the byte cap; callers cap the text
  ExpectRefused(Url("/huge"));
  ExpectRefused(Url("/bomb"));
  TWebPolicySettings settings = corvanite::test::TestWebPolicy();
  // Get passes a timeout of 0, so the limit on the stalled response comes from this setting. The
  // scope opens only after the large transfers, which would otherwise have to finish within 300
  // ms.
  settings.TimeoutMs = 300;
  const TWebPolicyScope quick(settings);
  ExpectRefused(Url("/stall"));
}

// The general request under the policy tells a refused hop and an oversized
// body apart from other failures, and sends nothing to a refused address.
TEST_F(HttpTest, CheckedRequestRaisesRefusalsApart) {
  Server.Set("/", "local");
  Server.Set("/big", std::string(4096, 'b'));
  Server.Set("/to-loopback", Redirect("http://127.0.0.1:" + std::to_string(Server.Port()) + "/"));
  const auto send = [](const std::string& AUrl, size_t ACap = kMaxHttpBodyBytes) {
    THttpRequest request;
    request.Url = AUrl;
    request.CheckWebPolicy = true;
    // Redirects are allowed in general, so the refusal of /to-loopback comes from the policy check
    // on the second hop.
    request.Redirects = hrrAny;
    request.MaxBodyBytes = ACap;
    return TCorvaniteHttp::Send(request);
  };
  EXPECT_EQ(send(Url("/")).Body, "local");
  EXPECT_THROW((void)send("http://127.0.0.1:" + std::to_string(Server.Port()) + "/"), EHttpRefused);
  EXPECT_THROW((void)send(Url("/to-loopback")), EHttpRefused);
  EXPECT_THROW((void)send("file:///etc/passwd"), EHttpRefused);
  EXPECT_THROW((void)send(Url("/big"), 1000), EHttpTooLarge);
  // Only the first request may reach this path; the direct loopback request and the redirected one
  // would each have added a hit.
  EXPECT_EQ(Server.Hits("/"), 1);
}

// A name server that never answers once held a fetch for as long as the
// system's resolver retried (minutes, the evaluator blocked). The resolver
// here answers only when the test ends: the fetch gives up at its deadline.
TEST_F(HttpTest, BoundedNameResolutionEndsAtTheDeadline) {
  struct TSilentServer {
    std::mutex Lock;
    std::condition_variable Released;
    bool Open = false;
  };
  // Shared ownership, because the resolver's lambda keeps its own reference: a lookup still
  // waiting needs the lock and the flag even after the fetch that began it has returned.
  const auto silent = std::make_shared<TSilentServer>();
  TWebPolicySettings settings = corvanite::test::TestWebPolicy();
  settings.TimeoutMs = 200;
  // Allowlisted, so that the policy has no reason to refuse the name and the deadline is what ends
  // the fetch.
  settings.Allowlist.push_back("silent.test");
  settings.Resolver = [silent](const std::string& AHost, std::vector<TIpAddress>& AAddresses) {
    if (AHost != "silent.test") return corvanite::test::ResolveTestHost(AHost, AAddresses);
    std::unique_lock<std::mutex> lock(silent->Lock);
    // The predicate guards against spurious wakeups and lets a lookup that starts after the
    // release return at once.
    silent->Released.wait(lock, [&] { return silent->Open; });
    return false;
  };
  {
    const TWebPolicyScope scope(settings);
    ExpectRefused("http://silent.test/");
    // A redirect to the silent name ends the same way; other names still resolve.
    Server.Set("/to-silent", Redirect("http://silent.test/"));
    ExpectRefused(Url("/to-silent"));
    Server.Set("/", "fine");
    // Open is still false, so the lookups of the silent name are still waiting while this fetch
    // resolves another name.
    EXPECT_EQ(Get(Url("/")).Body, "fine");
  }
  // The flag is set under the lock so that a waiter between its test and its sleep cannot miss the
  // wakeup. Without this release the pending lookups would never return.
  const std::lock_guard<std::mutex> guard(silent->Lock);
  silent->Open = true;
  silent->Released.notify_all();
}

}  // namespace

#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of web traffic: fixed
// responses by path (query included) and queues of responses consumed in
// order before them, one thread per connection, a count of the requests each
// path received and a record of every request (head and body). A response
// can stall (the server reads the request and sends nothing until stopped),
// trickle its body in small pieces, or stop after part of it. A responder,
// when set, answers from the request itself before the queues and routes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvanite::test {

struct TLocalResponse {
  int Status = 200;
  std::string Body;
  std::vector<std::string> Headers;  // "Name: value"
  bool Stall = false;
  // Sends the body TrickleBytes at a time with this pause between pieces.
  int TrickleMs = 0;
  size_t TrickleBytes = 16;
  // Sends only this many bytes of the body (Content-Length still names it whole).
  size_t CutAfter = std::string::npos;
};

struct TLocalRequest {
  std::string Method;
  std::string Path;
  std::string Head;
  std::string Body;
};

class TLocalHttpServer {
 public:
  // Gives the response to a request, or nothing to fall back on the queues and routes.
  using TResponder = std::function<std::optional<TLocalResponse>(const TLocalRequest&)>;

  TLocalHttpServer() {
    FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(FListener, 16) != 0)
      return;
    socklen_t length = sizeof address;
    getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    FAcceptor = std::thread([this] { AcceptLoop(); });
  }
  TLocalHttpServer(const TLocalHttpServer&) = delete;
  TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;
  ~TLocalHttpServer() {
    {
      const std::lock_guard lock(FLock);
      FStopping = true;
    }
    FStopped.notify_all();
    shutdown(FListener, SHUT_RDWR);
    close(FListener);
    if (FAcceptor.joinable()) FAcceptor.join();
    for (std::thread& worker : FWorkers) worker.join();
  }

  [[nodiscard]] int Port() const noexcept { return FPort; }
  // "http://127.0.0.1:<port>" followed by the path.
  [[nodiscard]] std::string Url(const std::string& APath) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + APath;
  }
  void Set(const std::string& APath, TLocalResponse AResponse) {
    const std::lock_guard lock(FLock);
    FRoutes[APath] = std::move(AResponse);
  }
  void Set(const std::string& APath, std::string ABody, std::vector<std::string> AHeaders = {}) {
    TLocalResponse response;
    response.Body = std::move(ABody);
    response.Headers = std::move(AHeaders);
    Set(APath, std::move(response));
  }
  // Served once, before the fixed response of the path; queued ones go in order.
  void Queue(const std::string& APath, TLocalResponse AResponse) {
    const std::lock_guard lock(FLock);
    FQueues[APath].push_back(std::move(AResponse));
  }
  void Queue(const std::string& APath, int AStatus, std::string ABody) {
    TLocalResponse response;
    response.Status = AStatus;
    response.Body = std::move(ABody);
    Queue(APath, std::move(response));
  }
  void SetResponder(TResponder AResponder) {
    const std::lock_guard lock(FLock);
    FResponder = std::move(AResponder);
  }
  [[nodiscard]] std::vector<TLocalRequest> Requests() const {
    const std::lock_guard lock(FLock);
    return FRequests;
  }
  // Responses the client closed before their body was sent whole.
  [[nodiscard]] int ClosedEarly() const {
    const std::lock_guard lock(FLock);
    return FClosedEarly;
  }
  [[nodiscard]] int Hits(const std::string& APath) const {
    const std::lock_guard lock(FLock);
    const auto it = FHits.find(APath);
    return it == FHits.end() ? 0 : it->second;
  }
  [[nodiscard]] int TotalHits() const {
    const std::lock_guard lock(FLock);
    int total = 0;
    for (const auto& [path, count] : FHits) total += count;
    return total;
  }
  [[nodiscard]] std::string LastRequestHead() const {
    const std::lock_guard lock(FLock);
    return FLastHead;
  }

 private:
  void AcceptLoop() {
    for (;;) {
      const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      const std::lock_guard lock(FLock);
      if (FStopping) {
        close(client);
        return;
      }
      FWorkers.emplace_back([this, client] { Serve(client); });
    }
  }

  void Serve(int AClient) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const ssize_t n = recv(AClient, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    const size_t headEnd = head.find("\r\n\r\n");
    std::string body = headEnd == std::string::npos ? std::string() : head.substr(headEnd + 4);
    if (headEnd != std::string::npos) head.resize(headEnd + 4);
    const size_t wanted = ContentLength(head);
    while (body.size() < wanted) {
      const ssize_t n = recv(AClient, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      body.append(buffer, static_cast<size_t>(n));
    }
    std::string path;
    const size_t start = head.find(' ');
    const size_t end = start == std::string::npos ? std::string::npos : head.find(' ', start + 1);
    if (end != std::string::npos) path = head.substr(start + 1, end - start - 1);
    TLocalResponse response;
    bool found = false;
    const TLocalRequest request{start == std::string::npos ? std::string() : head.substr(0, start), path, head, body};
    TResponder responder;
    {
      const std::lock_guard lock(FLock);
      ++FHits[path];
      FLastHead = head;
      FRequests.push_back(request);
      responder = FResponder;
    }
    if (responder) {
      if (std::optional<TLocalResponse> answer = responder(request)) {
        response = std::move(*answer);
        found = true;
      }
    }
    if (!found) {
      const std::lock_guard lock(FLock);
      const auto queued = FQueues.find(path);
      const auto it = FRoutes.find(path);
      if (queued != FQueues.end() && !queued->second.empty()) {
        response = std::move(queued->second.front());
        queued->second.pop_front();
        found = true;
      } else if (it != FRoutes.end()) {
        response = it->second;
        found = true;
      }
    }
    if (!found) {
      response.Status = 404;
      response.Body = "not found";
    }
    if (response.Stall) {
      std::unique_lock lock(FLock);
      FStopped.wait(lock, [this] { return FStopping; });
    } else {
      std::string out = "HTTP/1.1 " + std::to_string(response.Status) + " Status\r\n";
      out += "Content-Length: " + std::to_string(response.Body.size()) + "\r\nConnection: close\r\n";
      for (const std::string& header : response.Headers) out += header + "\r\n";
      out += "\r\n";
      bool whole = SendAll(AClient, out);
      const std::string_view bodyView =
          std::string_view(response.Body).substr(0, std::min(response.CutAfter, response.Body.size()));
      const size_t piece = response.TrickleMs > 0 ? std::max<size_t>(1, response.TrickleBytes) : bodyView.size();
      for (size_t at = 0; whole && at < bodyView.size(); at += piece) {
        if (at > 0 && response.TrickleMs > 0) {
          std::unique_lock lock(FLock);
          if (FStopped.wait_for(lock, std::chrono::milliseconds(response.TrickleMs), [this] { return FStopping; })) break;
        }
        whole = SendAll(AClient, bodyView.substr(at, piece));
      }
      if (!whole) {
        const std::lock_guard lock(FLock);
        ++FClosedEarly;
      }
    }
    shutdown(AClient, SHUT_RDWR);
    close(AClient);
  }

  static bool SendAll(int AClient, std::string_view AData) {
    size_t sent = 0;
    while (sent < AData.size()) {
      const ssize_t n = send(AClient, AData.data() + sent, AData.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  static size_t ContentLength(const std::string& AHead) {
    std::string lower = AHead;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
  }

  int FListener = -1;
  int FPort = 0;
  std::thread FAcceptor;
  std::vector<std::thread> FWorkers;
  mutable std::mutex FLock;
  std::condition_variable FStopped;
  bool FStopping = false;
  TResponder FResponder;
  std::map<std::string, TLocalResponse> FRoutes;
  std::map<std::string, std::deque<TLocalResponse>> FQueues;
  std::vector<TLocalRequest> FRequests;
  int FClosedEarly = 0;
  std::map<std::string, int> FHits;
  std::string FLastHead;
};

}  // namespace corvanite::test

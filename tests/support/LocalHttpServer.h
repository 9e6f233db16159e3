#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the web fetch: fixed
// responses by path (query included), one thread per connection, a count of
// the requests each path received and the last request's head. A response
// can stall (the server reads the request and sends nothing until stopped).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvanite::test {

struct TLocalResponse {
  int Status = 200;
  std::string Body;
  std::vector<std::string> Headers;  // "Name: value"
  bool Stall = false;
};

class TLocalHttpServer {
 public:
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
    std::string path;
    const size_t start = head.find(' ');
    const size_t end = start == std::string::npos ? std::string::npos : head.find(' ', start + 1);
    if (end != std::string::npos) path = head.substr(start + 1, end - start - 1);
    TLocalResponse response;
    bool found = false;
    {
      const std::lock_guard lock(FLock);
      ++FHits[path];
      FLastHead = head;
      const auto it = FRoutes.find(path);
      if (it != FRoutes.end()) {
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
      out += response.Body;
      size_t sent = 0;
      while (sent < out.size()) {
        const ssize_t n = send(AClient, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
    }
    shutdown(AClient, SHUT_RDWR);
    close(AClient);
  }

  int FListener = -1;
  int FPort = 0;
  std::thread FAcceptor;
  std::vector<std::thread> FWorkers;
  mutable std::mutex FLock;
  std::condition_variable FStopped;
  bool FStopping = false;
  std::map<std::string, TLocalResponse> FRoutes;
  std::map<std::string, int> FHits;
  std::string FLastHead;
};

}  // namespace corvanite::test

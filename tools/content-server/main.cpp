#include <cstdlib>
#include <iostream>
#include <string>

#include "content-server/HttpServer.h"
#include "content-server/Pairing.h"

// kerrowan-content-server --port N [--content DIR]
int main(int argc, char** argv) {
  int port = 0;
  std::string content;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--content" && i + 1 < argc) {
      content = argv[++i];
    } else {
      std::cerr << "usage: kerrowan-content-server --port N [--content DIR]\n";
      return 2;
    }
  }
  krw::server::ContentServer server(content);
  // The player counts itself online only when its own server answers the ping page.
  server.reply("ping", krw::server::ContentServer::text(200, "KRW ping\n", "text/html"));
  // Screens pair through "/admin/pair?code=XXXXX" and then play the content folder's "playlist.xml".
  krw::server::Pairing pairing(content);
  pairing.mount(server);
  krw::server::HttpServer http(server);
  const int bound = http.bind("127.0.0.1", port);
  if (bound < 0) {
    std::cerr << "cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::cout << "listening on 127.0.0.1:" << bound << std::endl;
  return http.run() ? 0 : 1;
}

// The reply and list reader of the news-server client against a server that says anything: the
// input is everything the server sends, from the greeting on, before it closes the connection.
#include "message.h"
#include "nntp.h"
#include "scripted_peer.h"

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t port = 0;
    const int listening = vl::fuzz::listener(port);
    std::thread server(vl::fuzz::serveOnce, listening, data, size, nullptr);
    {
        vl::TIdNNTP nntp;
        vl::fuzz::aimAt(nntp, port);
        try {
            nntp.NntpConnect();
            nntp.NntpSelectGroup("alt.anonymous.messages");
            std::vector<std::string> lines;
            nntp.NntpOverview("1-10", lines);
            vl::TIdMessage message;
            nntp.NntpFetchArticle(message, 1);
            nntp.NntpQuit();
        } catch (const std::exception&) {
            // Every way the server can fail the client is an exception; none may be worse.
        }
        nntp.NntpClose(false);
    }
    server.join();
    return 0;
}

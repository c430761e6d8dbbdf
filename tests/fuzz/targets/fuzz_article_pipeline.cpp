// The pipelined ARTICLE reader against a server that says anything, a login asked for (480 or
// 450) in the middle of the stream included: the replies come for the numbers requested, in
// their order, each once; a missing article leaves no body behind; nothing but those numbers is
// ever requested; and whatever happens, the reader ends.
#include "article_pipeline.h"
#include "message.h"
#include "nntp.h"
#include "scripted_peer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::int64_t kFirst = 5;
    constexpr std::int64_t kLast = 12;
    std::uint16_t port = 0;
    const int listening = vl::fuzz::listener(port);
    std::string received;
    std::thread server(vl::fuzz::serveOnce, listening, data, size, &received);
    {
        vl::TIdNNTP nntp;
        vl::fuzz::aimAt(nntp, port);
        std::int64_t expected = kFirst;
        try {
            nntp.NntpConnect();
            std::int64_t next = kFirst;
            vl::ArticlePipeline pipeline(
                nntp,
                [&]() -> std::optional<std::int64_t> {
                    if (next > kLast)
                        return std::nullopt;
                    return next++;
                },
                3);
            vl::TIdMessage msg;
            for (;;) {
                std::int64_t number = 0;
                const vl::ArticlePipeline::Reply reply = pipeline.Next(msg, number);
                if (reply == vl::ArticlePipeline::Reply::End)
                    break;
                if (number != expected++)
                    __builtin_trap();
                if (reply == vl::ArticlePipeline::Reply::NoSuchArticle &&
                    (!msg.Body.empty() || !msg.Headers.empty()))
                    __builtin_trap();
                if (pipeline.InFlight() > 3)
                    __builtin_trap();
            }
            if (expected != kLast + 1)
                __builtin_trap();
            pipeline.Abandon();
        } catch (const std::exception&) {
            // Every way the server can fail the client is an exception; none may be worse.
        }
        if (expected > kLast + 1)
            __builtin_trap();
        nntp.NntpClose(false);
    }
    server.join();
    // Only the range's numbers were ever asked for.
    std::size_t at = 0;
    while ((at = received.find("ARTICLE ", at)) != std::string::npos) {
        at += 8;
        const std::int64_t asked = std::stoll(received.substr(at, 20));
        if (asked < kFirst || asked > kLast)
            __builtin_trap();
    }
    return 0;
}

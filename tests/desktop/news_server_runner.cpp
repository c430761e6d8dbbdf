// Serves the news group alt.anonymous.messages on 127.0.0.1 with messages for one secret
// subject, for following the first-run steps by hand:
//   news_server_runner SECRET [COUNT]
// prints the port and the number of matching messages, then serves until it is ended.
#include "nntp_test_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SECRET [COUNT]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 40;
    vl::test::NntpTestServer server;
    vl::test::NewsGroup group("alt.anonymous.messages");
    int matches = 0;
    for (const auto& article : vl::test::generateOverview(1, count, argv[1], 19, &group))
        matches += vl::test::isMatch(article.kind) ? 1 : 0;
    server.serve(group);
    std::printf("port %u\nmatches %d of %d\n", static_cast<unsigned>(server.port()), matches,
                count);
    std::fflush(stdout);
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    sigprocmask(SIG_BLOCK, &ends, nullptr);
    int received = 0;
    sigwait(&ends, &received);
    return 0;
}

// Download Messages over a far link: 10 000 articles of 3 KB from the scripted server (status
// line and text written apart), through a proxy that delivers every chunk 25 ms late in each
// direction. Pipelined ARTICLE requests against one at a time over the same proxy and against
// streaming the same bytes through it; without the delay against a minimal one-at-a-time fetch;
// the grid of 10 000 rows filled and drawn; the heap the download keeps per match.

#include "article_pipeline.h"
#include "latency_proxy.h"
#include "loopback.h"
#include "news/download_messages.h"
#include "news/hsub.h"
#include "nntp.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "startup/program_folder.h"
#include "ui/main_window.h"
#include "ui/message_grid.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kGroup[] = "alt.anonymous.messages";
constexpr int kArticles = 10000;
constexpr auto kDelay = std::chrono::milliseconds(25);

// Elapsed time on the steady clock, so that a change of the system time during a run does not
// enter a figure.
double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds 46 lines of 64 equal letters (A to Z, then A to T) inside the armour lines: 46 * 66 + 31
// + 32 = 3099 bytes. The last line has no line break, so code that needs the size as sent adds 2.
std::string body3k()
{
    std::string body = "-----BEGIN PGP MESSAGE-----\r\n\r\n";
    for (int i = 0; i < 46; ++i)
        body += std::string(64, char('A' + i % 26)) + "\r\n";
    return body + "=abcd\r\n-----END PGP MESSAGE-----";
}

// Articles 1..kArticles; every stride-th subject is an hSub for "secret" (0: none).
vl::test::NewsGroup makeGroup(int stride)
{
    vl::test::NewsGroup group(kGroup);
    const std::string body = body3k();
    for (int n = 1; n <= kArticles; ++n) {
        // The low and high bytes of n open the vector, so that no two matches share one: n = 300
        // gives 44 and 1. Two bytes are enough up to 65535.
        const std::uint8_t v = std::uint8_t(n);
        // The test for a positive stride comes first, as it keeps n % stride from dividing by
        // zero. A stride of 100 makes 100 matches (100, 200, ... 10000), a stride of 10 makes
        // 1000.
        const std::string subject =
            stride > 0 && n % stride == 0
                ? vl::test::hSubFor({v, std::uint8_t(n >> 8), 3, 4, 5, 6, 7, 8}, "secret")
                : "subject " + std::to_string(n);
        group.addArticle(n, subject, body);
    }
    return group;
}

// Logs on and then selects the group, in that order, because an ARTICLE request by number refers
// to the group selected on the connection. The callers start their clock after this, so the set-up
// is not timed.
void connect(vl::TIdNNTP& nntp, std::uint16_t port)
{
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(port);
    nntp.NntpConnect();
    nntp.NntpSelectGroup(kGroup);
}

// Returns the seconds for articles 1 to count and sets bytes to the sum of their body texts. The
// loop ends at the first result that is not an article, be it the end of the numbers or something
// else.
double pipelined(std::uint16_t port, int count, std::size_t& bytes)
{
    vl::TIdNNTP nntp;
    connect(nntp, port);
    const auto start = Clock::now();
    std::int64_t next = 1;
    // The pipeline draws its article numbers from this function: with a count of 3 it gets 1, 2, 3
    // and then nullopt, which means no more. The function holds next by reference, so next must
    // outlive the pipeline.
    vl::ArticlePipeline pipeline(nntp, [&]() -> std::optional<std::int64_t> {
        if (next > count)
            return std::nullopt;
        return next++;
    });
    vl::TIdMessage msg;
    std::int64_t number = 0;
    bytes = 0;
    while (pipeline.Next(msg, number) == vl::ArticlePipeline::Reply::Article)
        bytes += msg.BodyText().size();
    // The time is taken before the disconnect, which is no part of fetching.
    const double s = seconds(start);
    nntp.NntpDisconnect();
    return s;
}

// Each fetch ends before the next begins, so every article costs at least one full round trip;
// this is the cost that pipelining is measured against.
double oneAtATime(std::uint16_t port, int count)
{
    vl::TIdNNTP nntp;
    connect(nntp, port);
    const auto start = Clock::now();
    vl::TIdMessage msg;
    for (int n = 1; n <= count; ++n)
        nntp.NntpFetchArticle(msg, n);
    const double s = seconds(start);
    nntp.NntpDisconnect();
    return s;
}

// Reads until the buffer ends with tail (or total bytes have come when tail is empty).
std::size_t readUntil(int fd, std::string& buffer, std::string_view tail, std::size_t total = 0)
{
    char chunk[65536];
    for (;;) {
        // Only the end of the whole buffer is compared, so a tail split over two receives is still
        // found. This needs a peer that sends nothing after the tail, which holds as long as one
        // request at a time is outstanding.
        if (!tail.empty() && buffer.size() >= tail.size() &&
            std::string_view(buffer).substr(buffer.size() - tail.size()) == tail)
            return buffer.size();
        if (tail.empty() && buffer.size() >= total)
            return buffer.size();
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        // A closed connection or an error ends the read with what has come so far; the caller sees
        // it only as a smaller size.
        if (n <= 0)
            return buffer.size();
        // As the client's socket layer does: a reply written in two pieces must not wait for
        // a delayed ACK.
        const int on = 1;
        // Set again after each receive because the option is not permanent: the kernel may go back
        // to delayed ACKs by itself.
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        buffer.append(chunk, std::size_t(n));
    }
}

// The same bytes as every article reply, in one stream.
double streamed(std::uint16_t port, std::size_t total)
{
    const int fd = vl::test::connectLoopback(port);
    std::string buffer;
    readUntil(fd, buffer, "\r\n"); // greeting
    // The greeting must go, since the read below counts the bytes in the buffer and would
    // otherwise stop short by the greeting's length.
    buffer.clear();
    const auto start = Clock::now();
    // STREAM is no news command; the server set up in main answers it with the joined replies.
    send(fd, "STREAM\r\n", 8, MSG_NOSIGNAL);
    // Room for the whole stream at once, so that the buffer is not moved and copied again as it
    // grows.
    buffer.reserve(total);
    readUntil(fd, buffer, {}, total);
    const double s = seconds(start);
    close(fd);
    return s;
}

// The least a client can do one at a time: write the request, read to the final ".".
double minimalFetch(std::uint16_t port, int count)
{
    const int fd = vl::test::connectLoopback(port);
    std::string buffer;
    readUntil(fd, buffer, "\r\n");
    const std::string group = std::string("GROUP ") + kGroup + "\r\n";
    send(fd, group.data(), group.size(), MSG_NOSIGNAL);
    // Without this the buffer would still end with the greeting's line break, and the next read
    // would return before the reply to GROUP had come.
    buffer.clear();
    readUntil(fd, buffer, "\r\n");
    const auto start = Clock::now();
    for (int n = 1; n <= count; ++n) {
        const std::string command = "ARTICLE " + std::to_string(n) + "\r\n";
        send(fd, command.data(), command.size(), MSG_NOSIGNAL);
        // Cleared for the same reason: the previous article's final "." would end the read at
        // once. The capacity stays, so later articles of the same size need no new allocation.
        buffer.clear();
        // Waits for the line with the lone ".", which an error reply does not have; the numbers
        // asked for must therefore exist in the group.
        readUntil(fd, buffer, "\r\n.\r\n");
    }
    const double s = seconds(start);
    close(fd);
    return s;
}

// A view that shows nothing and samples the heap as the run goes.
class QuietView : public vl::DownloadView
{
public:
    std::size_t peak = 0;
    std::int64_t wm = 0;
    // Reads the heap in use of the whole process. It runs only at the progress calls, so a short
    // peak between two of them goes unseen.
    void sample() { peak = std::max(peak, mallinfo2().uordblks); }
    void setCheckCaption(const QString&) override {}
    void showServerHigh(std::int64_t) override {}
    std::int64_t watermark() const override { return wm; }
    void setWatermark(std::int64_t w) override { wm = w; }
    void saveRunStart(std::int64_t, std::int64_t) override {}
    void showProgress(int, int) override { sample(); }
    void setProgress(int) override { sample(); }
    void showProgressLabel(const QString&) override {}
    void hideProgress() override { sample(); }
    void clearStatusText() override {}
    void showStatus(const QString&, bool) override {}
    void hideStatus() override {}
    void appendWorkAreaLines(const QStringList&) override {}
    void notice(const QString&) override {}
    void processEvents() override {}
    QString runCaption() const override { return QStringLiteral("Download Messages"); }
    // This answer and those below let the run go through unattended: an empty grid, yes to each
    // question, and no request to cancel.
    bool gridHoldsMessages() const override { return false; }
    bool askYesNo(const QString&) override { return true; }
    void clearGrid() override {}
    void addGridRow(std::int64_t, QLatin1String, QLatin1String) override {}
    void repaintGrid() override {}
    void setGridEnabled(bool) override {}
    bool takeCancelRequest() override { return false; }
    void closeParamsPanel() override {}
    void endDecryptOnly() override {}
};

struct HeapFigures
{
    double seconds = 0;
    int found = 0;
    std::size_t kept = 0; // heap still held after the run: the store of the matches
    std::size_t peak = 0; // the most held during the run, above the start
};

// Runs one complete download against a server of its own and measures its time and heap. A
// positive delay puts the proxy in between; with zero the client connects to the server directly,
// so that no proxy buffers enter the heap figures.
HeapFigures wholeDownload(int stride, std::chrono::milliseconds delay)
{
    vl::test::NntpTestServer server;
    server.splitReplies(true);
    server.serve(makeGroup(stride));
    std::optional<vl::test::LatencyProxy> proxy;
    if (delay.count() > 0)
        proxy.emplace(server.port(), delay);
    vl::TIdNNTP nntp;
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(proxy ? proxy->port() : server.port());
    nntp.NntpConnect();
    QuietView view;
    vl::DownloadedMessages store;
    malloc_trim(0);
    // The baseline is taken once the server, the connected client and the view exist, so what they
    // hold by then is not counted.
    const std::size_t before = mallinfo2().uordblks;
    // The peak starts at the baseline, not at 0: the sizes are unsigned, and the difference taken
    // at the end would wrap if no sample had been made.
    view.peak = before;
    vl::DownloadResult result;
    HeapFigures figures;
    {
        // The server adapter, the matcher and the download live in this inner block and are gone
        // before the kept heap is read. The store is declared outside it and still holds the
        // matches then.
        vl::NntpDownloadServer downloadServer(nntp, [&](QString&) {
            nntp.NntpSelectGroup(kGroup);
            return true;
        });
        vl::HSubMatcher hSub(QStringLiteral("secret"));
        vl::DownloadMessages download(
            downloadServer, view, store, [&](std::string_view s) { return hSub.matches(s); },
            vl::BodyTrial(), [] { return QDateTime::currentDateTime(); });
        const auto start = Clock::now();
        result = download.Run(vl::DownloadSettings());
        figures.seconds = seconds(start);
    }
    malloc_trim(0);
    figures.found = result.found;
    figures.kept = mallinfo2().uordblks - before;
    figures.peak = view.peak - before;
    return figures;
}

double gridFillAndDraw()
{
    QTemporaryDir dir;
    // The window gets an empty temporary program folder, set before it is made. The folder object
    // is declared first and so is removed only after the window has been destroyed.
    vl::setProgramFolder(dir.path());
    QDir(dir.path()).mkdir(QStringLiteral("System"));
    vl::TForm1 form(nullptr);
    form.show();
    // Lets the window's first showing finish before the clock starts.
    QApplication::processEvents();
    // QLatin1String does not own its characters, so this string has to live through the calls that
    // use it.
    const std::string subject(48, 'a');
    const auto start = Clock::now();
    for (int n = 1; n <= kArticles; ++n)
        form.messageGrid().AddGridRow(n, QLatin1String(subject.c_str()),
                                      QLatin1String("Mon, 21 Dec 2026 12:00:00 +0000"));
    // Scrolling to the end brings the last rows into view; repaint then draws at once instead of
    // queueing the work for the event loop, and the grab renders the grid into an image. All of it
    // thus falls within the measured time.
    form.StringGrid1->scrollToBottom();
    form.StringGrid1->viewport()->repaint();
    const QImage image = form.StringGrid1->grab().toImage();
    const double s = seconds(start);
    // The grid is expected to count two rows more than were added, 10002 here. A mismatch is only
    // printed, and the time is returned all the same.
    if (image.isNull() || form.messageGrid().rowCount() != kArticles + 2)
        std::printf("grid: unexpected result\n");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // Unbuffered, so that each figure appears as soon as it is measured, also when the output goes
    // to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Has to be set before the QApplication is made, which reads it to choose its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Pauses return at once, so that the figures hold work and network time only.
    vl::setPauseFunction([](int) {});

    // The server, and the same bytes as one stream for the floor.
    vl::test::NewsGroup group = makeGroup(0);
    std::string all;
    {
        // The handler is called directly, without a socket, to collect the exact bytes of each
        // reply. GROUP comes first because the ARTICLE requests are by number.
        vl::test::Handler h = group.handler();
        h(std::string("GROUP ") + kGroup);
        for (int n = 1; n <= kArticles; ++n)
            all += h("ARTICLE " + std::to_string(n)).bytes;
    }
    vl::test::NntpTestServer server;
    server.splitReplies(true);
    // The joined replies are captured by reference; they are declared before the server and so
    // outlive it.
    server.serve([inner = group.handler(), &all](const std::string& command) {
        if (command == "STREAM")
            return vl::test::Answer::send(all);
        return inner(command);
    });
    std::printf("%d articles, %.1f MB of replies, status line and text written apart\n\n",
                kArticles, double(all.size()) / 1e6);

    // One part of the run may be named on the command line: proxy, direct, whole, grid or heap.
    const std::string part = argc > 1 ? argv[1] : "";
    // With no argument each part runs; a name that matches none runs nothing beyond the line
    // above.
    const auto wanted = [&](const char* name) { return part.empty() || part == name; };
    if (wanted("proxy")) {
        vl::test::LatencyProxy proxy(server.port(), kDelay);
        std::size_t bytes = 0;
        const double stream = streamed(proxy.port(), all.size());
        const double piped = pipelined(proxy.port(), kArticles, bytes);
        // One at a time, a round trip of 50 ms per article would make 10000 articles last 500 s or
        // more. So 100 are fetched, about 5 s, and the time is scaled: 5 * 10000 / 100 = 500. The
        // product starts with a double, so nothing is lost to integer division.
        constexpr int kSlow = 100;
        const double slow = oneAtATime(proxy.port(), kSlow) * kArticles / kSlow;
        std::printf("through the proxy, %lld ms late each way:\n",
                    static_cast<long long>(kDelay.count()));
        std::printf("  stream of the same bytes         %8.3f s\n", stream);
        std::printf("  one at a time (from %d, scaled)  %8.3f s\n", kSlow, slow);
        std::printf("  pipelined (window %zu)          %8.3f s\n",
                    vl::ArticlePipeline::kDefaultWindow, piped);
        std::printf("  one at a time / pipelined        %8.1fx (goal at least 20x)\n",
                    slow / piped);
        std::printf("  pipelined / stream               %8.2fx (goal at most 1.5x)\n\n",
                    piped / stream);
    }
    if (wanted("direct")) {
        std::size_t bytes = 0;
        const double piped = pipelined(server.port(), kArticles, bytes);
        // Without the delay the full number is affordable, so this figure is measured and not
        // scaled.
        const double slow = oneAtATime(server.port(), kArticles);
        const double minimal = minimalFetch(server.port(), kArticles);
        std::printf("without the delay:\n");
        std::printf("  minimal one-at-a-time fetch      %8.3f s\n", minimal);
        std::printf("  one at a time (TIdNNTP)          %8.3f s\n", slow);
        std::printf("  pipelined                        %8.3f s\n", piped);
        std::printf("  pipelined / minimal              %8.2fx (goal at most 1.5x)\n\n",
                    piped / minimal);
    }
    if (wanted("whole")) {
        const HeapFigures h = wholeDownload(100, kDelay);
        std::printf("whole download (group, overview, %d articles, %d matches) through the proxy "
                    "%8.3f s\n\n",
                    kArticles, h.found, h.seconds);
    }
    if (wanted("grid")) {
        const double grid = gridFillAndDraw();
        std::printf("grid of %d rows filled and drawn  %8.3f s (goal at most 0.5 s)\n\n", kArticles,
                    grid);
    }
    if (!wanted("heap"))
        return 0;
    std::printf("heap of a download of %d articles:\n", kArticles);
    // The scripted server runs in this process and records every command it gets, so the
    // figure to read is the growth per added match.
    HeapFigures first;
    // The order matters: the run with 100 matches fills first, and the run with 1000 is then
    // compared with it.
    for (const int stride : {100, 10}) {
        const HeapFigures h = wholeDownload(stride, std::chrono::milliseconds(0));
        std::printf("  %5d matches: kept %8zu bytes, peak above start %9zu bytes\n", h.found,
                    h.kept, h.peak);
        // Taking the difference of the two runs cancels what both hold alike and leaves the growth
        // over 1000 - 100 = 900 added matches. The 2 added to the body size is its final line
        // break, giving 3101 bytes.
        if (stride == 100)
            first = h;
        else
            std::printf("  kept per added match %zu bytes (the article body is %zu bytes)\n",
                        (h.kept - first.kept) / std::size_t(h.found - first.found),
                        body3k().size() + 2);
    }
    return 0;
}

#include "news/check_messages.h"

#include "errors.h"
#include "news/overview_line.h"
#include "nntp.h"
#include "pause.h"

#include <algorithm>
#include <limits>

namespace vl {
namespace {

constexpr int kNothingNewSteps = 100;
constexpr std::size_t kHSubLength = 48;
// Room for the usual range at once; a larger one grows as it arrives.
constexpr std::int64_t kReservedLines = 1 << 17;

constexpr int kNoArticlesInRange = 423;

} // namespace

int progressMaximum(std::int64_t articles)
{
    return int(std::clamp<std::int64_t>(articles, 0, std::numeric_limits<int>::max()));
}

int progressValue(std::size_t index)
{
    return int(std::min<std::size_t>(index, std::size_t(std::numeric_limits<int>::max())));
}

NntpCheckServer::NntpCheckServer(TIdNNTP& nntp, GroupSelection showServerHigh)
    : nntp_(nntp), showServerHigh_(std::move(showServerHigh))
{
}

bool NntpCheckServer::ShowServerHigh(QString& error)
{
    return showServerHigh_(error);
}

std::int64_t NntpCheckServer::serverHigh() const
{
    return nntp_.GroupHigh();
}

CheckServer::Overview NntpCheckServer::overview(std::int64_t first, std::int64_t last,
                                                std::vector<std::string>& lines, QString& error)
{
    try {
        nntp_.NntpOverview(std::to_string(first) + "-" + std::to_string(last), lines);
        return Overview::Lines;
    } catch (const EIdReplyRFCError& e) {
        if (e.ReplyCode() == kNoArticlesInRange)
            return Overview::NoArticles;
        error = QStringLiteral("%1 %2").arg(e.ReplyCode()).arg(QString::fromLatin1(e.ReplyText()));
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    return Overview::Failed;
}

CheckForMessages::CheckForMessages(CheckServer& server, CheckView& view, SubjectTest isForUser,
                                   Clock clock, PaintThrottle::Clock paintClock)
    : server_(server), view_(view), isForUser_(std::move(isForUser)), clock_(std::move(clock)),
      paintClock_(std::move(paintClock))
{
}

CheckResult CheckForMessages::CheckHeadersOnly(const CheckSettings& settings)
{
    QString error;
    if (!server_.ShowServerHigh(error))
        return fail(error);
    const std::int64_t serverHigh = server_.serverHigh();
    view_.setCheckCaption(QString::fromLatin1(kCheckingCaption));
    view_.showServerHigh(serverHigh);

    const std::int64_t watermark = view_.watermark();
    if (watermark == serverHigh) {
        showNothingNew(view_, QString::fromLatin1(kNoHeadersFound));
        view_.setCheckCaption(QString::fromLatin1(kCheckCaption));
        CheckResult result;
        result.completed = true;
        result.nothingNew = true;
        return result;
    }

    view_.saveRunStart(watermark, serverHigh);
    // Without "logfile=1" the run's lines are dropped, so the file is not even read.
    MessageLog log;
    if (settings.logFileOn && !log.load(settings.logPath, error))
        return fail(error);
    log.append(logline::checkPressed(clock_()));
    log.append(logline::watermark(serverHigh, watermark));

    view_.showProgress(0, kNothingNewSteps);
    view_.showProgressLabel(QString::fromLatin1(kRetrievingHeaders));
    view_.processEvents();

    std::vector<std::string> lines;
    lines.reserve(std::size_t(std::clamp<std::int64_t>(serverHigh - watermark, 0, kReservedLines)));
    switch (server_.overview(watermark + 1, serverHigh, lines, error)) {
    case CheckServer::Overview::Lines:
        break;
    case CheckServer::Overview::NoArticles:
        lines.clear();
        break;
    case CheckServer::Overview::Failed:
        return fail(error);
    }

    view_.showProgress(0, progressMaximum(serverHigh - watermark));
    view_.processEvents();

    CheckResult result;
    QStringList workAreaLines;
    PaintThrottle throttle(PaintThrottle::kDefaultInterval, paintClock_);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const OverviewLine line = parseOverviewLine(lines[i]);
        if (!line.number) {
            view_.appendWorkAreaLines(workAreaLines);
            return fail(QStringLiteral("the server sent an overview line without an article "
                                       "number."));
        }
        const std::int64_t number = *line.number;
        if (throttle.due() || i + 1 == lines.size()) {
            view_.setProgress(progressValue(i));
            view_.showProgressLabel(QString::number(number));
            if (!workAreaLines.isEmpty()) {
                view_.appendWorkAreaLines(workAreaLines);
                workAreaLines.clear();
            }
            view_.processEvents();
        }

        if (exceedsLengthLimit(line, settings.maxMsgLen)) {
            if (isForUser_(line.subject)) {
                result.skippedMatch = true;
                workAreaLines.append(QString::number(number) + QLatin1String(kSkippedBodySuffix));
                log.append(logline::checkTooLarge(number, line.subject, *line.lines));
            }
            continue;
        }
        if (line.subject.size() == kHSubLength && isForUser_(line.subject)) {
            workAreaLines.append(QString::number(number));
            log.append(logline::match(number, line.subject, line.date));
            ++result.found;
        }
    }
    if (!workAreaLines.isEmpty())
        view_.appendWorkAreaLines(workAreaLines);
    view_.hideProgress();

    if (result.found > 0) {
        view_.showStatus(QString::number(result.found) + QLatin1String(kHeadersFoundSuffix), true);
    } else {
        view_.showStatus(QString::fromLatin1(kNoHeadersFound), false);
        if (settings.resetWatermarkIfNothing)
            view_.setWatermark(serverHigh);
    }
    view_.processEvents();
    pause(3000);
    view_.hideStatus();

    log.append(logline::checkEnded(clock_()));
    log.append(std::string_view());
    // The matches are in the work area already; a log that cannot be written is told, and the
    // check still ends as usual.
    if (settings.logFileOn && !log.save(error))
        view_.notice(error);

    if (result.skippedMatch)
        view_.notice(QString::fromLatin1(kSkippedMatchNotice));
    view_.setCheckCaption(QString::fromLatin1(kCheckCaption));
    result.completed = true;
    return result;
}

void showNothingNew(CheckView& view, const QString& text)
{
    view.showProgress(0, kNothingNewSteps);
    for (int step = 0; step <= kNothingNewSteps; ++step) {
        view.setProgress(step);
        pause(3);
    }
    view.clearStatusText();
    view.setProgress(kNothingNewSteps);
    pause(1000);
    view.hideProgress();
    view.showStatus(text, false);
    view.processEvents();
    pause(3000);
    view.hideStatus();
}

CheckResult CheckForMessages::fail(const QString& reason)
{
    view_.hideProgress();
    view_.hideStatus();
    view_.notice(QLatin1String(kCheckFailedPrefix) + reason);
    view_.setCheckCaption(QString::fromLatin1(kCheckCaption));
    return {};
}

} // namespace vl

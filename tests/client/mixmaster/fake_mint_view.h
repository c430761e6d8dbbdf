#pragma once

// The main window as the mint and the send see it, scripted: each box takes the next answer of
// the script (and may edit the work area first, as the user would while a non-modal box waits),
// and every box, status text and call is recorded in order.

#include "icmp_echo.h"
#include "mixmaster/minting.h"
#include "qt_printers.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace vl::test {

// An echo that answers as told and records where it was sent.
class FakeEcho final : public IcmpEcho
{
public:
    EchoResult echo(const QString& host, int receiveTimeoutMs) override
    {
        hosts.append(host);
        timeouts.append(receiveTimeoutMs);
        if (during)
            during();
        if (results.empty())
            return reply;
        EchoResult next = results.front();
        results.pop_front();
        return next;
    }
    EchoResult reply{EchoReplyKind::Reply, QStringLiteral("127.0.0.1"), 3, {}};
    std::deque<EchoResult> results; // taken first, then `reply` for every later echo
    QStringList hosts;
    QList<int> timeouts;
    std::function<void()> during; // what happens while the echo waits
};

class FakeMintView : public MintView
{
public:
    struct Answer
    {
        bool first = true;
        QString entered;                              // the passphrase typed (kind 21)
        std::function<void(FakeMintView&)> edit = {}; // what the user does meanwhile
    };
    static Answer yes(std::function<void(FakeMintView&)> edit = {}) { return {true, {}, edit}; }
    static Answer no(std::function<void(FakeMintView&)> edit = {}) { return {false, {}, edit}; }
    static Answer passphrase(const QString& text) { return {true, text, {}}; }

    std::deque<Answer> script;
    QStringList events;
    QString text;
    FakeEcho echo;
    QDateTime clock = QDateTime(QDate(2026, 12, 21), QTime(9, 5, 7));
    bool fetcherStarts = true;
    std::function<void(FakeMintView&)> onClearSign;

    // The events of one kind, without their prefix ("notice: " and the like).
    QStringList only(const QString& kind) const
    {
        QStringList found;
        for (const QString& event : events) {
            if (event.startsWith(kind + QStringLiteral(": ")))
                found.append(event.mid(kind.size() + 2));
        }
        return found;
    }

    QString workAreaText() const override { return text; }
    void setWorkAreaText(const QString& t) override { text = t; }
    void caretToStart() override { events.append(QStringLiteral("caret to start")); }
    void notice(const QString& t) override { events.append(QStringLiteral("notice: ") + t); }
    bool ask(const QString& t, const QString& first, const QString& second) override
    {
        return answer(QStringLiteral("ask: ") + t + captions(first, second)).first;
    }
    bool askWhileEditing(const QString& t, const QString& first, const QString& second) override
    {
        return answer(QStringLiteral("edit: ") + t + captions(first, second)).first;
    }
    IcmpEcho& icmpEcho() override { return echo; }
    QDateTime now() const override { return clock; }
    void closeParamsPanel() override { events.append(QStringLiteral("params closed")); }
    void hideStatus() override { events.append(QStringLiteral("status hidden")); }
    void showOfflineStatus(const QString& t) override
    {
        events.append(QStringLiteral("offline: ") + t);
    }
    bool StartFetcherShell() override
    {
        events.append(QStringLiteral("fetcher started"));
        return fetcherStarts;
    }
    void clearSign() override
    {
        events.append(QStringLiteral("clear-sign"));
        if (onClearSign)
            onClearSign(*this);
    }
    bool askPassphrase(const QString& prompt, QString& entered) override
    {
        const Answer a = answer(QStringLiteral("passphrase: ") + prompt);
        entered = a.entered;
        return a.first;
    }
    void showInvalidPassphrase() override { events.append(QStringLiteral("invalid passphrase")); }

private:
    static QString captions(const QString& first, const QString& second)
    {
        if (first.isEmpty() && second.isEmpty())
            return {};
        return QStringLiteral(" [") + first + QLatin1Char('|') + second + QLatin1Char(']');
    }
    Answer answer(const QString& event)
    {
        events.append(event);
        if (script.empty()) {
            ADD_FAILURE() << "unexpected box: " << event.toStdString();
            return no();
        }
        Answer a = script.front();
        script.pop_front();
        if (a.edit)
            a.edit(*this);
        return a;
    }
};

} // namespace vl::test

// The feedback panel's list shown for 5,000 tickets: the model reset and the first frame
// the view paints after it, with the panel's rows (status dot, title elided to one line,
// the ticket's time, chevron). Measured beside a plain QListView over a QStringListModel of
// the same 5,000 titles, reset and painted the same way in the same run: the rows are
// built lazily in both, so the goal is a factor of at most 1.5. Offscreen, at 520 × 400.
// Run with --benchmark_repetitions and read the medians.

#include "support/tickets/TicketRecords.h"
#include "support/views/TicketList.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vesk;

constexpr int kTickets = 5000;

std::vector<TicketItem> tickets() {
    std::vector<TicketItem> items;
    items.reserve(kTickets);
    const char* statuses[] = {"pending", "replied", "closed"};
    for (int i = 0; i < kTickets; ++i)
        items.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("bug"),
                         QStringLiteral("Ticket %1: the capture stops when the second screen sleeps").arg(i),
                         QString::fromLatin1(statuses[i % 3]), QStringLiteral("2024-03-07T18:00:00Z"),
                         QStringLiteral("2024-03-07 18:22:05 +0800")});
    return items;
}

void BM_FeedbackTicketList(benchmark::State& state) {
    const std::vector<TicketItem> items = tickets();
    TicketListView view;
    auto* model = new TicketListModel(&view);
    view.setModel(model);
    view.resize(520, 400);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        model->setTickets(nullptr);
        QApplication::processEvents();
        state.ResumeTiming();
        model->setTickets(&items);
        view.doItemsLayout();
        view.viewport()->repaint();
    }
    state.counters["rows"] = kTickets;
}

void BM_PlainStringList(benchmark::State& state) {
    QStringList titles;
    for (const TicketItem& item : tickets())
        titles << item.title;
    QListView view;
    auto* model = new QStringListModel(&view);
    view.setModel(model);
    view.setUniformItemSizes(true);
    view.resize(520, 400);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        model->setStringList({});
        QApplication::processEvents();
        state.ResumeTiming();
        model->setStringList(titles);
        view.doItemsLayout();
        view.viewport()->repaint();
    }
    state.counters["rows"] = kTickets;
}

} // namespace

BENCHMARK(BM_FeedbackTicketList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStringList)->Unit(benchmark::kMicrosecond);

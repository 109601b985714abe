/*
 * Asks the sound server for its sources and its default source, and reduces the answers to a list
 * of microphones with one default. A query takes the context's lock, starts an asynchronous
 * request and sleeps in await while callbacks fill a SourceQuery on the caller's stack.
 * microphones runs both queries one after the other, and listMicrophones runs that on a worker
 * with a connection of its own.
 */
#include "platform/pulse/PulseSources.h"

#include "platform/pulse/PulseContext.h"

#include <QtConcurrent/QtConcurrentRun>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

namespace vesk::pulse {
namespace {

// Shared between the waiting caller and the callbacks under the main-loop lock. It must stay alive
// until the operation has ended, because the callbacks write through a plain pointer to it.
struct SourceQuery {
    pa_threaded_mainloop* loop = nullptr;
    std::vector<SourceInfo> sources;
    QByteArray defaultSource;
};

// Runs once per source with eol 0, then once more with a nonzero eol and no source. The strings
// are copied because libpulse's info is valid only during the callback.
void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* query = static_cast<SourceQuery*>(data);
    if (eol == 0 && info) {
        SourceInfo source;
        source.name = QByteArray(info->name);
        source.description = QString::fromUtf8(info->description ? info->description : info->name);
        source.index = info->index;
        source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        query->sources.push_back(std::move(source));
    }
    // Signalled for each source as well as at the end; the early wake-ups do no harm because await
    // checks the operation's state again.
    pa_threaded_mainloop_signal(query->loop, 0);
}

void onServer(pa_context*, const pa_server_info* info, void* data) {
    auto* query = static_cast<SourceQuery*>(data);
    if (info && info->default_source_name)
        query->defaultSource = QByteArray(info->default_source_name);
    pa_threaded_mainloop_signal(query->loop, 0);
}

// Runs the operation to its end with the loop's lock held (the caller holds it).
Result<void> await(PulseContext& context, pa_operation* operation, const QString& doing) {
    if (!operation)
        return fail(PulseError::fromCode(pa_context_errno(context.context()), doing));
    // The wait releases the lock while it sleeps, which is what lets the main loop run the
    // callbacks.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(context.mainloop());
    // Read before the unref, which may free the operation. An operation that was cancelled also
    // stops running, but has no complete answer.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    if (!done)
        return fail(PulseError::fromCode(pa_context_errno(context.context()), doing));
    return {};
}

} // namespace

Result<std::vector<SourceInfo>> listSources(PulseContext& context) {
    SourceQuery query{context.mainloop(), {}, {}};
    PulseContext::Lock lock(context);
    auto done = await(context, pa_context_get_source_info_list(context.context(), onSource, &query),
                      QStringLiteral("listing the sound server's sources"));
    if (!done)
        return fail(done.error());
    return std::move(query.sources);
}

Result<QByteArray> defaultSourceName(PulseContext& context) {
    SourceQuery query{context.mainloop(), {}, {}};
    PulseContext::Lock lock(context);
    auto done = await(context, pa_context_get_server_info(context.context(), onServer, &query),
                      QStringLiteral("asking the sound server for its default source"));
    if (!done)
        return fail(done.error());
    return query.defaultSource;
}

// The pointer leads into `sources`, so it holds only while this object lives and the vector is
// unchanged.
const SourceInfo* Microphones::find(const QString& id) const {
    const QByteArray name = id.toUtf8();
    for (const SourceInfo& source : sources)
        if (source.name == name)
            return &source;
    return nullptr;
}

Result<Microphones> microphones(PulseContext& context) {
    auto all = listSources(context);
    if (!all)
        return fail(all.error());
    // The lock is released between the two queries, so the default may name a source that the list
    // does not hold.
    auto defaultName = defaultSourceName(context);
    if (!defaultName)
        return fail(defaultName.error());
    Microphones result;
    for (SourceInfo& source : *all)
        if (!source.isMonitor)
            result.sources.push_back(std::move(source));
    for (std::size_t i = 0; i < result.sources.size(); ++i)
        if (result.sources[i].name == *defaultName)
            result.defaultIndex = i;
    // When the default is a monitor, it was filtered out above and nothing matched, so index 0 is
    // taken. Only an empty list leaves the index unset.
    if (!result.defaultIndex && !result.sources.empty())
        result.defaultIndex = 0;
    return result;
}

QFuture<CaptureDeviceList> listMicrophones() {
    return QtConcurrent::run([] {
        CaptureDeviceList list;
        auto context = PulseContext::connect(QStringLiteral("Vesk"));
        if (!context)
            return list;
        auto found = microphones(**context);
        if (!found)
            return list;
        for (std::size_t i = 0; i < found->sources.size(); ++i) {
            const SourceInfo& source = found->sources[i];
            list.push_back({QString::fromUtf8(source.name), source.description, found->defaultIndex == i});
        }
        return list;
    });
}

} // namespace vesk::pulse

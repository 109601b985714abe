#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>

namespace vesk::detail {

// The far end of an asynchronous operation that finishes after several continued steps:
// the steps hold it and the first to finish it gives the answer; later answers are
// dropped.
template <typename T>
class Answer {
public:
    Answer() : m_promise(std::make_shared<QPromise<T>>()) { m_promise->start(); }
    QFuture<T> future() const { return m_promise->future(); }
    bool isDone() const { return m_promise->future().isFinished(); }
    void operator()(T value) const {
        if (isDone())
            return;
        m_promise->addResult(std::move(value));
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

} // namespace vesk::detail

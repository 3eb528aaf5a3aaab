#pragma once
// The result of an asynchronous call in a test: hand receiver() to the call as its completion, then wait().
// Counts the completions, so a test can also show that one came exactly once.

#include "test_support/waits.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>

namespace qlkb::test {

template <class T> class AsyncResult
{
public:
    std::function<void(const T &)> receiver()
    {
        return [this](const T &value) {
            m_value = value;
            ++m_calls;
            if (m_loop)
                m_loop->quit();
        };
    }
    // Runs the event loop until the first completion, at most timeoutMs. True when it came.
    bool wait(int timeoutMs = kWaitMs)
    {
        if (m_calls == 0) {
            QEventLoop loop;
            m_loop = &loop;
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
        return m_calls > 0;
    }
    int calls() const { return m_calls; }
    const T &value() const { return *m_value; }
    const T *operator->() const { return &*m_value; }

private:
    std::optional<T> m_value;
    int m_calls = 0;
    QEventLoop *m_loop = nullptr;
};

} // namespace qlkb::test

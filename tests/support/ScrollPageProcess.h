#pragma once

#include "WaitUntil.h"

#include <QProcess>
#include <QRect>
#include <QStringList>

#include <optional>

namespace vesk::test {

// ScrollPageApp as another process, ended with the object: it shows a page at a place and
// size, reports the wheel events it received and answers its offset and geometry.
class ScrollPageProcess {
public:
    ScrollPageProcess(const QString& program, const QString& page, const QRect& geometry, int lines = 0) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{page, QStringLiteral("--at"), QStringLiteral("%1,%2").arg(geometry.x()).arg(geometry.y()),
                         QStringLiteral("--size"),
                         QStringLiteral("%1,%2").arg(geometry.width()).arg(geometry.height())};
        if (lines > 0)
            args << QStringLiteral("--lines") << QString::number(lines);
        m_process.start(program, args);
    }
    ~ScrollPageProcess() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    std::int64_t pid() const { return m_process.processId(); }
    // Ends the program at once, as a crash would.
    void kill() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    int wheelEvents() const { return m_wheels; }

    // Waits for a line starting with `prefix` and returns the rest of it; wheel lines met on
    // the way are counted.
    std::optional<QString> awaitLine(const QString& prefix) {
        std::optional<QString> found;
        waitUntil([&] {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("wheel")))
                    ++m_wheels;
                if (line.startsWith(prefix)) {
                    found = line.mid(prefix.size()).trimmed();
                    return true;
                }
            }
            return m_process.state() == QProcess::NotRunning;
        });
        return found;
    }
    // Reads what the program said so far (counting its wheel events).
    void drain() {
        while (m_process.canReadLine())
            if (QString::fromUtf8(m_process.readLine()).startsWith(QLatin1String("wheel")))
                ++m_wheels;
    }
    // Waits until the program has reported `count` more wheel events.
    bool awaitWheels(int count) {
        for (int i = 0; i < count; ++i)
            if (!awaitLine(QStringLiteral("wheel")))
                return false;
        return true;
    }
    std::optional<QString> ask(const QByteArray& command) {
        m_process.write(command + "\n");
        return awaitLine(QString::fromLatin1(command));
    }
    std::optional<int> offset() {
        const auto answer = ask("offset");
        return answer ? std::optional<int>(answer->toInt()) : std::nullopt;
    }
    // True once the program's window has the keyboard focus: keys sent after that reach it.
    bool hasFocus() { return ask("focus") == QStringLiteral("1"); }
    std::optional<QRect> geometry() {
        const auto answer = ask("geometry");
        if (!answer)
            return std::nullopt;
        const QStringList parts = answer->split(QLatin1Char(' '));
        if (parts.size() != 4)
            return std::nullopt;
        return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }

private:
    QProcess m_process;
    int m_wheels = 0;
};

} // namespace vesk::test

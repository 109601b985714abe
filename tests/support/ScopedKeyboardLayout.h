#pragma once

#include "support/WaitUntil.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vesk::test {

// Sets the X keyboard layout with setxkbmap for as long as the object lives, then puts back
// the layout, variant and options the display had: the tests after it share the display,
// and their XTEST keys are looked up in its layout.
class ScopedKeyboardLayout {
public:
    explicit ScopedKeyboardLayout(const QStringList& setxkbmapArguments) {
        const QString query = output({QStringLiteral("-query")});
        for (const QString& line : query.split(QLatin1Char('\n'))) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString key = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
            if (key == QLatin1String("layout") || key == QLatin1String("variant"))
                m_restore << QLatin1Char('-') + key << value;
            else if (key == QLatin1String("options"))
                m_options = value;
        }
        m_applied = !m_restore.isEmpty() && run(setxkbmapArguments) == 0;
    }
    ~ScopedKeyboardLayout() {
        if (m_restore.isEmpty())
            return;
        // An empty -option clears the options the test set before the display's own go back.
        QStringList arguments = m_restore;
        arguments << QStringLiteral("-option") << QString();
        if (!m_options.isEmpty())
            arguments << QStringLiteral("-option") << m_options;
        run(arguments);
    }
    ScopedKeyboardLayout(const ScopedKeyboardLayout&) = delete;
    ScopedKeyboardLayout& operator=(const ScopedKeyboardLayout&) = delete;

    // The display had a layout to go back to and setxkbmap took the new one.
    bool applied() const { return m_applied; }

private:
    // The event loop goes on meanwhile: the application under test answers the server.
    static bool finish(QProcess& process) {
        return process.waitForStarted()
            && waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(20))
            && process.exitStatus() == QProcess::NormalExit;
    }
    static int run(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("setxkbmap"), arguments);
        return finish(process) ? process.exitCode() : -1;
    }
    static QString output(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("setxkbmap"), arguments);
        return finish(process) && process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
    }

    QStringList m_restore;
    QString m_options;
    bool m_applied = false;
};

} // namespace vesk::test

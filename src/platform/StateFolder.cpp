/*
 * Builds the path from the environment on each call; it neither creates the folder nor checks it.
 */
#include "platform/StateFolder.h"

#include <QDir>

namespace vesk {

QString userStateFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/vesk");
}

} // namespace vesk

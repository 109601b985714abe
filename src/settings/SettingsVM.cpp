#include "settings/SettingsVM.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/NotificationHub.h"

#include <QMetaProperty>

#include <limits>

namespace vesk {

SettingsVM::SettingsVM(Cfg& cfg, SettingsServices services, SettingsTab initialTab, QObject* parent)
    : QObject(parent), m_cfg(cfg), m_services(std::move(services)), m_selectedTab(initialTab) {
    // Every setting, also those added later: the window shows most of them and a change
    // made elsewhere must not leave a page showing a stale value.
    const QMetaObject& meta = Cfg::staticMetaObject;
    const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("onCfgNotify()"));
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.hasNotifySignal())
            connect(&m_cfg, property.notifySignal(), this, slot);
    }
    if (UpdatePort* updater = m_services.updater)
        connect(updater, &UpdatePort::changed, this, &SettingsVM::updateChanged);
    if (DebugLogPort* debugLog = m_services.debugLog)
        connect(debugLog, &DebugLogPort::changed, this, &SettingsVM::debugLogChanged);
    connect(&AppLogger::shared(), &AppLogger::recentLogsChanged, this, &SettingsVM::logsChanged);
    connect(&NotificationHub::shared(), &NotificationHub::notified, this, [this](const QString& name, const QVariant& object) {
        if (name == QLatin1String(kTabChangeNotification))
            handleTabChangeRequest(object);
    });
}

void SettingsVM::onCfgNotify() {
    // Cfg signals synchronously inside its setter, so a change that arrives while a page's
    // write is under way is that write's own.
    emit cfgChanged(m_ownWrites > 0);
}

void SettingsVM::setFenuInstalled(bool installed) {
    if (installed == m_fenuInstalled)
        return;
    m_fenuInstalled = installed;
    emit fenuInstalledChanged(installed);
}

void SettingsVM::setRecordingState(RecordingState state) {
    if (state == m_recordingState)
        return;
    m_recordingState = state;
    emit recordingStateChanged(state);
}

void SettingsVM::selectTab(SettingsTab tab) {
    m_selectedTab = tab;
    emit selectedTabChanged(tab);
}

void SettingsVM::selectTabIndex(int index) {
    if (const std::optional<SettingsTab> tab = settingsTabAt(index))
        selectTab(*tab);
}

void SettingsVM::handleTabChangeRequest(const QVariant& object) {
    QVariant index;
    if (object.metaType() == QMetaType::fromType<QVariantMap>())
        index = object.toMap().value(QStringLiteral("index"));
    else if (object.metaType() == QMetaType::fromType<QVariantHash>())
        index = object.toHash().value(QStringLiteral("index"));
    else
        return;
    // Integers only: a text or a fraction that happens to convert is not an index.
    switch (index.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        break;
    default:
        return;
    }
    bool ok = false;
    const qlonglong value = index.toLongLong(&ok);
    if (!ok || value < 0 || value > std::numeric_limits<int>::max())
        return;
    selectTabIndex(static_cast<int>(value));
}

} // namespace vesk

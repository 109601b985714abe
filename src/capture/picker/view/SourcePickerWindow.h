#pragma once

#include "capture/picker/SourcePickerModel.h"
#include "capture/picker/SourcePickerOutcome.h"
#include "capture/picker/view/SourcePickerPanel.h"
#include "capture/picker/view/SourcePickerView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vesk {

// The "Pick a Source" window: at most one session at a time, each with its own model,
// view and panel, ending with exactly one outcome for the completion that opened it.
// The completion runs after the controller has forgotten the session, so it may open
// the next picker at once. GUI thread only.
class SourcePickerWindow : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const SourcePickerOutcome&)>;

    static SourcePickerWindow& shared();

    // Ends an open session as superseded, then opens a new one for `completion`.
    void show(Completion completion);
    // Ends the open session with `outcome`; `closing` when the panel is closing by itself.
    // Without a session it only drops a leftover completion. Ignored while a teardown runs.
    void teardown(const SourcePickerOutcome& outcome, bool closing);

    // The open session's panel, model and view; null when none is open.
    SourcePickerPanel* window() const { return m_window.data(); }
    SourcePickerModel* model() const { return m_model.get(); }
    SourcePickerView* view() const { return m_view.data(); }

    // Where sessions read the desktop from (SourcePickerEnvironment::current by default).
    void setEnvironmentFactory(std::function<SourcePickerEnvironment()> factory);

private:
    SourcePickerWindow() = default;
    void windowWillClose(QPointer<SourcePickerPanel> closing, quint64 closingNumber);

    QPointer<SourcePickerPanel> m_window;
    std::shared_ptr<SourcePickerModel> m_model;
    QMetaObject::Connection m_floatingConnection;
    Completion m_completion;
    bool m_isFinishing = false;
    QPointer<SourcePickerView> m_view;
    std::function<SourcePickerEnvironment()> m_environmentFactory = &SourcePickerEnvironment::current;
};

} // namespace vesk

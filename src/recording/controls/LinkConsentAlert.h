#pragma once

#include "capture/CaptureRequest.h"

#include <QString>

namespace vesk {

// The question asked before a recording link starts a recording by itself.
struct LinkConsentText {
    QString message;
    QString informative;

    // What the link would record: the whole screen or a selected area, and whether the
    // microphone and the camera are on, the link's own options over the defaults given.
    static LinkConsentText forRequest(const CaptureRequest& request, bool microphoneDefault, bool webcamDefault);
};

// Asks the question modally; true when the user chose "Start Recording". Tests answer it
// themselves. GUI thread.
class LinkConsentPresenter {
public:
    virtual ~LinkConsentPresenter() = default;
    virtual bool ask(const LinkConsentText& text) = 0;
};

// A warning box above every window, with "Cancel" as its default, escape and focused
// button: Return and Esc decline; "Start Recording" takes a click (or Space on it).
class MessageBoxLinkConsent final : public LinkConsentPresenter {
public:
    bool ask(const LinkConsentText& text) override;
};

} // namespace vesk

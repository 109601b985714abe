/*
 * Turns the kinds of two detectors' results into localised labels and, for interface objects, into
 * a pixel margin. The functions keep no state. Their switches have no default branch, so a
 * compiler that checks enum switches can point out a kind added without a case here.
 */
#include "analysis/DetectedPII.h"
#include "analysis/DetectedSimplifyObject.h"

#include "foundation/Localization.h"

namespace vesk {

QString DetectedPII::displayName(Kind kind) {
    switch (kind) {
    case Kind::email: return localized("Email");
    case Kind::phone: return localized("Phone");
    case Kind::creditCard: return localized("Credit Card");
    case Kind::ssn: return localized("SSN");
    case Kind::idCard: return localized("ID Card");
    case Kind::name: return localized("Name");
    case Kind::bankAccount: return localized("Bank Account");
    }
    return {};
}

QString DetectedSimplifyObject::displayName(Kind kind) {
    switch (kind) {
    case Kind::button: return localized("Button");
    case Kind::textField: return localized("Text Field");
    case Kind::icon: return localized("Icon");
    case Kind::text: return localized("Text");
    case Kind::image: return localized("Image");
    }
    return {};
}

double DetectedSimplifyObject::outset(Kind kind) {
    switch (kind) {
    case Kind::button:
    case Kind::textField: return 8;
    case Kind::icon: return 5;
    case Kind::text: return 7;
    case Kind::image: return 4;
    }
    // Reached only by a value outside the enum; zero adds no margin.
    return 0;
}

} // namespace vesk

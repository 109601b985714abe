/*
 * Routes beeps to the installed Beeper or, without one, to a function-local SystemBeeper made on
 * first use.
 */
#include "ui/SystemBeeper.h"

#include <QApplication>

namespace vesk {
namespace {

Beeper* g_installed = nullptr;

} // namespace

void SystemBeeper::beep() {
    QApplication::beep();
}

Beeper& appBeeper() {
    static SystemBeeper system;
    return g_installed ? *g_installed : system;
}

void setAppBeeper(Beeper* beeper) {
    g_installed = beeper;
}

} // namespace vesk

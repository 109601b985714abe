/*
 * Looks texts up through Qt's installed translators, under the single context "Vesk".
 */
#include "foundation/Localization.h"

#include <QCoreApplication>

namespace vesk {

QString localized(const char* englishText) { return QCoreApplication::translate("Vesk", englishText); }

} // namespace vesk

#include "foundation/Version.h"

#include <cstdio>

int main() {
    std::printf("Vesk %s (build %d)\n", vesk::applicationVersion().toUtf8().constData(), vesk::buildNumber());
    return 0;
}

#include "command/command.h"

int ShowUsageScreen() {
    return 0;
}

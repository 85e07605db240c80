// The Linux entry; the command line is not used.
#include "app/start.h"

int main() {
    return StartPanel();
}

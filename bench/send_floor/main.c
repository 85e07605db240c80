/* The floor comc-send is measured against: the least a program can do to put
 * one command byte on the line. It opens the device, sets it raw and writes
 * 0x45 (key 5 in "发码" mode), nothing else.
 *
 *   comc-send-floor DEVICE
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        return 3;
    }
    struct termios tio;
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    const unsigned char command = 0x45;
    const int written = (int)write(fd, &command, 1);
    close(fd);
    return written == 1 ? 0 : 1;
}

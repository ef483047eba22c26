// A player of another build, as a standby of this build meets it: started with
// --standby, it says it is ready in another build's words, names itself as a ready
// standby does and waits for the end of its link; started on a play file, it is the
// real player (OB_REAL_PLAYER), so that a fallback start plays.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "--standby") == 0) {
        constexpr char kReady[] = "ready 0.0-another-build\n";
        if (::write(3, kReady, sizeof kReady - 1) != ssize_t(sizeof kReady - 1)) {
            return 1;
        }
        ::prctl(PR_SET_NAME, "orfa-standby", 0, 0, 0);
        char byte = 0;
        while (::read(3, &byte, 1) > 0) {
        }
        return 0;
    }
    argv[0] = const_cast<char*>(OB_REAL_PLAYER);
    ::execv(OB_REAL_PLAYER, argv);
    return 127;
}

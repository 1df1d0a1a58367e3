// OSC servers made by many programs in the same instant: a session manager starts its clients
// together, and each of them must get a port of its own.
#include "platform/session/osc_server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tembrix::session {
namespace {

// Forks `count` programs that each make a server and keep it until all have tried; how many
// could not make one.
int failuresAmongPrograms(int count, int proto) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return count;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release[1]);
            lo_server_thread thread = newOscServerThread(proto, nullptr);
            const char made = thread != nullptr ? 1 : 0;
            (void)!write(ready[1], &made, 1);
            char byte;
            (void)!read(release[0], &byte, 1);  // returns when the parent closes its end
            _exit(made != 0 ? 0 : 1);
        }
        if (pid > 0) children.push_back(pid);
    }
    close(ready[1]);
    close(release[0]);
    for (std::size_t i = 0; i < children.size(); ++i) {
        char made;
        if (read(ready[0], &made, 1) != 1) break;
    }
    close(release[1]);
    int failures = count - static_cast<int>(children.size());
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    close(ready[0]);
    return failures;
}

TEST(OscServer, ProgramsStartedTogetherEachGetAPortOfTheirOwn) {
    EXPECT_EQ(failuresAmongPrograms(32, LO_UDP), 0);
    EXPECT_EQ(failuresAmongPrograms(8, LO_TCP), 0);
}

TEST(OscServer, ItsUrlNamesThePortItHas) {
    lo_server_thread thread = newOscServerThread(LO_UDP, nullptr);
    ASSERT_NE(thread, nullptr);
    const int port = lo_server_thread_get_port(thread);
    EXPECT_GT(port, 0);
    char* url = lo_server_thread_get_url(thread);
    EXPECT_NE(std::string(url).find(":" + std::to_string(port) + "/"), std::string::npos) << url;
    std::free(url);
    lo_server_thread_free(thread);
}

}  // namespace
}  // namespace tembrix::session
